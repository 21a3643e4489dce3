# One way to declare a test program for every preset: natively each GoogleTest
# case is its own ctest test; under Wine a program is one test, since a Wine
# process start costs more than the cases inside it.
include(GoogleTest)

function(ventiq_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;WINE_PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main ventiq_warnings)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${VENTIQ_TEST_PREFIX}${target} COMMAND ${target})
    set_tests_properties(${VENTIQ_TEST_PREFIX}${target} PROPERTIES
      FAIL_REGULAR_EXPRESSION "wine: Unhandled;Assertion failed"
      TIMEOUT 300
      ${ARG_WINE_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
