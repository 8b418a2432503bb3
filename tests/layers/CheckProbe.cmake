# Builds one layer probe (cmake -DBUILD_DIR=... -DTARGET=... -DEXPECT=BUILD|FAIL
# -DMISSING=<header> -P CheckProbe.cmake). BUILD: the probe must compile. FAIL: it must not,
# and for the reason the layers give, the header MISSING not being found; any other
# failure (a broken probe, a broken build) fails the test.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "BUILD")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET}: a downward include failed to build:\n${output}")
  endif()
  message(STATUS "${TARGET}: built, as a downward include must")
elseif(EXPECT STREQUAL "FAIL")
  if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET}: an upward include built; the layer sees a header it must not see")
  endif()
  string(FIND "${output}" "${MISSING}: No such file or directory" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TARGET}: failed, but not because ${MISSING} was not found:\n${output}")
  endif()
  message(STATUS "${TARGET}: failed as it must (${MISSING}: No such file or directory)")
else()
  message(FATAL_ERROR "EXPECT must be BUILD or FAIL, not '${EXPECT}'")
endif()
