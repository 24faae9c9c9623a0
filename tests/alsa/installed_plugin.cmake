# Installs the build into a folder of the build tree and opens the installed
# module under each converter name: the symlinks landed, and the module finds
# the installed library from where it lies.  Run with cmake -P.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()
execute_process(COMMAND "${TEST}" versions "${PREFIX}/${PLUGIN_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed plugin in ${PREFIX}/${PLUGIN_DIR} did not open")
endif()
