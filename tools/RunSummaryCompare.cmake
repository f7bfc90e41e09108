# Runs a tool in a folder on the files that the expected output names (the text before the
# first ": " of each line, in order) and compares its standard output with that file.
file(STRINGS "${EXPECTED}" lines ENCODING UTF-8)
set(files)
foreach(line IN LISTS lines)
  string(FIND "${line}" ": " at)
  string(SUBSTRING "${line}" 0 ${at} name)
  list(APPEND files "${name}")
endforeach()
execute_process(COMMAND "${TOOL}" ${ARGS} ${files} WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit code ${code}\n${err}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/summary-stdout.txt" "${out}")
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${out}")
endif()
