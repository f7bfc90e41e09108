# The JUCE modules are compiled once into the static library veltrana_juce, which every
# other target links. The module targets are linked PRIVATE (so their sources compile here
# only) and their definitions and include paths are re-exported to the library's users.

find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(VELTRANA_GUI_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-x11-3.0)
pkg_check_modules(VELTRANA_MEDIA_DEPS REQUIRED IMPORTED_TARGET
  zlib flac ogg vorbis vorbisenc vorbisfile libpng libjpeg freetype2 fontconfig alsa)

add_library(veltrana_juce STATIC)
target_link_libraries(veltrana_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils
    juce::juce_cryptography juce::juce_video
  PUBLIC
    PkgConfig::VELTRANA_GUI_DEPS PkgConfig::VELTRANA_MEDIA_DEPS CURL::libcurl
    ${CMAKE_DL_LIBS} pthread rt)

target_compile_definitions(veltrana_juce
  PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
  INTERFACE
    $<TARGET_PROPERTY:veltrana_juce,COMPILE_DEFINITIONS>)
target_include_directories(veltrana_juce SYSTEM
  INTERFACE $<TARGET_PROPERTY:veltrana_juce,INCLUDE_DIRECTORIES>)
# The framework's own sources are not ours: no warnings for them.
target_compile_options(veltrana_juce PRIVATE -w)
