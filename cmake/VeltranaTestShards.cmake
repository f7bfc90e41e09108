# Run after a test executable is linked (see veltrana_add_tests in VeltranaTargets.cmake):
# lists its GoogleTest cases and writes the CTest file that registers them, in a few
# processes instead of one per case.
#
#   cmake -DEXECUTABLE=<test executable> -DCTEST_FILE=<file to write> -DLABEL=<label>
#         -DCASES_PER_SHARD=<n> -DOWN_PROCESS=<regexes> -DTIMEOUT=<seconds per case>
#         -DSHARD_TIMEOUT=<seconds per shard> [-DWINDOWS_FILE=<file>] [-DLEAVE_OUT_WINDOWS=ON]
#         -P VeltranaTestShards.cmake
#
# The cases of the executable are split into shards of at most CASES_PER_SHARD cases; each
# shard is one CTest test, "<executable>.shard-<i>-of-<n>", which runs every n-th case of the
# executable (in its order) in one process, named in its --gtest_filter. A case whose "Suite.case" name matches one of the
# regexes in OWN_PROCESS keeps a process of its own: it is the CTest test "Suite.case", as
# before, and the shards leave it out. Disabled cases are left out, as GoogleTest does.
# A case whose name matches one of the regexes of WINDOWS (a list that WINDOWS_FILE sets) opens
# a window: it runs in the shards as any other (a case of its own process gets the label
# "window"), and with LEAVE_OUT_WINDOWS (the sanitizer tree) it is not registered at all.
cmake_minimum_required(VERSION 3.22)

foreach(required EXECUTABLE CTEST_FILE LABEL CASES_PER_SHARD TIMEOUT SHARD_TIMEOUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "VeltranaTestShards.cmake: ${required} is not set")
  endif()
endforeach()

set(WINDOWS)
if(DEFINED WINDOWS_FILE AND NOT WINDOWS_FILE STREQUAL "")
  include("${WINDOWS_FILE}")
endif()
# is_window(name out): out is TRUE when the case name matches a regex of WINDOWS.
function(is_window name out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(regex IN LISTS WINDOWS)
    if(name MATCHES "${regex}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${listing_errors}")
endif()

# The listing: "Suite." lines (with "  # TypeParam = ..." for typed tests), then the cases
# indented by two spaces (with "  # GetParam() = ..." for parameterised ones).
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(shared_cases)
set(own_cases)
set(left_out_cases)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$" AND NOT suite STREQUAL "")
    set(name "${suite}.${CMAKE_MATCH_1}")
    if(name MATCHES "^DISABLED_" OR name MATCHES "\\.DISABLED_")
      continue()
    endif()
    set(own FALSE)
    foreach(regex IN LISTS OWN_PROCESS)
      if(name MATCHES "${regex}")
        set(own TRUE)
      endif()
    endforeach()
    is_window("${name}" window)
    if(window AND LEAVE_OUT_WINDOWS)
      list(APPEND left_out_cases "${name}")
    elseif(own)
      list(APPEND own_cases "${name}")
    else()
      list(APPEND shared_cases "${name}")
    endif()
  endif()
endforeach()

get_filename_component(executable_name "${EXECUTABLE}" NAME)
set(script "# Made by VeltranaTestShards.cmake from ${executable_name} --gtest_list_tests.\n")

foreach(name IN LISTS own_cases)
  set(labels "${LABEL};own-process")
  is_window("${name}" window)
  if(window)
    string(APPEND labels ";window")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==] TIMEOUT ${TIMEOUT}"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endforeach()

list(LENGTH shared_cases shared_count)
if(shared_count GREATER 0)
  math(EXPR shards "(${shared_count} + ${CASES_PER_SHARD} - 1) / ${CASES_PER_SHARD}")
  # Shard i (from 0) takes the cases i, i + n, i + 2n, ... of the list: the slow cases of a
  # suite spread over the shards. Its cases are named in its filter, not chosen through
  # GoogleTest's sharding variables, which the processes a case starts would inherit (a
  # case that runs its own executable as a child with a filter of its own).
  math(EXPR last_shard "${shards} - 1")
  foreach(shard_index RANGE 0 ${last_shard})
    set(filter)
    set(at ${shard_index})
    while(at LESS shared_count)
      list(GET shared_cases ${at} name)
      list(APPEND filter "${name}")
      math(EXPR at "${at} + ${shards}")
    endwhile()
    string(REPLACE ";" ":" filter "${filter}")
    math(EXPR index "${shard_index} + 1")
    set(test "${executable_name}.shard-${index}-of-${shards}")
    string(APPEND script
      "add_test([==[${test}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${LABEL};shard]==] TIMEOUT ${SHARD_TIMEOUT})\n")
  endforeach()
endif()

list(LENGTH own_cases own_count)
list(LENGTH left_out_cases left_out_count)
string(APPEND script "# ${shared_count} cases in shards, ${own_count} in processes of their own, "
                     "${left_out_count} window cases left out.\n")
file(WRITE "${CTEST_FILE}" "${script}")
