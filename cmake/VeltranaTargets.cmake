# Warning and sanitizer settings for our own code, and the helpers that declare a
# subsystem library and its test executable.

add_library(veltrana_warnings INTERFACE)
target_compile_options(veltrana_warnings INTERFACE -Wall -Wextra)

if(VELTRANA_SANITIZE)
  set(_veltrana_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_veltrana_san})
  add_link_options(${_veltrana_san})
endif()

# veltrana_add_subsystem(name [DEPENDS lower subsystems...] [LIBRARIES other libs...]
#                        [EXCLUDE path regex])
# Builds every .cpp in the folder (recursively, less the excluded paths) into the library
# veltrana_<name>. Headers are included as "name/header.h" from the project root.
function(veltrana_add_subsystem name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(veltrana_${name} STATIC ${sources})
  target_include_directories(veltrana_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  set(deps)
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND deps veltrana_${dep})
  endforeach()
  target_link_libraries(veltrana_${name}
    PUBLIC ${deps} veltrana_juce ${ARG_LIBRARIES}
    PRIVATE veltrana_warnings)
endfunction()

# veltrana_add_tests(name): every .cpp in tests/<name>/ becomes the test executable
# test_<name>, linked with its subsystem and GoogleTest; each test case is a CTest test.
function(veltrana_add_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources OR NOT TARGET veltrana_${name})
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(test_${name} PRIVATE veltrana_${name} veltrana_warnings
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    VELTRANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Tests that read the shipped glyph fonts find them in the build's Resources/ folder.
  if(DEFINED VELTRANA_RESOURCES_DIR)
    target_compile_definitions(test_${name} PRIVATE VELTRANA_RESOURCES_DIR="${VELTRANA_RESOURCES_DIR}")
  endif()
  if(TARGET veltrana_glyphfonts)
    add_dependencies(test_${name} veltrana_glyphfonts)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
