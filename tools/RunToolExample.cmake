# Runs one tool example (see veltrana_add_tool_example in CMakeLists.txt).
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

# COPY_AS: pairs of a file and the name it gets in the scratch folder before the tool runs.
if(COPY_AS)
  list(LENGTH COPY_AS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET COPY_AS ${i} source)
    list(GET COPY_AS ${j} copyName)
    file(COPY_FILE "${source}" "${WORKDIR}/${copyName}")
  endforeach()
endif()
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

if(EXPECTED_STDOUT_REGEX AND NOT out MATCHES "${EXPECTED_STDOUT_REGEX}")
  message(FATAL_ERROR "standard output does not match \"${EXPECTED_STDOUT_REGEX}\":\n${out}")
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

# DUMPS: pairs of a file the tool produced and the expected text of DUMPER (another tool) on
# it, so that a binary output is checked in a form people read.
if(DUMPS)
  list(LENGTH DUMPS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET DUMPS ${i} produced)
    list(GET DUMPS ${j} expected)
    execute_process(COMMAND "${DUMPER}" "${WORKDIR}/${produced}"
      RESULT_VARIABLE dumpCode OUTPUT_VARIABLE dumped ERROR_VARIABLE dumpErr)
    file(READ "${expected}" expectedDump)
    if(NOT dumpCode EQUAL 0 OR NOT dumped STREQUAL expectedDump)
      get_filename_component(dumpName "${produced}" NAME)
      file(WRITE "${WORKDIR}/${dumpName}.dump" "${dumped}")
      message(FATAL_ERROR "the dump of ${produced} (exit ${dumpCode}) differs from ${expected}; got ${WORKDIR}/${dumpName}.dump\n${dumpErr}")
    endif()
  endforeach()
endif()
