# Test, benchmark and fuzz target helpers. Every test carries the label of its
# deliverable, so `ctest -L codescan` runs one deliverable's tests: the first
# folder of the path it is declared in (dockui for dockui/presenter/widgets.card),
# as sys_add_library records a library's deliverable. LABEL gives another one
# where the first folder is not the deliverable (build for the build's own
# checks, webview-engine for the tests that need the web engine, a
# deliverable's name for a test under tools/).

set(SYS_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/support)

# Under ThreadSanitizer every test gets the suppressions of races reported inside
# libraries that are not built with it (support/tsan.supp, by library name).
set(SYS_TSAN_OPTIONS "suppressions=${SYS_SUPPORT_DIR}/tsan.supp")
# Under AddressSanitizer every test gets LeakSanitizer's suppressions of memory
# that libraries outside the project keep until exit (support/lsan.supp); a
# test that needs other LeakSanitizer options gives its own LSAN_OPTIONS.
set(SYS_LSAN_OPTIONS "suppressions=${SYS_SUPPORT_DIR}/lsan.supp")

# Drops the debug sections of a test or benchmark executable (see SYS_TEST_DEBUG_INFO).
function(_sys_strip_test_debug target)
  if(NOT SYS_TEST_DEBUG_INFO AND NOT SYS_SANITIZE AND NOT SYS_TSAN AND NOT SYS_FUZZ)
    target_link_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--strip-debug>)
  endif()
endfunction()

# _sys_label(<out> <LABEL argument>): the LABEL given, else the first folder of
# the calling CMakeLists.txt.
function(_sys_label out given)
  if(given)
    set(${out} "${given}" PARENT_SCOPE)
    return()
  endif()
  _sys_first_folder(first)
  if(NOT first)
    message(FATAL_ERROR "A test declared at the top of the tree needs a LABEL")
  endif()
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

