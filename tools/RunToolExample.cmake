# Runs one tool example (see veltrana_add_tool_example in CMakeLists.txt).
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
execute_process(COMMAND "${TOOL}" ${ARGS}
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(NOT code STREQUAL EXIT)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()

if(EXPECTED_STDOUT)
  file(READ "${EXPECTED_STDOUT}" expected)
  if(NOT out STREQUAL expected)
    file(WRITE "${WORKDIR}/stdout.txt" "${out}")
    message(FATAL_ERROR "standard output differs from ${EXPECTED_STDOUT}; got ${WORKDIR}/stdout.txt:\n${out}")
  endif()
endif()

if(EXPECTED_STDERR)
  string(FIND "${err}" "${EXPECTED_STDERR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "standard error lacks \"${EXPECTED_STDERR}\":\n${err}")
  endif()
endif()

if(COMPARE)
  list(GET COMPARE 0 produced)
  list(GET COMPARE 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORKDIR}/${produced}" "${expected}"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${produced} differs from ${expected}")
  endif()
endif()
