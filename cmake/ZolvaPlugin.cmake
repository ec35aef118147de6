# The deliverables: ZOLVA.vst3 and the standalone ZOLVA, from one shared-code target.
juce_add_plugin(ZOLVA
    PRODUCT_NAME "ZOLVA"
    COMPANY_NAME "ZOLVA PLUGIN"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE Ostr
    PLUGIN_CODE Zlv1
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE)

# The entry point: makes the processor and installs its editor factory.
target_sources(ZOLVA PRIVATE "${CMAKE_SOURCE_DIR}/plugin/PluginEntry.cpp")
target_link_libraries(ZOLVA PRIVATE zolva_ui zolva_processor)

# Where the build puts the deliverables, for the tests that load them.
set(ZOLVA_VST3_BUNDLE "${CMAKE_BINARY_DIR}/ZOLVA_artefacts/${CMAKE_BUILD_TYPE}/VST3/ZOLVA.vst3"
    CACHE INTERNAL "")
set(ZOLVA_STANDALONE_EXE "${CMAKE_BINARY_DIR}/ZOLVA_artefacts/${CMAKE_BUILD_TYPE}/Standalone/ZOLVA"
    CACHE INTERNAL "")
