set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VENTIQ_TRIPLE x86_64-w64-mingw32)
# Debian's "wine" goes through a 32-bit launcher; the 64-bit loader starts far faster.
set(VENTIQ_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
