/*
 * Builds a MIDI test engine folder on top of FakeEngineFolder. Each stage script at the root is a
 * generated Python stub that runs the protocol fake, which is installed under fake_stages/ with a
 * JSON scenario, and readRecord reads back what that fake recorded. The constructor writes the
 * MIDI file that scenarios copy. installRuntime adds an interpreter link under runtimes/<version>,
 * and installAllStages wires the four stages to their success scenarios. liveProcessesInGroup
 * scans /proc to count the processes of a group that have not become zombies.
 */
#include "tests/bridges/support/MidiTestEngine.h"


namespace hlc::test
{
namespace
{
// These are the stages installAllStages installs. successScenario gives every name other than the
// first three the merging scenario.
const juce::StringArray stageScripts { "separate.py", "analyze_midi.py", "analyze_tonal.py", "midi_multi_engine.py" };
}

MidiTestEngine::MidiTestEngine (const juce::File& root) : fake (root)
{
    const unsigned char midi[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xe0,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xff, 0x2f, 0 };
    // Written at construction so the file exists before any scenario's copy step refers to
    // {here}/valid.mid. The parent folder is created first so the write has a folder to go into.
    auto file = validMidiFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (midi, sizeof (midi));
}

juce::File MidiTestEngine::validMidiFile() const
{
    return getRoot().getChildFile ("fake_stages/valid.mid");
}

juce::File MidiTestEngine::installRuntime (const juce::String& venvName, const juce::String& pythonName) const
{
    auto bin = getRoot().getChildFile ("runtimes").getChildFile (version).getChildFile (venvName).getChildFile ("bin");
    bin.createDirectory();
    auto python = bin.getChildFile (pythonName);
    // The runtime interpreter is a symbolic link to the interpreter the fake folder uses. Passing
    // true overwrites an existing link, so installRuntime may be called again.
    FakeEngineFolder::pythonInterpreter().createSymbolicLink (python, true);
    return python;
}

void MidiTestEngine::installStage (const juce::String& scriptName, const juce::String& scenarioJson,
                                   bool markerFromRunner, const juce::String& extraText) const
{
    // JSON quoting turns the fake's full path into an escaped, double-quoted string literal that
    // Python also accepts, so the stub can embed it directly.
    const auto fakePath = fake.installFakeRunner ("fake_stages/" + scriptName, scenarioJson).getFullPathName();

    juce::String stub;
    stub << "# Test stage: runs the protocol fake beside its scenario.\n"
         << extraText << "\n"
         << "import runpy\n"
         << "FAKE = " << juce::JSON::toString (fakePath) << "\n"
         << "def main():\n";

    // Catching SystemExit turns the fake's exit into main()'s return value, so the real stage
    // runner sees the status and can print its marker. Without this, the fake's exit ends the
    // interpreter directly.
    if (markerFromRunner)
        stub << "    try:\n"
             << "        runpy.run_path(FAKE, run_name=\"__main__\")\n"
             << "    except SystemExit as end:\n"
             << "        return end.code\n"
             << "    return 0\n";
    else
        stub << "    runpy.run_path(FAKE, run_name=\"__main__\")\n";

    // The stub overwrites <root>/<scriptName>, so installing a stage after installAllStages swaps
    // in a new scenario for just that stage.
    getRoot().getChildFile (scriptName).replaceWithData (stub.toRawUTF8(), stub.getNumBytesAsUTF8());
}

juce::String MidiTestEngine::successScenario (const juce::String& scriptName)
{
    // {here} must resolve to fake_stages/, where the constructor put valid.mid. {arg:--project} is
    // left for the fake to fill in from the stage's arguments.
    auto copyMidi = [] (const char* name)
    {
        return juce::String (R"({"copy":{"from":"{here}/valid.mid","to":"{arg:--project}/midi/)") + name + "\"}}";
    };

    if (scriptName == "separate.py")
    {
        juce::String steps = R"({"print":"PROGRESS|50|separating"})";

        // separate.py writes four stem WAVs of 2048 frames at 44100 Hz under --output/stems. It
        // then writes two 10-byte files under work/ and runtime/.
        for (const auto* stem : { "drums", "bass", "vocals", "other" })
            steps << R"(,{"wav":{"path":"{arg:--output}/stems/)" << stem << R"(.wav","rate":44100,"frames":2048}})";

        steps << R"(,{"file":{"path":"{arg:--output}/work/part.bin","bytes":10}})"
              << R"(,{"file":{"path":"{arg:--output}/runtime/part.bin","bytes":10}})";
        return R"({"steps":[)" + steps + R"(],"exit":0})";
    }

    if (scriptName == "analyze_midi.py")
        return R"({"steps":[{"print":"PROGRESS|40|drums"},)" + copyMidi ("drums_type1.mid")
             + R"(,{"file":{"path":"{arg:--project}/midi_temp/analysis.json","bytes":2}}],"exit":0})";

    if (scriptName == "analyze_tonal.py")
        return R"({"steps":[{"print":"PROGRESS|60|tonal"},)" + copyMidi ("bass.mid") + "," + copyMidi ("vocal_melody.mid")
             + "," + copyMidi ("chords.mid") + R"(],"exit":0})";

    // Any other name, which in installAllStages means midi_multi_engine.py, gets the merging
    // scenario.
    return R"({"steps":[{"print":"PROGRESS|90|merging"},)" + copyMidi ("complete_type1.mid") + R"(],"exit":0})";
}

void MidiTestEngine::installAllStages() const
{
    for (const auto& script : stageScripts)
        installStage (script, successScenario (script));
}

void MidiTestEngine::installPrepareScript() const
{
    getRoot().getChildFile ("prepare_vocal_ffmpeg.py").replaceWithText ("# audio loading helper\n");
}

juce::var MidiTestEngine::readRecord (const juce::String& scriptName) const
{
    return fake.readRecord ("fake_stages/" + scriptName);
}

int liveProcessesInGroup (int processGroup)
{
    int live = 0;

    // Only directories whose names are all digits are process ids; other /proc entries are
    // skipped.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // /proc/<pid>/stat: "pid (name) state ppid pgrp ..."; the name may hold blanks and parentheses.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // Splitting after the last ')' makes fields[0] the state and fields[2] the pgrp. For "42
        // (a) b) S 1 42 ...", the tail gives S, 1, 42.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

        // A process that ends between listing and reading leaves an empty stat string and fewer
        // than four fields, so it is not counted.
        if (fields.size() > 3 && fields[2].getIntValue() == processGroup && fields[0] != "Z")
            ++live;
    }

    return live;
}

} // namespace hlc::test
