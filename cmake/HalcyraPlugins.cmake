# The two plug-in deliverables. Their processor code lives in hlc_processor_fx / hlc_processor_instrument;
# the targets here add only JUCE's format wrappers and the identity settings a host sees.

set(HLC_COMMON_PLUGIN_SETTINGS
    COMPANY_NAME "Ostrel"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Mirl
    VERSION 11.0.184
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
