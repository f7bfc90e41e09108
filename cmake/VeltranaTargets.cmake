# Warning and sanitizer settings for our own code, and the helpers that declare a
# subsystem library and its test executable.

add_library(veltrana_warnings INTERFACE)
target_compile_options(veltrana_warnings INTERFACE -Wall -Wextra)
# The framework's headers are system headers and its sources compile with -w, so -Werror
# holds our own code only. Not in a sanitizer build: the instrumentation makes GCC warn
# about paths that cannot happen (a memset bound of 2^64 - 4 after a checked resize), and
# the normal build is the one that keeps the code free of warnings.
if(VELTRANA_WERROR AND NOT VELTRANA_SANITIZE AND NOT VELTRANA_BUILD_FUZZERS)
  target_compile_options(veltrana_warnings INTERFACE -Werror)
endif()

# The instrumentation is added for the targets made from here on: the framework library
# (veltrana_juce, made by VeltranaJuce.cmake before this file is included) keeps the flags of
# the normal build; a sanitizer tree links the normal tree's library and compiles none of it.
if(VELTRANA_SANITIZE)
  set(_veltrana_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # -O1 keeps the reports readable. -UNDEBUG turns assert() back on in our code of an
  # optimised build; the framework's headers still see _NDEBUG, and so the class layouts
  # of the framework library, which a different JUCE_DEBUG setting would change.
  add_compile_options(${_veltrana_san} -O1 $<$<NOT:$<CONFIG:Debug>>:-UNDEBUG>)
  add_link_options(${_veltrana_san})

  # LeakSanitizer is on (its default). The suppressions of what the framework and the
  # system libraries leave allocated at exit are kept in tests/lsan-suppressions.txt and
  # compiled into every test executable, so that they hold however a test is started.
  set(_veltrana_supp "${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_veltrana_supp}")
  file(READ "${_veltrana_supp}" _veltrana_supp_text)
  set(VELTRANA_SANITIZER_DEFAULTS "${CMAKE_BINARY_DIR}/generated/LeakSuppressions.cpp")
  file(CONFIGURE OUTPUT "${VELTRANA_SANITIZER_DEFAULTS}" @ONLY CONTENT [=[
// Made by CMake from tests/lsan-suppressions.txt.
extern "C" const char* __lsan_default_suppressions()
{
    return R"lsan(@_veltrana_supp_text@)lsan";
}
]=])
endif()

# A fuzz build compiles our code with the fuzzer's coverage instrumentation and the address
# and undefined-behaviour sanitizers; the fuzz targets link the fuzzer's main.
if(VELTRANA_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure a build tree of their own with "
                        "scripts/setup.sh build-fuzz -DVELTRANA_BUILD_FUZZERS=ON (see the README)")
  endif()
  set(_veltrana_fuzz -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${_veltrana_fuzz} -O1 -g)
  add_link_options(${_veltrana_fuzz})
endif()

# Precompiled headers: the framework's core module header and the standard headers most of
# our sources include, compiled once per library (with that tree's flags) and reused by the
# library's test and benchmark executables. The larger modules (graphics and up) are left
# out: loading their precompiled form cost a source more than parsing the few it needs.
# Never our own headers: an edit of one must not rebuild everything.
option(VELTRANA_PRECOMPILE_HEADERS "Precompile the framework's and the standard headers per library" ON)
set(VELTRANA_PRECOMPILED_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <iostream> <limits> <map>
  <memory> <optional> <sstream> <string> <string_view> <utility> <vector>
  <juce_core/juce_core.h>)

# ccache caches a source that uses a precompiled header when the preprocessor marks the
# header's use in its output (and with the sloppiness that scripts/setup.sh sets).
if(VELTRANA_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fpch-preprocess)
endif()

# veltrana_reuse_precompiled_headers(target library): target compiles with the precompiled
# headers of library (a veltrana_<subsystem> target).
function(veltrana_reuse_precompiled_headers target library)
  if(VELTRANA_PRECOMPILE_HEADERS AND TARGET ${library})
    get_target_property(headers ${library} PRECOMPILE_HEADERS)
    if(headers)
      target_precompile_headers(${target} REUSE_FROM ${library})
    endif()
  endif()
endfunction()

# Our libraries compile their sources in batches too (see the test executables below): a
# source whose file-scope names clash with another one's of its library matches one of the
# regexes of VELTRANA_SOURCES_APART (paths relative to the project root) and is compiled on
# its own.
set(VELTRANA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch in a unity build")
option(VELTRANA_UNITY_LIBRARIES "Compile our libraries' sources in batches" ON)
set(VELTRANA_SOURCES_APART
  "^primitives/VectorPath\\.cpp$"
  "^document/(Document|DocumentManager)\\.cpp$"
  "^engraving/MarkupEngraving\\.cpp$"
  "^app/WindowEventBacklog\\.cpp$")

# veltrana_add_subsystem(name [DEPENDS lower libraries...] [LIBRARIES other libs...]
#                        [EXCLUDE path regex])
# Builds every .cpp in the folder (recursively, less the excluded paths) into the library
# veltrana_<name>. A subfolder with a CMakeLists.txt of its own is a library of its own
# (music/archive/ is veltrana_archive) and is left out. DEPENDS names the libraries without
# their prefix. Headers are included as "name/header.h" from the project root.
function(veltrana_add_subsystem name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  file(GLOB_RECURSE nested_lists "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(nested IN LISTS nested_lists)
    get_filename_component(nested_dir "${nested}" DIRECTORY)
    set(kept)
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${nested_dir}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  # A subsystem folder whose sources are still to come makes no library yet.
  if(NOT sources)
    return()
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
  if(TARGET veltrana_juce_from_tree)
    add_dependencies(veltrana_${name} veltrana_juce_from_tree)
  endif()
  if(VELTRANA_PRECOMPILE_HEADERS)
    target_precompile_headers(veltrana_${name} PRIVATE ${VELTRANA_PRECOMPILED_HEADERS})
  endif()
  if(VELTRANA_UNITY_LIBRARIES)
    set_target_properties(veltrana_${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELTRANA_UNITY_BATCH_SIZE})
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
      foreach(apart IN LISTS VELTRANA_SOURCES_APART)
        if(relative MATCHES "${apart}")
          set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
    # A type in an anonymous namespace is right in a source file; GCC warns about its use
    # by a class of the file's header because in a unity source the file is an included one.
    target_compile_options(veltrana_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Test executables compile their sources in batches (one unity source per batch), which
# parses GoogleTest's and our headers once per batch instead of once per file. A test
# source whose file-scope names (often in an anonymous namespace, which a batch shares)
# clash with another test source of its folder keeps them in a namespace named after the
# file. A source that must not share a batch at all (one that replaces the allocator)
# matches one of the regexes of VELTRANA_TESTS_APART (paths relative to tests/) and is
# compiled on its own, as are the two that add to one shared test namespace. A clash shows
# as a redefinition error between two test sources of one unity source.
option(VELTRANA_UNITY_TESTS "Compile the test executables' sources in batches" ON)
set(VELTRANA_TESTS_APART
  "^sampler/RealTimeTest\\.cpp$"
  "^playback/RealTimeFeedTest\\.cpp$"
  "^layout/(BlockAreasTest|NotationAreasTest)\\.cpp$"
  "^document/(PngDecodeTest|PictureDecodeTest)\\.cpp$")

# Every test process claims an X display of its own when scripts/test.sh names a list of
# them (tests/support/OwnDisplay.cpp; without the list, as when a test is started by hand,
# it keeps DISPLAY).
set(VELTRANA_TEST_DISPLAY_SOURCE "${PROJECT_SOURCE_DIR}/tests/support/OwnDisplay.cpp")

# In the sanitizer tree every GoogleTest executable checks for leaks after each case, so that
# a leak names the case that leaked although a process runs many (tests/support/CaseLeakCheck.cpp).
set(VELTRANA_CASE_LEAK_CHECK_SOURCE)
if(VELTRANA_SANITIZE)
  set(VELTRANA_CASE_LEAK_CHECK_SOURCE "${PROJECT_SOURCE_DIR}/tests/support/CaseLeakCheck.cpp")
endif()

# veltrana_add_tests(name): every .cpp in tests/<name>/ becomes the test executable
# test_<name>, linked with its subsystem and GoogleTest; its cases run in a few CTest tests
# (veltrana_register_test_shards below).
function(veltrana_add_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources OR NOT TARGET veltrana_${name})
    return()
  endif()
  if(VELTRANA_SANITIZE)
    set(kept)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/tests" "${source}")
      set(window FALSE)
      foreach(regex IN LISTS VELTRANA_WINDOW_TEST_SOURCES)
        if(relative MATCHES "${regex}")
          set(window TRUE)
        endif()
      endforeach()
      if(NOT window)
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(sources ${kept})
    if(NOT sources)
      return()
    endif()
  endif()
  # The sources every test executable shares are compiled once, into an object library.
  if(NOT TARGET veltrana_test_support)
    add_library(veltrana_test_support OBJECT ${VELTRANA_SANITIZER_DEFAULTS} ${VELTRANA_TEST_DISPLAY_SOURCE}
      ${VELTRANA_CASE_LEAK_CHECK_SOURCE})
    target_link_libraries(veltrana_test_support PRIVATE veltrana_warnings GTest::gtest)
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(test_${name} PRIVATE veltrana_${name} veltrana_warnings veltrana_test_support
    GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests' own code runs once and is not optimised as the libraries under test are: -O1
  # in the normal tree (a quarter less compile time than -O2, and the warnings that need the
  # optimiser's analysis still come), -O0 in the sanitizer tree (half the compile time of
  # -O1 there; the sanitizers check every access of unoptimised code all the more). A
  # library's precompiled header, made with the optimiser on, does not serve -O0.
  if(VELTRANA_SANITIZE)
    target_compile_options(test_${name} PRIVATE -O0)
  else()
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      target_compile_options(test_${name} PRIVATE -O1)
    endif()
    veltrana_reuse_precompiled_headers(test_${name} veltrana_${name})
  endif()
  target_compile_definitions(test_${name} PRIVATE
    VELTRANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(VELTRANA_UNITY_TESTS)
    set_target_properties(test_${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELTRANA_UNITY_BATCH_SIZE})
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/tests" "${source}")
      foreach(apart IN LISTS VELTRANA_TESTS_APART)
        if(relative MATCHES "${apart}")
          set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
    # A fixture in an anonymous namespace is right in a source file; GCC warns about it
    # because in a unity source the file is an included one.
    target_compile_options(test_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # Tests that read the shipped glyph fonts find them in the build's Resources/ folder.
  if(DEFINED VELTRANA_RESOURCES_DIR)
    target_compile_definitions(test_${name} PRIVATE VELTRANA_RESOURCES_DIR="${VELTRANA_RESOURCES_DIR}")
  endif()
  if(TARGET veltrana_glyphfonts)
    add_dependencies(test_${name} veltrana_glyphfonts)
  endif()
  veltrana_register_test_shards(test_${name} ${name})
endfunction()

# How the cases of a test executable become CTest tests. Starting a process per case cost
# more than most cases themselves (each loads the framework, the fonts and the resources):
# the cases run in a few processes instead, each CTest test "test_<name>.shard-<i>-of-<n>"
# running every n-th case of the executable in its order (named in its --gtest_filter), at most
# VELTRANA_CASES_PER_SHARD cases. A failing case names itself in the shard's output
# ("[  FAILED  ] Suite.case"); a case that crashes or hangs is the last "[ RUN      ]" line.
# The cases are listed after the executable is linked (cmake/VeltranaTestShards.cmake), so a
# new test file or case needs nothing here.
#
# A case that needs a process of its own (one that must not follow another case in its
# process) matches one of the regexes of VELTRANA_TESTS_OWN_PROCESS ("Suite.case", as
# --gtest_list_tests names it): it is the CTest test "Suite.case" with the labels of its
# executable and "own-process", and its executable's shards leave it out.
set(VELTRANA_CASES_PER_SHARD 40 CACHE STRING "At most this many GoogleTest cases run in one test process")
set(VELTRANA_TESTS_OWN_PROCESS)

# The cases that open a window: each skips itself where there is no display ("needs a
# display"), and these regexes ("Suite.case", as for VELTRANA_TESTS_OWN_PROCESS) name them
# for CTest. The normal tree runs them in the shards as any other case. The sanitizer tree
# leaves them out: they exercise the framework's windows and the X server far more than our
# code, which the other cases cover under the sanitizers, and they took most of that tree's
# test time. A window case that is not named here still
# runs in both trees (as any case did before); one named here that opens no window loses the
# sanitizers, so a case is named only when it skips (or fails) without a display.
set(VELTRANA_WINDOW_TESTS
  # test_app
  "^(ClipboardWindowTest|FatalExit|MainComponentFixture|MenuBarTest|ShellCommandFamiliesTest)\\."
  "^(Veltrana3|WindowCommandsTest|WindowInsertionTest|WindowStreamingControlsTest)\\."
  "^MediaPlayersFixture\\.OwnWindowIsReusedWhileOpenAndRenewedAfterEscape$"
  "^PlayerWindowsFixture\\.EscapeClosesThePlayerWindowAndEmptiesItsSlot$"
  # test_cloud
  "^(ClassroomApp|ClassroomBrowser|LargerText)\\."
  "^AssignmentBrowser\\.ThePointerOnARowWhenTheTreeIsRebuiltMovesOnOverTheNewRows$"
  "^SignInDialog\\.(ShowsItsFieldsPresetFromTheSettings|ASuccessKeepsTheAccountAndShowsTheNotification)$"
  "^SignInDialog\\.(RefusesMissingFieldsLocally|ReturnSignsInWithTrimmedFieldsAndShowsAFailureInRed)$"
  "^SignInDialog\\.GuestsAndLabBuildsKeepNothingAndAnEmptyNotificationShowsNoPanel$"
  # test_document, test_generators, test_layout
  "^(CoverSheet|GeneratorPanelsWindow)\\."
  "^DocumentViewFixture\\.KeysReachTheViewInAWindowAndMoveTheCaretBar$"
  # test_panels
  "^(ElementPanelWindow|GradingWindowTest|MusicControlsWindowTest|TeacherEditing|TeacherNotationEditing)\\."
  # test_playback
  "^(TransportBar\\.ShowsInAWindow|MidiManager\\.PlayPressedOnTheDisabledBarSaysWhatToSelect)$"
  "^WebPlayerWindow\\."
  # test_journeys, test_musicxml_dialogs
  "^(GuestJourney|RealInput|RealInputTeacher|StudentJourney|TeacherJourney|TokenEntryJourney)\\."
  "^(MusicXmlDialogTest|ScoreChooserDialogTest|XmlTableViewerTest)\\."
  # test_wiring (its ApplicationWiring and CommandId cases open none)
  "^(ApplicationWiringWindow|CommandTable|DesktopOpener|ErrorBanner|GeneratorMenuTest)\\."
  "^(PlaybackFeedback|TimedAttempt|TopBarCommands|ViewHoldsStill)\\.")
# The test sources whose every case opens a window (regexes of paths relative to tests/; a
# folder's support sources with them): the sanitizer tree does not compile them, nor a test
# executable that would have none of its sources left.
set(VELTRANA_WINDOW_TEST_SOURCES
  "^app/(ClipboardCommandsTest|MainWindowTest|MenuBarTest|ShellCommandFamiliesTest|WindowCommandsTest)\\.cpp$"
  "^cloud/(ClassroomAppTest|ClassroomBrowserTest|LargerTextTest)\\.cpp$"
  "^journeys/"
  "^musicxml_dialogs/"
  "^panels/(ElementPanelsWindowTest|GradingCommandsTest|GradingDialogsTest|MusicControlsWindowTest|TeacherEditingWindowTest)\\.cpp$"
  "^playback/WebPlayerWindowTest\\.cpp$"
  "^wiring/(CommandTableTest|DesktopOpenerTest|ErrorBannerTest|GeneratorMenuTest|PlaybackFeedbackTest)\\.cpp$"
  "^wiring/(TimedAttemptKillTest|TopBarCommandsTest|ViewHoldsStillTest)\\.cpp$")
# The list, for cmake/VeltranaTestShards.cmake.
set(VELTRANA_WINDOW_TESTS_FILE "${CMAKE_BINARY_DIR}/generated/WindowTests.cmake")
file(CONFIGURE OUTPUT "${VELTRANA_WINDOW_TESTS_FILE}" @ONLY CONTENT "set(WINDOWS [==[${VELTRANA_WINDOW_TESTS}]==])\n")

# veltrana_register_test_shards(target label): registers the cases of the GoogleTest
# executable target as described above, labelled label.
function(veltrana_register_test_shards target label)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DEXECUTABLE=$<TARGET_FILE:${target}>" "-DCTEST_FILE=${ctest_file}"
            "-DLABEL=${label}" "-DCASES_PER_SHARD=${VELTRANA_CASES_PER_SHARD}"
            "-DOWN_PROCESS=${VELTRANA_TESTS_OWN_PROCESS}" "-DWINDOWS_FILE=${VELTRANA_WINDOW_TESTS_FILE}"
            "-DLEAVE_OUT_WINDOWS=${VELTRANA_SANITIZE}" -DTIMEOUT=300 -DSHARD_TIMEOUT=1200
            -P "${PROJECT_SOURCE_DIR}/cmake/VeltranaTestShards.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  # CTest reads the list the build wrote; before the build it names the missing executable.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
