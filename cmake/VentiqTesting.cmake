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

# Where this machine's kernel refuses 32-bit programs, the 32-bit tests run in
# an emulated machine (tools/vm), about four times slower than Wine here: their
# time limits are scaled, the same limits the tests have where they run directly.
set(VENTIQ_GUEST_TIME_SCALE 4)
# Through the shell, which gives a refused executable's exit code 126; run
# directly, cmake reports only that it could not start it.
execute_process(COMMAND sh -c "/usr/lib/wine/wine --version" RESULT_VARIABLE wine32_status OUTPUT_QUIET ERROR_QUIET)
if(wine32_status EQUAL 126)
  set(VENTIQ_WIN32_IN_GUEST ON)
else()
  set(VENTIQ_WIN32_IN_GUEST OFF)
endif()

# Sets <var> to the time limit of a test that takes <seconds> where it runs
# directly. The tests of the 32-bit preset, and others that run 32-bit programs
# (RUNS_32BIT), get more where they run in the emulated machine.
function(ventiq_time_limit var seconds)
  cmake_parse_arguments(ARG "RUNS_32BIT" "" "" ${ARGN})
  if(VENTIQ_WIN32_IN_GUEST AND (ARG_RUNS_32BIT OR VENTIQ_PE_MACHINE STREQUAL "i386"))
    math(EXPR seconds "${seconds} * ${VENTIQ_GUEST_TIME_SCALE}")
  endif()
  set(${var} ${seconds} PARENT_SCOPE)
endfunction()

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
    ventiq_time_limit(time_limit 300)
    # cmake/wine-run.sh exits 77 when this machine cannot start the preset's programs at all.
    set_tests_properties(${VENTIQ_TEST_PREFIX}${target} PROPERTIES
      FAIL_REGULAR_EXPRESSION "wine: Unhandled;Assertion failed"
      SKIP_RETURN_CODE 77
      TIMEOUT ${time_limit}
      ${ARG_WINE_PROPERTIES})
    # The tests' own waits for a program to start are scaled with the limits.
    if(VENTIQ_WIN32_IN_GUEST AND VENTIQ_PE_MACHINE STREQUAL "i386")
      set_property(TEST ${VENTIQ_TEST_PREFIX}${target} APPEND PROPERTY
        ENVIRONMENT "VENTIQ_TIME_SCALE=${VENTIQ_GUEST_TIME_SCALE}")
    endif()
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

# A fuzz target: one source with LLVMFuzzerTestOneInput and a committed corpus
# of inputs (CORPUS, a folder). The fuzz preset links it with libFuzzer, and
# `make fuzz` runs it; the native preset links it with a driver that replays
# every input of its corpus, as one ctest test. WINDOWS: the Windows presets
# replay the corpus too, under Wine, where the target can check the platform.
if(VENTIQ_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(ventiq_add_fuzz_target target)
  cmake_parse_arguments(ARG "WINDOWS" "CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  if(CMAKE_CROSSCOMPILING AND NOT ARG_WINDOWS)
    return()
  endif()
  if(NOT IS_DIRECTORY ${ARG_CORPUS})
    message(FATAL_ERROR "fuzz target ${target}: no corpus folder ${ARG_CORPUS}")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} ventiq_warnings)
  if(VENTIQ_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${target})
    # tools/run-fuzzers.sh finds each target and its corpus here.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${target}
         CONTENT "$<TARGET_FILE:${target}>\n${ARG_CORPUS}\n")
    return()
  endif()
  target_link_libraries(${target} PRIVATE ventiq_fuzz_replay)
  if(CMAKE_CROSSCOMPILING)
    # Wine shows the host's root folder as drive Z:.
    string(REPLACE "/" "\\" corpus "Z:${ARG_CORPUS}")
    add_test(NAME ${VENTIQ_TEST_PREFIX}${target}.corpus COMMAND ${target} ${corpus})
    ventiq_time_limit(time_limit 300)
    set_tests_properties(${VENTIQ_TEST_PREFIX}${target}.corpus PROPERTIES
      FAIL_REGULAR_EXPRESSION "wine: Unhandled;Assertion failed;property broken"
      SKIP_RETURN_CODE 77
      TIMEOUT ${time_limit})
    ventiq_add_pe_check(${target}_imports ${target})
  else()
    add_test(NAME ${target}.corpus COMMAND ${target} ${ARG_CORPUS})
  endif()
endfunction()
