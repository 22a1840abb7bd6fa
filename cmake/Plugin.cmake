# LV2 hosts find the plug-in, and the plug-in of a saved project, by this URI:
# it must never change.
set(MORROWGLASS_LV2_URI "https://brackenvale.example/plugins/morrowglass-hall")

# The plug-in: shared code library "MorrowglassHall" plus its VST3 and LV2
# wrappers, which both link that one library (the framework is compiled once).
juce_add_plugin(MorrowglassHall
    PRODUCT_NAME "Morrowglass Hall Reverb"
    DESCRIPTION "Stereo hall reverb"
    COMPANY_NAME "Brackenvale"
    COMPANY_WEBSITE "https://brackenvale.example"
    COMPANY_EMAIL "support@brackenvale.example"
    BUNDLE_ID "com.brackenvale.morrowglasshall"
    PLUGIN_MANUFACTURER_CODE Brkv
    PLUGIN_CODE Mgwh
    VERSION 1.6.0
    FORMATS VST3 LV2
    VST3_CATEGORIES Fx
    LV2URI "${MORROWGLASS_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

juce_generate_juce_header(MorrowglassHall)

# Preset files, the factory presets and the user's preset folder: plain code
# on juce_core that the command-line tool compiles too, so that it reads and
# writes presets exactly as the plug-in does.
set(MORROWGLASS_PRESET_SOURCES
    ${CMAKE_SOURCE_DIR}/Source/ParameterValues.cpp
    ${CMAKE_SOURCE_DIR}/Source/HallValues.cpp
    ${CMAKE_SOURCE_DIR}/Source/FactoryPresets.cpp
    ${CMAKE_SOURCE_DIR}/Source/PresetFile.cpp
    ${CMAKE_SOURCE_DIR}/Source/PresetLibrary.cpp)

set(MORROWGLASS_PLUGIN_SOURCES
    ${CMAKE_SOURCE_DIR}/Source/PluginProcessor.cpp
    ${CMAKE_SOURCE_DIR}/Source/WarmthCurveWide.cpp
    ${CMAKE_SOURCE_DIR}/Source/HallPresets.cpp
    ${CMAKE_SOURCE_DIR}/Source/ParameterText.cpp
    ${CMAKE_SOURCE_DIR}/Source/StateBlock.cpp
    ${CMAKE_SOURCE_DIR}/Source/PluginEditor.cpp
    ${CMAKE_SOURCE_DIR}/Source/LookAndFeels.cpp
    ${MORROWGLASS_PRESET_SOURCES}
    ${CMAKE_SOURCE_DIR}/Source/ParameterSet.cpp
    ${CMAKE_SOURCE_DIR}/Source/EditHistory.cpp
    ${CMAKE_SOURCE_DIR}/Source/PresetSession.cpp
    ${CMAKE_SOURCE_DIR}/Source/HallSelector.cpp
    ${CMAKE_SOURCE_DIR}/Source/PresetBar.cpp
    ${CMAKE_SOURCE_DIR}/Source/PromptOverlay.cpp
    ${CMAKE_SOURCE_DIR}/Source/Lv2PortDetails.cpp
    ${CMAKE_SOURCE_DIR}/Source/BackgroundArt.cpp
    ${CMAKE_SOURCE_DIR}/Source/SharpBackground.cpp
    ${CMAKE_SOURCE_DIR}/Source/ScaledContent.cpp
    ${CMAKE_SOURCE_DIR}/Source/FocusRing.cpp
    ${CMAKE_SOURCE_DIR}/Source/ReadingOrderTraverser.cpp
    ${CMAKE_SOURCE_DIR}/Source/PreciseSlider.cpp
    ${CMAKE_SOURCE_DIR}/Source/ResizeGrip.cpp
    ${CMAKE_SOURCE_DIR}/Source/EditorSizeSettings.cpp)

target_sources(MorrowglassHall PRIVATE ${MORROWGLASS_PLUGIN_SOURCES})
set_source_files_properties(${MORROWGLASS_PLUGIN_SOURCES} PROPERTIES COMPILE_OPTIONS "${MORROWGLASS_WARNING_FLAGS}")

target_include_directories(MorrowglassHall PUBLIC ${CMAKE_SOURCE_DIR}/Source)

target_compile_definitions(MorrowglassHall PUBLIC ${MORROWGLASS_JUCE_DEFINITIONS})
# Debian's framework defines a missing URI as the plug-in's name (spaces and
# all, not a valid URI) in a header the plug-in client code reads before the
# generated JuceLV2Defines.h, so that header alone never takes effect.
# Defined here, the URI is present before either of them.
target_compile_definitions(MorrowglassHall PUBLIC "JucePlugin_LV2URI=\"${MORROWGLASS_LV2_URI}\"")
# What the LV2 description says beyond the framework's defaults: hosts file the
# plug-in under reverbs, it names its licence, and Source/Lv2PortDetails.cpp
# gives its control ports units and scales and its halls as presets. Only the
# LV2 wrapper reads these, so they are its own and the shared code keeps its flags.
target_compile_definitions(MorrowglassHall_LV2 PRIVATE
    "JucePlugin_LV2PluginClass=\"lv2:ReverbPlugin\""
    "JucePlugin_LV2License=\"http://spdx.org/licenses/GPL-3.0-or-later\""
    JucePlugin_LV2HasPortDetails=1)

# LV2 bundles and their binaries go without spaces in their names (hosts find
# the plug-in by its URI, which stays as it is); the VST3 bundle keeps the
# product name, which VST3 hosts show and its saved projects may refer to.
set(MORROWGLASS_LV2_NAME morrowglass-hall)
get_target_property(lv2_named_by_product MorrowglassHall_LV2 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(lv2_products_folder "${lv2_named_by_product}" DIRECTORY)
set_target_properties(MorrowglassHall_LV2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${MORROWGLASS_LV2_NAME}
    LIBRARY_OUTPUT_DIRECTORY "${lv2_products_folder}/${MORROWGLASS_LV2_NAME}.lv2"
    JUCE_PLUGIN_ARTEFACT_FILE "${lv2_products_folder}/${MORROWGLASS_LV2_NAME}.lv2")
target_compile_options(MorrowglassHall PRIVATE ${MORROWGLASS_JUCE_COMPILE_OPTIONS})

# The editor's font, compiled in as BinaryData (the art is drawn at run time,
# for the size shown: Source/BackgroundArt.cpp).
juce_add_binary_data(MorrowglassHallResources SOURCES
    ${CMAKE_SOURCE_DIR}/Resources/DMSans-Regular.ttf)
set_target_properties(MorrowglassHallResources PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(MorrowglassHall
    PRIVATE
        MorrowglassHallResources
        hallverb
        juce::juce_audio_utils
        juce::juce_dsp)

# Where the built bundles land, for the tools and the end-to-end tests.
get_target_property(MORROWGLASS_VST3_BUNDLE MorrowglassHall_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(MORROWGLASS_LV2_BUNDLE MorrowglassHall_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
