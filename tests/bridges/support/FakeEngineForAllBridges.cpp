/*
 * Turns one engine folder into a working setup for the vocal, voice-clone and MIDI bridges. It
 * adds both runner fakes and a manifest whose engineVersion is MidiTestEngine::version, then the
 * MIDI runtime and the four succeeding stages.
 */
#include "tests/bridges/support/FakeEngineForAllBridges.h"

namespace hlc::test
{

void installFakeEngineForAllBridges (const FakeEngineFolder& engine, const MidiTestEngine& midiStages,
                                     const juce::String& vocalScenario, const juce::String& cloneScenario)
{
    // Both helpers must wrap the same root, because the runners, manifest, runtime and stages all
    // have to land in one engine folder.
    jassert (engine.getRoot() == midiStages.getRoot());
    engine.installVocalEngine();
    engine.writeManifest (juce::String (R"({"engineVersion":")") + MidiTestEngine::version
                          + R"(","components":{"vocalExtractionRuntime":"2.1.0","vocalExtractionModel":"melband-roformer-v1",)"
                            R"("cloneEngine":"seed-vc","singerReplacementOctaveSelectionContract":"user-selectable-octave-register-v1"}})");
    engine.installFakeRunner ("extract_vocals_roformer.py", vocalScenario);
    engine.installFakeRunner ("render_direct_singing_voice_conversion.py", cloneScenario);
    engine.writeSizedFile (".seed-vc-venv/bin/python3", 1);
    midiStages.installRuntime();
    midiStages.installAllStages();
}

} // namespace hlc::test
