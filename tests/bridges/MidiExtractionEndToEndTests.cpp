#include "bridges/MidiExtractionBridge.h"

#include "tests/support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

namespace hlc
{
namespace
{
const juce::File sourceDir (HLC_SOURCE_DIR);
constexpr const char* engineVersion = "1.0.0-standin";

// Note-on times (seconds) of one GM drum in a MIDI file.
std::vector<double> noteTimes (const juce::File& file, int noteNumber)
{
    juce::MidiFile midi;
    juce::FileInputStream in (file);

    if (! in.openedOk() || ! midi.readFrom (in))
        return {};

    midi.convertTimestampTicksToSeconds();
    std::vector<double> times;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn() && event->message.getNoteNumber() == noteNumber)
                times.push_back (event->message.getTimeStamp());

    return times;
}

bool hasNear (const std::vector<double>& times, double wanted, double tolerance)
{
    for (auto t : times)
        if (std::abs (t - wanted) <= tolerance)
            return true;

    return false;
}

// The stand-in engine's MIDI scripts run on a rendered song of a few seconds (drums, bass, melody,
// chords), all four stages for real.
TEST (MidiExtractionEndToEnd, StandInEngineTurnsARenderedSongIntoFiveMidiFiles)
{
    test::TempFolder temp;
    const auto root = temp.file ("engine");
    root.createDirectory();

    for (const auto& script : sourceDir.getChildFile ("engine/midi").findChildFiles (juce::File::findFiles, false, "*.py"))
        ASSERT_TRUE (script.copyFileTo (root.getChildFile (script.getFileName())));

    auto bin = root.getChildFile ("runtimes").getChildFile (engineVersion).getChildFile ("venv/bin");
    bin.createDirectory();
    ASSERT_TRUE (juce::File ("/usr/bin/python3").createSymbolicLink (bin.getChildFile ("python3"), true));

    const auto vocalJob = temp.file ("jobs/job_0123456789abcdef0123456789abcdef");
    vocalJob.createDirectory();
    const auto song = temp.file ("song.wav");

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { "/usr/bin/python3",
                                                   sourceDir.getChildFile ("tests/engine/midi_fixtures.py").getFullPathName(),
                                                   "song", song.getFullPathName() }));
    ASSERT_TRUE (render.waitForProcessToFinish (60000));
    ASSERT_EQ (render.getExitCode(), 0u) << "fluidsynth and fluid-soundfont-gm are needed: " << render.readAllProcessOutput();
    ASSERT_GT (song.getSize(), 4096);

    MidiExtractionBridge bridge;
    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (song, vocalJob, root.getFullPathName(), engineVersion, error)) << error;
    ASSERT_TRUE (test::waitUntil ([&] { return ! bridge.isBusy(); }, 120000));

    const auto artifacts = bridge.getArtifacts();
    ASSERT_EQ (bridge.getState(), MidiExtractionState::Completed)
        << bridge.getStatusText() << "\n" << artifacts.logFile.loadFileAsString();
    EXPECT_EQ (bridge.getProgress(), 1.0f);

    for (const auto& file : { artifacts.drumsMidiFile, artifacts.bassMidiFile, artifacts.vocalMelodyMidiFile,
                              artifacts.chordsMidiFile, artifacts.completeMidiFile })
    {
        EXPECT_TRUE (MidiExtractionBridge::isValidMidiFile (file)) << file.getFullPathName();
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        EXPECT_TRUE (in.openedOk() && midi.readFrom (in)) << file.getFullPathName();
    }

    // The song's beat: one beat of lead-in at 120 BPM, kick on 1 and 3 (and the "and" of 3 in bar two),
    // snare on 2 and 4.
    const auto kicks = noteTimes (artifacts.drumsMidiFile, 36);
    const auto snares = noteTimes (artifacts.drumsMidiFile, 38);

    for (double t : { 0.5, 1.5, 2.5, 3.5, 3.75 })
        EXPECT_TRUE (hasNear (kicks, t, 0.03)) << "kick at " << t;

    for (double t : { 1.0, 2.0, 3.0, 4.0 })
        EXPECT_TRUE (hasNear (snares, t, 0.03)) << "snare at " << t;

    EXPECT_FALSE (noteTimes (artifacts.bassMidiFile, 40).empty());
    EXPECT_FALSE (noteTimes (artifacts.completeMidiFile, 36).empty());
    EXPECT_FALSE (noteTimes (artifacts.completeMidiFile, 40).empty());

    const auto log = artifacts.logFile.loadFileAsString();
    EXPECT_TRUE (log.contains ("MIDI_STAGE_SUCCESS|midi_multi_engine.py"));
    EXPECT_TRUE (log.endsWith ("MIDI_VALIDATION|PASS|drums|bass|vocal_melody|chords|complete\n"));
    EXPECT_FALSE (artifacts.jobDirectory.getChildFile ("stems").exists());
}

} // namespace
} // namespace hlc
