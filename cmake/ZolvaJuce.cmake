# JUCE's modules compile once, into one static library. Everything else links it and
# compiles no JUCE module of its own.

pkg_check_modules(ZOLVA_SYSLIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib freetype2 fontconfig alsa fftw3f)

add_library(zolva_juce STATIC)

target_link_libraries(zolva_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_audio_basics
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_cryptography
        juce::juce_core
    PUBLIC
        PkgConfig::ZOLVA_SYSLIBS
        CURL::libcurl
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(zolva_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_DSP_USE_STATIC_FFTW=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_XSHM=1
        JUCE_USE_XRENDER=0
        JUCE_JACK=1
        JUCE_ALSA=1)

# Re-export what the modules need from their users: include paths and definitions.
target_include_directories(zolva_juce INTERFACE
    $<TARGET_PROPERTY:zolva_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zolva_juce INTERFACE
    $<TARGET_PROPERTY:zolva_juce,COMPILE_DEFINITIONS>)

# The modules are third-party code: no warnings from them.
target_compile_options(zolva_juce PRIVATE -w)
set_target_properties(zolva_juce PROPERTIES UNITY_BUILD OFF)
