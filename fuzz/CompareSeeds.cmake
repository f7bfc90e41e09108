# Runs a seed tool into an empty folder and compares every seed it writes with the committed
# one of the same name: the test fails, naming each, when a seed differs from the committed
# file or is not committed. Committed files the tool does not write (seeds made by hand) are
# left alone.
#
#   cmake -DOUT=<empty folder to make> -DCOMMITTED=<corpus folder> -DFOLDERS=<a;b> \
#         -P CompareSeeds.cmake -- <tool> [arguments before the folders...]
#
# The tool is given OUT/<folder> for each of FOLDERS ("." for OUT itself), after the
# arguments; a seed OUT/<path> is compared with COMMITTED/<path>.

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/CommandAfterSeparator.cmake")
veltrana_command_after_separator(command)
if(NOT command OR NOT OUT OR NOT COMMITTED OR NOT FOLDERS)
  message(FATAL_ERROR "CompareSeeds.cmake: OUT, COMMITTED, FOLDERS and a tool after -- are needed")
endif()

file(REMOVE_RECURSE "${OUT}")
foreach(folder IN LISTS FOLDERS)
  file(MAKE_DIRECTORY "${OUT}/${folder}")
  list(APPEND command "${OUT}/${folder}")
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "the seed tool failed (${exit_code}): ${err}")
endif()

file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${OUT}" "${OUT}/*")
list(SORT written)
if(NOT written)
  message(FATAL_ERROR "the seed tool wrote no seed into ${OUT}")
endif()
set(differing)
foreach(seed IN LISTS written)
  if(NOT EXISTS "${COMMITTED}/${seed}")
    list(APPEND differing "${seed} (not committed)")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${seed}" "${COMMITTED}/${seed}"
                  RESULT_VARIABLE same OUTPUT_QUIET ERROR_QUIET)
  if(NOT same EQUAL 0)
    file(SIZE "${OUT}/${seed}" written_size)
    file(SIZE "${COMMITTED}/${seed}" committed_size)
    list(APPEND differing "${seed} (written ${written_size} bytes, committed ${committed_size})")
  endif()
endforeach()
list(LENGTH written count)
if(differing)
  list(JOIN differing "\n  " listed)
  message(FATAL_ERROR "committed seeds that differ from what the tool writes now (remake them with it):\n  ${listed}")
endif()
message(STATUS "all ${count} seeds the tool writes are committed as written")
