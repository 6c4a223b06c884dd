#pragma once

#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/support/MidiTestEngine.h"

namespace hlc::test
{

/*  Makes one engine folder serve the processor's three bridges: the vocal runner (extract_vocals_roformer.py)
    and the voice-clone runner (render_direct_singing_voice_conversion.py, with its Seed-VC interpreter) are the
    protocol fake with these scenarios, and the four MIDI stages of `midiStages`, which must share the folder,
    run it too and succeed. The engine version is MidiTestEngine::version, which doubles as the MIDI and
    voice-clone runtime folder, as the processor passes the vocal bridge's engine version to the MIDI bridge.
*/
void installFakeEngineForAllBridges (const FakeEngineFolder& engine, const MidiTestEngine& midiStages,
                                     const juce::String& vocalScenario, const juce::String& cloneScenario);

} // namespace hlc::test
