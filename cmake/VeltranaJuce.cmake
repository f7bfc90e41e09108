# The JUCE modules are compiled once into the static library veltrana_juce, which every
# other target links. The module targets are linked PRIVATE (so their sources compile here
# only) and their definitions and include paths are re-exported to the library's users.
#
# A sanitizer tree compiles no framework source at all: it links the library of the normal
# build tree (VELTRANA_FRAMEWORK_TREE, by default build/ beside the sources), which it
# builds there first when it is missing or out of date. The framework is not instrumented
# in either case, so the library is the same one.

find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(VELTRANA_GUI_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-x11-3.0)
pkg_check_modules(VELTRANA_MEDIA_DEPS REQUIRED IMPORTED_TARGET
  zlib flac ogg vorbis vorbisenc vorbisfile libpng libjpeg freetype2 fontconfig alsa)

set(_veltrana_juce_modules
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
  juce::juce_audio_processors juce::juce_audio_utils
  juce::juce_cryptography juce::juce_video)
set(_veltrana_juce_libraries
  PkgConfig::VELTRANA_GUI_DEPS PkgConfig::VELTRANA_MEDIA_DEPS CURL::libcurl
  ${CMAKE_DL_LIBS} pthread rt)
set(_veltrana_juce_definitions
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1)

set(_veltrana_framework_tree_default "")
if(VELTRANA_SANITIZE)
  set(_veltrana_framework_tree_default "${PROJECT_SOURCE_DIR}/build")
endif()
set(VELTRANA_FRAMEWORK_TREE "${_veltrana_framework_tree_default}" CACHE PATH
  "A normal build tree whose framework library this tree links instead of compiling the framework (empty: compile it here)")

if(NOT VELTRANA_FRAMEWORK_TREE)
  add_library(veltrana_juce STATIC)
  target_link_libraries(veltrana_juce
    PRIVATE ${_veltrana_juce_modules}
    PUBLIC ${_veltrana_juce_libraries})
  target_compile_definitions(veltrana_juce
    PUBLIC ${_veltrana_juce_definitions}
    INTERFACE $<TARGET_PROPERTY:veltrana_juce,COMPILE_DEFINITIONS>)
  target_include_directories(veltrana_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:veltrana_juce,INCLUDE_DIRECTORIES>)
  # The framework's own sources are not ours: no warnings for them.
  target_compile_options(veltrana_juce PRIVATE -w)
  # libcurl (and the TLS and other libraries it needs) is opened at the first web request
  # instead of being loaded at every start of a process, where loading it was a part of the
  # start-up a person waits for. The setting matters to the framework's network source only,
  # so only that source is compiled with it.
  get_target_property(_veltrana_core_sources juce::juce_core INTERFACE_SOURCES)
  foreach(source IN LISTS _veltrana_core_sources)
    if(source MATCHES "/juce_core\\.cpp$")
      set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_DEFINITIONS JUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
      set(_veltrana_lazy_curl ON)
    endif()
  endforeach()
  if(NOT _veltrana_lazy_curl)
    message(FATAL_ERROR "The framework's juce_core.cpp is not among juce::juce_core's sources")
  endif()
  # The framework's web browser waits for its child's messages with a wait of no time, over
  # and over (a processor kept busy while a web player is open): its source calls our wait
  # instead (cmake/FrameworkReaderWait.cpp). The browser's reader is that source's one wait.
  target_sources(veltrana_juce PRIVATE "${CMAKE_CURRENT_LIST_DIR}/FrameworkReaderWait.cpp")
  get_target_property(_veltrana_gui_extra_sources juce::juce_gui_extra INTERFACE_SOURCES)
  foreach(source IN LISTS _veltrana_gui_extra_sources)
    if(source MATCHES "/juce_gui_extra\\.cpp$")
      set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_DEFINITIONS poll=veltrana_framework_reader_poll)
      set(_veltrana_reader_wait ON)
    endif()
  endforeach()
  if(NOT _veltrana_reader_wait)
    message(FATAL_ERROR "The framework's juce_gui_extra.cpp is not among juce::juce_gui_extra's sources")
  endif()
  return()
endif()

