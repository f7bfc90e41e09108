# How much debug information the build compiles: "full" (the build type's own: -g for
# RelWithDebInfo and Debug) or "lines" (-g1: functions and line tables, which is what the
# sanitizers' reports and a backtrace need, at a fraction of the compile and link time of
# full information). The sanitizer tree defaults to lines; CI (.ci/run) uses lines in both
# trees. Included before the framework, so that it applies to every target.

set(_veltrana_debug_info_default full)
if(VELTRANA_SANITIZE)
  set(_veltrana_debug_info_default lines)
endif()
set(VELTRANA_DEBUG_INFO "${_veltrana_debug_info_default}" CACHE STRING
  "Debug information: full (the build type's) or lines (-g1: functions and line tables)")
set_property(CACHE VELTRANA_DEBUG_INFO PROPERTY STRINGS full lines)

if(VELTRANA_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2"
        CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
elseif(NOT VELTRANA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VELTRANA_DEBUG_INFO is '${VELTRANA_DEBUG_INFO}': give full or lines")
endif()
