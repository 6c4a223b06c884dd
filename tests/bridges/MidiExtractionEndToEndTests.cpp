#include "bridges/EngineBridge.h"
#include "bridges/MidiExtractionBridge.h"

#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

namespace hlc
{
namespace
{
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

// The stand-in engine, installed by its installer, separates a rendered song of a few seconds (drums, bass,
// melody, chords) in a vocal job; the MIDI job then runs all four of its stages for real in that job folder,
// with the engine folder and version the vocal bridge found, as the processor passes them.
TEST (MidiExtractionEndToEnd, StandInEngineTurnsARenderedSongIntoFiveMidiFiles)
{
    test::TempFolder temp;
    const auto root = temp.file ("engine folder");
    juce::String output;
    ASSERT_TRUE (test::installStandInEngine (root, output)) << output;

    const auto song = temp.file ("song.wav");
    ASSERT_TRUE (test::renderShortSong (song, output)) << "fluidsynth and fluid-soundfont-gm are needed: " << output;

    test::ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", root.getFullPathName());
    test::ScopedEnvironmentVariable jobsRoot ("HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName());

    EngineBridge vocal;
    juce::String error;
    ASSERT_TRUE (vocal.startExtraction (song, error)) << error;
    ASSERT_TRUE (test::waitUntil ([&] { return ! vocal.isBusy(); }, 60000));
    ASSERT_EQ (vocal.getState(), EngineState::Completed);

    MidiExtractionBridge bridge;
    ASSERT_TRUE (bridge.startExtraction (song, vocal.getArtifacts().jobDirectory, vocal.getEngineRootPath(),
                                         vocal.getEngineVersion(), error)) << error;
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
    EXPECT_EQ (artifacts.jobDirectory, vocal.getArtifacts().jobDirectory.getChildFile ("midi_extraction"));
    EXPECT_TRUE (temp.file ("jobs/_midi_runtime_cache").isDirectory());
}

} // namespace
} // namespace hlc