# The framework library of another tree.
get_filename_component(_veltrana_framework_tree "${VELTRANA_FRAMEWORK_TREE}" ABSOLUTE)
get_filename_component(_veltrana_this_tree "${CMAKE_BINARY_DIR}" ABSOLUTE)
if(_veltrana_framework_tree STREQUAL _veltrana_this_tree)
  message(FATAL_ERROR "VELTRANA_FRAMEWORK_TREE names this build tree; give it the normal build "
                      "tree, or an empty value to compile the framework here")
endif()
if(NOT EXISTS "${_veltrana_framework_tree}/CMakeCache.txt")
  message(FATAL_ERROR "This tree links the framework library of the normal build tree "
                      "${_veltrana_framework_tree}, which is not configured: run scripts/setup.sh "
                      "${_veltrana_framework_tree} first (scripts/test.sh --sanitize does), or "
                      "configure this tree with -DVELTRANA_FRAMEWORK_TREE= to compile the framework here")
endif()
load_cache("${_veltrana_framework_tree}" READ_WITH_PREFIX _veltrana_framework_
  CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER VELTRANA_FRAMEWORK_TREE VELTRANA_BUILD_FUZZERS)
# The framework's class layouts depend on its debug setting, which follows the build type.
if(NOT "${_veltrana_framework_CMAKE_BUILD_TYPE}" STREQUAL "${CMAKE_BUILD_TYPE}"
   OR NOT "${_veltrana_framework_CMAKE_CXX_COMPILER}" STREQUAL "${CMAKE_CXX_COMPILER}"
   OR _veltrana_framework_VELTRANA_FRAMEWORK_TREE OR _veltrana_framework_VELTRANA_BUILD_FUZZERS)
  message(FATAL_ERROR "The build tree ${_veltrana_framework_tree} (build type "
                      "'${_veltrana_framework_CMAKE_BUILD_TYPE}', ${_veltrana_framework_CMAKE_CXX_COMPILER}) "
                      "does not compile the framework as this one needs it (build type "
                      "'${CMAKE_BUILD_TYPE}', ${CMAKE_CXX_COMPILER}): configure this tree with "
                      "-DVELTRANA_FRAMEWORK_TREE= to compile the framework here")
endif()
set(_veltrana_framework_library "${_veltrana_framework_tree}/libveltrana_juce.a")

# Carries the modules' definitions and include paths; never built.
add_library(veltrana_juce_settings STATIC EXCLUDE_FROM_ALL)
target_link_libraries(veltrana_juce_settings PRIVATE ${_veltrana_juce_modules})
target_compile_definitions(veltrana_juce_settings PRIVATE ${_veltrana_juce_definitions})

# What the modules link, less the modules themselves (whose sources are the library's).
function(_veltrana_juce_link_items out)
  set(items)
  foreach(module IN LISTS ARGN)
    get_target_property(libs ${module} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(TARGET ${lib})
        get_target_property(lib_sources ${lib} INTERFACE_SOURCES)
        if(lib_sources)
          _veltrana_juce_link_items(nested ${lib})
          list(APPEND items ${nested})
          continue()
        endif()
      endif()
      if(lib)
        list(APPEND items ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES items)
  set(${out} ${items} PARENT_SCOPE)
endfunction()
_veltrana_juce_link_items(_veltrana_juce_module_links ${_veltrana_juce_modules})

add_library(veltrana_juce STATIC IMPORTED GLOBAL)
set_target_properties(veltrana_juce PROPERTIES
  IMPORTED_LOCATION "${_veltrana_framework_library}"
  INTERFACE_COMPILE_DEFINITIONS "$<TARGET_PROPERTY:veltrana_juce_settings,COMPILE_DEFINITIONS>"
  INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:veltrana_juce_settings,INCLUDE_DIRECTORIES>"
  INTERFACE_LINK_LIBRARIES "${_veltrana_juce_libraries};${_veltrana_juce_module_links}")

# Brings the library up to date in its tree before anything here compiles (see
# veltrana_add_subsystem); make's job server is shared with that build.
add_custom_target(veltrana_juce_from_tree
  COMMAND ${CMAKE_COMMAND} --build "${_veltrana_framework_tree}" --target veltrana_juce
  BYPRODUCTS "${_veltrana_framework_library}"
  COMMENT "Framework library from ${_veltrana_framework_tree}"
  VERBATIM)
