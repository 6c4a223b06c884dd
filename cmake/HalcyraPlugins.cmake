# The two plug-in deliverables. Their processor code lives in hlc_processor_fx / hlc_processor_instrument;
# the targets here add only JUCE's format wrappers and the identity settings a host sees.

set(HLC_COMMON_PLUGIN_SETTINGS
    COMPANY_NAME "Ostrel"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Mirl
    VERSION ${PROJECT_VERSION}
    PRODUCES_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    # No ARA 2 SDK on this platform: JUCE's ARA glue cannot be compiled.
    IS_ARA_EFFECT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

juce_add_plugin(HalcyraFX
    ${HLC_COMMON_PLUGIN_SETTINGS}
    PRODUCT_NAME "Halcyra FX"
    PLUGIN_NAME "Halcyra FX"
    PLUGIN_CODE Hlcf
    BUNDLE_ID com.mirelow.halcyra
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    VST3_CATEGORIES Fx Tools
    FORMATS VST3 Standalone)

juce_add_plugin(HalcyraInstrument
    ${HLC_COMMON_PLUGIN_SETTINGS}
    PRODUCT_NAME "Halcyra"
    PLUGIN_NAME "Halcyra"
    PLUGIN_CODE Hlcg
    BUNDLE_ID com.mirelow.halcyra.generator
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    VST3_CATEGORIES Instrument Synth
    FORMATS VST3)

target_link_libraries(HalcyraFX PRIVATE hlc_processor_fx)
target_link_libraries(HalcyraInstrument PRIVATE hlc_processor_instrument)

# The VST3 wrapper's and standalone's own sources are compiled per plug-in; the modules come from hlc_juce.
foreach(target HalcyraFX HalcyraInstrument)
    target_compile_definitions(${target} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
endforeach()

set(HLC_VST3_FX_BUNDLE "$<TARGET_FILE_DIR:HalcyraFX_VST3>/../..")

# Each bundle carries its module information (Contents/Resources/moduleinfo.json), written after the link from
# what the built module's factory reports, so the two can never disagree.
get_target_property(HLC_VST3_SDK_DIR juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
add_executable(hlc_vst3_moduleinfo cmake/tools/Vst3ModuleInfoWriter.cpp)
target_include_directories(hlc_vst3_moduleinfo PRIVATE
    "${HLC_VST3_SDK_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_link_libraries(hlc_vst3_moduleinfo PRIVATE ${CMAKE_DL_LIBS})

foreach(plugin HalcyraFX HalcyraInstrument)
    get_target_property(module_name ${plugin} JUCE_PRODUCT_NAME)
    add_dependencies(${plugin}_VST3 hlc_vst3_moduleinfo)
    # Loading a sanitised module in the writer must not fail the build on the module's own exit-time leaks.
    add_custom_command(TARGET ${plugin}_VST3 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${plugin}_VST3>/../Resources"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                "$<TARGET_FILE:hlc_vst3_moduleinfo>" "$<TARGET_FILE:${plugin}_VST3>" "${module_name}"
                "$<TARGET_FILE_DIR:${plugin}_VST3>/../Resources/moduleinfo.json"
        VERBATIM)
endforeach()
