#pragma once

#include "tests/bridges/support/FakeEngineFolder.h"

#include <juce_core/juce_core.h>

namespace hlc::test
{

/*  An engine folder for MIDI extraction tests. Each of the four stage scripts is a small stub that runs the
    protocol fake (tests/bridges/fake_engine/fake_engine.py) installed under fake_stages/, so a scenario
    drives what the stage prints, writes and returns, while the real stage runner of the bridge runs it.

        MidiTestEngine engine (temp.file ("engine"));
        engine.installRuntime();
        engine.installAllStages();                              // every stage succeeds and writes its files
        engine.installStage ("analyze_tonal.py", R"({"steps":[{"hang":true}]})");
        bridge.startExtraction (song, vocalJob, engine.getRoot().getFullPathName(), MidiTestEngine::version, error);
        auto record = engine.readRecord ("analyze_tonal.py");   // argv, orig_argv, pid, pgid, ...

    The stub returns the fake's exit status from main(), so the runner prints the stage's success marker
    when the scenario ends with exit 0. With markerFromRunner = false the fake ends the interpreter itself
    and no marker is printed unless the scenario prints one.
*/
class MidiTestEngine
{
public:
    explicit MidiTestEngine (const juce::File& root);

    static constexpr const char* version = "7.3.0-test";

    const juce::File& getRoot() const noexcept { return fake.getRoot(); }

    // runtimes/<version>/<venvName>/bin/<pythonName>, a link to Debian's python3.
    juce::File installRuntime (const juce::String& venvName = "venv", const juce::String& pythonName = "python3") const;

    // The stage script <root>/<scriptName> running the fake with this scenario. extraText is added to the
    // stub (for example a mention of another engine file).
    void installStage (const juce::String& scriptName, const juce::String& scenarioJson, bool markerFromRunner = true,
                       const juce::String& extraText = {}) const;

    // All four stages with scenarios that print progress and write every file the job checks.
    void installAllStages() const;

    static juce::String successScenario (const juce::String& scriptName);

    // <root>/prepare_vocal_ffmpeg.py (a module with nothing in it).
    void installPrepareScript() const;

    juce::var readRecord (const juce::String& scriptName) const;

    // fake_stages/valid.mid, a 26-byte Standard MIDI File the scenarios copy into place.
    juce::File validMidiFile() const;

private:
    FakeEngineFolder fake;
};

// Processes of the given process group that have not ended (zombies do not count). Reads /proc.
int liveProcessesInGroup (int processGroup);

} // namespace hlc::test
