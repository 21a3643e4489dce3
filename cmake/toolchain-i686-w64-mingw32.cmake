set(CMAKE_SYSTEM_PROCESSOR x86)
set(VENTIQ_TRIPLE i686-w64-mingw32)
# The 32-bit loader itself: Debian's "wine" script only chooses between the two.
set(VENTIQ_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