# The properties every test helper sets from its parsed T_ arguments: the label
# (see _sys_label), a timeout (300 s unless TIMEOUT), the environment and serial
# running.
macro(_sys_test_properties)
  _sys_label(T_LABEL "${T_LABEL}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
  if(SYS_TSAN AND NOT "${T_ENV}" MATCHES "TSAN_OPTIONS=")
    list(APPEND T_ENV "TSAN_OPTIONS=${SYS_TSAN_OPTIONS}")
  endif()
  if(SYS_SANITIZE AND NOT "${T_ENV}" MATCHES "LSAN_OPTIONS=")
    list(APPEND T_ENV "LSAN_OPTIONS=${SYS_LSAN_OPTIONS}")
  endif()
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endmacro()

# Precompiled headers (SYS_PCH=OFF compiles without them). With clang every target
# shares layered ones (see BuildRoles.cmake). With g++, one for every test target:
# gtest, gmock and the standard headers nearly every test includes. It is compiled
# once, in sys_test_pch, and reused by each test (the flags are the same build-wide,
# so one PCH fits all). It is an executable so that it is compiled as
# position-independent executable code, like the tests; a PCH made with other
# code-model flags is not used.
option(SYS_PCH "Share precompiled headers among the targets" ON)
if(SYS_PCH AND NOT SYS_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(sys_test_pch EXCLUDE_FROM_ALL ${SYS_SUPPORT_DIR}/test_pch.cc)
  target_link_libraries(sys_test_pch PRIVATE GTest::gmock)
  target_precompile_headers(sys_test_pch PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<chrono$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<filesystem$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<fstream$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<memory$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<mutex$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<optional$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<thread$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>")
endif()

# A PCH is only used under the macros it was made with, and some test libraries
# (pango, cairo) bring -pthread, which defines _REENTRANT: every test and the PCH
# compile with it, so one PCH fits all.
if(TARGET sys_test_pch)
  target_compile_options(sys_test_pch PRIVATE -pthread)
endif()

# _sys_use_test_pch(target): compile the target's C++ sources with the shared PCH.
function(_sys_use_test_pch target)
  if(TARGET sys_test_pch)
    target_compile_options(${target} PRIVATE -pthread)
    target_precompile_headers(${target} REUSE_FROM sys_test_pch)
  endif()
endfunction()

# sys_add_test(NAME n [LABEL label] SOURCES ... [LIBS ...] [ARGS ...]
#              [ENV VAR=value ...] [TIMEOUT seconds] [NO_MAIN] [RUN_SERIAL]
#              [SKIP_MESSAGE text])
# One executable, one ctest entry. gtest_main/gmock_main supply main unless NO_MAIN.
# Each links the outside-tool runner, testing_systest (testing/systest/CMakeLists.txt).
# With SKIP_MESSAGE, ctest counts the test as skipped when its output holds that
# text (a test prints it only when something it needs is missing).
function(sys_add_test)
  cmake_parse_arguments(T "NO_MAIN;RUN_SERIAL" "NAME;LABEL;TIMEOUT;SKIP_MESSAGE" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  if(SYS_FUZZ)
    return()
  endif()
  if(NOT T_NAME)
    message(FATAL_ERROR "sys_add_test needs NAME")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES SYS_ROLE test)
  # Every test may run outside tools through the shared runner (systest/tool.h).
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testing_systest GTest::gmock)
  _sys_strip_test_debug(${T_NAME})
  _sys_use_test_pch(${T_NAME})
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  # Every test learns the folder of its sources (committed fixtures such as
  # golden images live in its testdata/) and an out folder of its own.
  list(GET T_SOURCES 0 _first_source)
  get_filename_component(_first_source "${_first_source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(_source_dir "${_first_source}" DIRECTORY)
  list(APPEND T_ENV SYS_TEST_SOURCE_DIR=${_source_dir} SYS_TEST_OUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/out/${T_NAME})
  # Text renders with the toolkit's own font set once the toolkit has made it
  # (platform/toolkit), so goldens are the same on every machine.
  get_property(_fonts GLOBAL PROPERTY TOOLKIT_FONTCONFIG_FILE)
  if(_fonts)
    list(APPEND T_ENV FONTCONFIG_FILE=${_fonts})
  endif()
  _sys_test_properties()
  if(T_SKIP_MESSAGE)
    set_tests_properties(${T_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "${T_SKIP_MESSAGE}")
  endif()
endfunction()

# sys_add_command_test(NAME n [LABEL label] COMMAND ... [ENV ...] [TIMEOUT s])
# A ctest entry that runs an arbitrary command (a script, a tool, a Java program).
function(sys_add_command_test)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;LABEL;TIMEOUT;WORKING_DIRECTORY" "COMMAND;ENV" ${ARGN})
  if(SYS_FUZZ)
    return()
  endif()
  if(T_WORKING_DIRECTORY)
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  endif()
  _sys_test_properties()
endfunction()

# sys_add_benchmark(NAME n [LABEL label] SOURCES ... [LIBS ...] [NO_MAIN])
# Built by the test command, never run by it (scripts/bench runs them). Links the
# shared main (sysbench/run.h) unless NO_MAIN; a main of its own calls
# sysbench::RunBenchmarks. A benchmark's baseline is the benchmark named
# <prefix>_Baseline in the same executable, where <prefix> is its name or the
# name cut at an underscore (the longest that exists), with the same arguments
# or none: BM_Foo and BM_Foo_Cached both compare against BM_Foo_Baseline, and
# BM_Baseline serves every benchmark of its executable. A goal is declared with
# SYS_BENCHMARK_GOAL (sysbench/goals.h) beside the benchmark's registration.
function(sys_add_benchmark)
  cmake_parse_arguments(B "NO_MAIN" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(SYS_FUZZ OR NOT SYS_BENCHMARKS)
    return()
  endif()
  _sys_label(B_LABEL "${B_LABEL}")
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES SYS_ROLE test)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} testing_sysbench)
  _sys_strip_test_debug(${B_NAME})
  if(NOT B_NO_MAIN)
    target_link_libraries(${B_NAME} PRIVATE testing_sysbench_main)
  endif()
  # scripts/bench finds the benchmarks here: the label, then the executable.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benchmarks/${B_NAME}.txt
    CONTENT "${B_LABEL}\n$<TARGET_FILE:${B_NAME}>\n")
endfunction()

# sys_add_fuzz(NAME n [LABEL label] SOURCES ... [LIBS ...] [SECONDS s] [CORPUS dir]
#              [OPTIONS -flag=value ...])
# The sources define LLVMFuzzerTestOneInput. In the clang fuzz build (SYS_FUZZ) the
# target links libFuzzer and runs as a test for a bounded time; in the ordinary
# build it links a small driver that replays the files of CORPUS, so the target
# always compiles and its seeds run as a plain test. OPTIONS are libFuzzer flags of
# this target (for example a lower -rss_limit_mb or -malloc_limit_mb), given after
# the common ones, so they take their place; the tests and scripts/fuzz both pass
# them.
# In the fuzz tree the fuzz targets are what a plain build makes (the root
# CMakeLists.txt leaves every other target out of it): the tree exists for them,
# and the product libraries no fuzz target links need not compile under the
# fuzzer's instrumentation.
if(SYS_FUZZ)
  add_custom_target(sys_fuzz_all ALL)
else()
  add_custom_target(sys_fuzz_all)
endif()
# The replay driver, compiled once for every fuzz target of the ordinary build.
if(NOT SYS_FUZZ)
  add_library(sys_fuzz_replay_main OBJECT ${SYS_SUPPORT_DIR}/fuzz_replay_main.cc)
  set_target_properties(sys_fuzz_replay_main PROPERTIES SYS_ROLE test)
endif()
function(sys_add_fuzz)
  cmake_parse_arguments(F "" "NAME;LABEL;SECONDS;CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  _sys_label(F_LABEL "${F_LABEL}")
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  set_target_properties(${F_NAME} PROPERTIES SYS_ROLE test)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(SYS_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_dependencies(sys_fuzz_all ${F_NAME})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
    set(seeds "")
    if(F_CORPUS)
      set(seeds ${F_CORPUS})
    endif()
    add_test(NAME ${F_NAME}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
        ${SYS_SUPPORT_DIR}/run_fuzz.sh $<TARGET_FILE:${F_NAME}> ${work} ${F_SECONDS} "${seeds}"
        ${F_OPTIONS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT 900)
    # scripts/fuzz finds the targets here: label, executable, work corpus, seeds,
    # the target's own options (separated by spaces).
    list(JOIN F_OPTIONS " " options)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${F_NAME}.txt
      CONTENT "${F_LABEL}\n$<TARGET_FILE:${F_NAME}>\n${work}\n${seeds}\n${options}\n")
  else()
    target_link_libraries(${F_NAME} PRIVATE sys_fuzz_replay_main)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS "${F_LABEL}" TIMEOUT 300)
    if(SYS_TSAN)
      set_tests_properties(${F_NAME} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=${SYS_TSAN_OPTIONS}")
    endif()
  endif()
endfunction()

