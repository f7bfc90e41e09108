# Runs a developer tool and checks its exit code and what it printed. Used by the tools'
# CTest tests:
#
#   cmake -DEXPECT_EXIT=<code> [-DEXPECT_STDOUT=<regex>] [-DEXPECT_STDERR_FILE=<file>]
#         [-DWORKING_DIRECTORY=<dir>] -P RunTool.cmake -- <tool> [arguments...]
#
# EXPECT_STDERR_FILE holds the exact text expected on standard error.

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/CommandAfterSeparator.cmake")
veltrana_command_after_separator(command)
if(NOT command)
  message(FATAL_ERROR "RunTool.cmake: no command after --")
endif()
if(NOT WORKING_DIRECTORY)
  set(WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endif()

execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(failed FALSE)
if(NOT exit_code STREQUAL "${EXPECT_EXIT}")
  message(SEND_ERROR "exit code ${exit_code}, expected ${EXPECT_EXIT}")
  set(failed TRUE)
endif()
if(DEFINED EXPECT_STDOUT AND NOT out MATCHES "${EXPECT_STDOUT}")
  message(SEND_ERROR "standard output does not match \"${EXPECT_STDOUT}\"")
  set(failed TRUE)
endif()
if(DEFINED EXPECT_STDERR_FILE)
  file(READ "${EXPECT_STDERR_FILE}" expected_err)
  if(NOT err STREQUAL expected_err)
    message(SEND_ERROR "standard error differs from ${EXPECT_STDERR_FILE}")
    set(failed TRUE)
  endif()
endif()
if(failed)
  message("--- command: ${command}\n--- standard output:\n${out}\n--- standard error:\n${err}")
  message(FATAL_ERROR "check failed")
endif()
