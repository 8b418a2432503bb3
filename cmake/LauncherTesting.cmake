# launcher_add_test(NAME <target> LABEL <component> SOURCES <files...> LIBS <libs...>
#                   [COST <weight>])
# Builds one GoogleTest program and registers each of its cases as a ctest test
# carrying the component's label. COST weighs the program's cases for ctest's scheduler
# while it has no timings of its own (a fresh build folder): heavier cases start first,
# so that a long one does not start last on a few cores.
include(GoogleTest)
find_package(GTest REQUIRED)

function(launcher_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The test framework and the standard headers most suites use are compiled once per program.
  target_precompile_headers(${T_NAME} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
    <functional> <thread> <chrono> <filesystem> <fstream> <sstream> <map> <algorithm>)
  if(TARGET test_support)
    target_link_libraries(${T_NAME} PRIVATE test_support)
  endif()
  # Leak checks stay on for every test and the programs it starts; only the named
  # third-party leaks of the suppression file are let through.
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} COST ${T_COST}
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
