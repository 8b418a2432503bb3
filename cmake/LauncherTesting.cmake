# launcher_add_test(NAME <target> LABEL <component> SOURCES <files...> LIBS <libs...>
#                   [COST <weight>] [SLOW <gtest patterns...>])
# Builds one GoogleTest program and registers each of its cases as a ctest test
# carrying the component's label. COST weighs the program's cases for ctest's scheduler
# while it has no timings of its own (a fresh build folder): heavier cases start first,
# so that a long one does not start last on a few cores. The cases that SLOW names
# (GoogleTest filter patterns, "Suite.*" or "Suite.Case") weigh more than any program's
# cases: the few that take a minute or more start before everything else.
include(GoogleTest)
find_package(GTest REQUIRED)

# launcher_test_code(<target>)
# The compile settings of the tests' own code (the programs and their support library).
# In the sanitizer build it compiles at -Og, still with the sanitizers: the code under
# test keeps the build's -O1, while the test code, most of it GoogleTest's macros,
# compiles in about two thirds of the processor time.
function(launcher_test_code target)
  if(LAUNCHER_SANITIZE)
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()

# One precompiled header for every test program: the test framework and the standard
# headers most suites use are compiled once for the build, and each program reuses it.
# The programs add only include folders and definitions that these headers do not read,
# so one header serves them all; it is compiled as the programs' code is, position
# independent for an executable (g++ refuses a header made with other -fpie settings).
set(launcher_test_pch_source ${CMAKE_BINARY_DIR}/launcher_test_pch.cpp)
if(NOT EXISTS ${launcher_test_pch_source})
  file(WRITE ${launcher_test_pch_source} "// The precompiled header of the test programs is built with this file.\n")
endif()
add_library(launcher_test_pch OBJECT ${launcher_test_pch_source})
target_link_libraries(launcher_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
set(launcher_test_pch_headers <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
  <functional> <thread> <chrono> <filesystem> <fstream> <sstream> <map> <algorithm>)
target_precompile_headers(launcher_test_pch PRIVATE ${launcher_test_pch_headers})
set_target_properties(launcher_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(launcher_test_pch PRIVATE -fPIE)
launcher_test_code(launcher_test_pch)

function(launcher_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;COST" "SOURCES;LIBS;SLOW" ${ARGN})
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${T_NAME} REUSE_FROM launcher_test_pch)
  else()
    # clang (the fuzz build) checks the command line's definitions against the header's.
    target_precompile_headers(${T_NAME} PRIVATE ${launcher_test_pch_headers})
  endif()
  launcher_test_code(${T_NAME})
  if(TARGET test_support)
    target_link_libraries(${T_NAME} PRIVATE test_support)
  endif()
  # Leak checks stay on for every test and the programs it starts; only the named
  # third-party leaks of the suppression file are let through.
  set(environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  set(filter "")
  if(T_SLOW)
    list(JOIN T_SLOW ":" slow)
    gtest_discover_tests(${T_NAME} TEST_FILTER "${slow}"
      PROPERTIES LABELS ${T_LABEL} COST 1000 ENVIRONMENT "${environment}"
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST)
    set(filter "-${slow}")
  endif()
  gtest_discover_tests(${T_NAME} TEST_FILTER "${filter}"
    PROPERTIES LABELS ${T_LABEL} COST ${T_COST} ENVIRONMENT "${environment}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
