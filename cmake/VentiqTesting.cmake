# One way to declare a test program for every preset: natively each GoogleTest
# case is its own ctest test; under Wine a program is one test, since a Wine
# process start costs more than the cases inside it.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VENTIQ_PE_MACHINE x86-64)
  else()
    set(VENTIQ_PE_MACHINE i386)
  endif()
endif()

# Checks a Windows binary without running it (tools/check-pe.sh), so that a
# machine that cannot run the preset's programs still checks what it built.
function(ventiq_add_pe_check name target)
  add_test(NAME ${VENTIQ_TEST_PREFIX}${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-pe.sh ${CMAKE_OBJDUMP} ${VENTIQ_PE_MACHINE} $<TARGET_FILE:${target}> ${ARGN})
endfunction()

# RUNNER: under Wine, a script that takes the Wine loader and the program and
# runs it in place of cmake/wine-run.sh (which it should end in).
function(ventiq_add_test target)
  cmake_parse_arguments(ARG "" "RUNNER" "SOURCES;LIBRARIES;WINE_PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main ventiq_warnings)
  if(CMAKE_CROSSCOMPILING)
    if(ARG_RUNNER)
      add_test(NAME ${VENTIQ_TEST_PREFIX}${target} COMMAND ${ARG_RUNNER} ${VENTIQ_WINE_LOADER} $<TARGET_FILE:${target}>)
    else()
      add_test(NAME ${VENTIQ_TEST_PREFIX}${target} COMMAND ${target})
    endif()
    # cmake/wine-run.sh exits 77 when this machine cannot start the preset's programs at all.
    set_tests_properties(${VENTIQ_TEST_PREFIX}${target} PROPERTIES
      FAIL_REGULAR_EXPRESSION "wine: Unhandled;Assertion failed"
      SKIP_RETURN_CODE 77
      TIMEOUT 300
      ${ARG_WINE_PROPERTIES})
    ventiq_add_pe_check(${target}_imports ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A benchmark program: it prints figures and asserts none. `make bench` builds
# the target `benchmarks` in release presets and runs every member.
if(NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(ventiq_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} ventiq_warnings)
  add_dependencies(benchmarks ${target})
endfunction()
