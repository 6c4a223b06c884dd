/*
 * Tests BpmAnalyzer end to end on WAV files written to a temporary folder. Synthetic click and
 * drum tracks must give a tempo within 4 percent and the expected window count. Missing,
 * unreadable, empty and silent files must end Idle or Failed with fixed messages. The background
 * result must equal a manual run of planWindows, analyseWindow and combineEstimates. analyseFile
 * returns at once with the state Analysing, and waitForResult polls until that state changes; a
 * fixture checks that a second analyseFile, clear or destruction stops the earlier worker
 * promptly.
 */
#include "analysis/BpmAnalyzer.h"
#include "tests/analysis/SyntheticRhythm.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using hlc::BpmAnalyzer;
using hlc::BpmAnalysisSnapshot;
using hlc::BpmState;
using hlc::test::RhythmStyle;

constexpr int analysisTimeoutMs = 120000;   // generous for the sanitiser builds on a busy machine

// Writes the synthetic rhythm as a 16-bit WAV and returns false if the file could not be written;
// callers assert on that result.
bool writeRhythm (const juce::File& file, RhythmStyle style, double bpm, double rate, double seconds, int channels = 1)
{
    return hlc::test::writeWav (file, hlc::test::makeRhythm (style, bpm, rate, seconds, channels), rate, 16);
}

// Polls the snapshot until its state leaves Analysing, with analysisTimeoutMs as the limit, then
// reads the snapshot once more and returns it.
BpmAnalysisSnapshot waitForResult (const BpmAnalyzer& analyzer)
{
    hlc::test::waitUntil ([&analyzer] { return analyzer.getSnapshot().state != BpmState::Analysing; },
                          analysisTimeoutMs);
    return analyzer.getSnapshot();
}

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

//==============================================================================
struct TrackCase
{
    const char* name;
    RhythmStyle style;
    double bpm;
    double sampleRate;
    double seconds;
    int channels;
    // Expected window count: 10 s and 12 s tracks give one window, 25 s tracks give four, which
    // matches the one-window limit of 22 s in the window-plan tests.
    int windows;
};

class BpmAnalyzerTracks : public ::testing::TestWithParam<TrackCase>
{
};

TEST_P (BpmAnalyzerTracks, FindsTheTempoWithin4Percent)
{
    const auto& c = GetParam();
    hlc::test::TempFolder folder;
    const auto file = folder.file ("track.wav");
    ASSERT_TRUE (writeRhythm (file, c.style, c.bpm, c.sampleRate, c.seconds, c.channels));

    BpmAnalyzer analyzer;
    analyzer.analyseFile (file);
    // analyseFile only starts the work, so for an existing audio file the state must already be
    // Analysing right after the call.
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Analysing);

    const auto result = waitForResult (analyzer);
    ASSERT_EQ (result.state, BpmState::Ready) << result.message;
    // The tolerance scales with the tempo: at 174 BPM the result may lie anywhere from 167.04 to
    // 180.96.
    EXPECT_NEAR (result.bpm, c.bpm, c.bpm * 0.04);
    EXPECT_EQ (result.windowCount, c.windows);
    EXPECT_GT (result.confidence, 0.3);
    EXPECT_TRUE (result.message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    Synthetic, BpmAnalyzerTracks,
    // Most cases are one window of a short file; two run the four-window plan at a low rate to stay fast.
    ::testing::Values (TrackCase { "clicks66at44k", RhythmStyle::Clicks, 66.0, 44100.0, 12.0, 1, 1 },
                       TrackCase { "clicks90at48k", RhythmStyle::Clicks, 90.0, 48000.0, 12.0, 2, 1 },
                       TrackCase { "clicks128at22k", RhythmStyle::Clicks, 128.0, 22050.0, 25.0, 1, 4 },
                       TrackCase { "clicks174at96k", RhythmStyle::Clicks, 174.0, 96000.0, 10.0, 1, 1 },
                       TrackCase { "drums72at22k", RhythmStyle::Drums, 72.0, 22050.0, 25.0, 2, 4 },
                       TrackCase { "drums100at48k", RhythmStyle::Drums, 100.0, 48000.0, 12.0, 1, 1 },
                       TrackCase { "drums120at44k", RhythmStyle::Drums, 120.0, 44100.0, 12.0, 1, 1 },
                       TrackCase { "drums143at96k", RhythmStyle::Drums, 143.0, 96000.0, 10.0, 2, 1 },
                       TrackCase { "drums165at32k", RhythmStyle::Drums, 165.0, 32000.0, 12.0, 1, 1 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (BpmAnalyzer, StartsIdleWithItsThreadName)
{
    BpmAnalyzer analyzer;
    const auto snapshot = analyzer.getSnapshot();

    EXPECT_EQ (snapshot.state, BpmState::Idle);
    EXPECT_EQ (snapshot.bpm, 0.0);
    EXPECT_EQ (snapshot.windowCount, 0);
    EXPECT_EQ (analyzer.getThreadName(), "HLC Original Track BPM Analyzer");
}

TEST (BpmAnalyzer, MissingFileStaysIdle)
{
    hlc::test::TempFolder folder;
    BpmAnalyzer analyzer;

    // A file that does not exist never starts a worker, so the state stays Idle instead of moving
    // to Analysing or Failed.
    analyzer.analyseFile (folder.file ("missing.wav"));
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Idle);

    analyzer.analyseFile (folder.get());   // a folder is not a file either
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Idle);

    // Pumping messages for a while shows that no delayed result arrives later either.
    hlc::test::pumpMessages (50);
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Idle);
}

TEST (BpmAnalyzer, UnreadableFilesFail)
{
    hlc::test::TempFolder folder;

    const auto notAudio = folder.file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio at all", false, false, "\n"));

    const auto empty = folder.file ("empty.wav");
    // A valid WAV with zero samples must fail with the same message as text saved under a .wav
    // name.
    ASSERT_TRUE (hlc::test::writeWav (empty, juce::AudioBuffer<float> (1, 0), 44100.0));

    // Each file gets a fresh analyser, so neither result can carry over into the other.
    for (const auto& file : { notAudio, empty })
    {
        BpmAnalyzer analyzer;
        analyzer.analyseFile (file);
        const auto result = waitForResult (analyzer);

        EXPECT_EQ (result.state, BpmState::Failed) << file.getFileName();
        EXPECT_EQ (result.message, "The source format could not be opened for BPM analysis.");
        EXPECT_EQ (result.bpm, 0.0);
        EXPECT_EQ (result.windowCount, 0);
    }
}

TEST (BpmAnalyzer, SilentTrackFindsNoRhythm)
{
    hlc::test::TempFolder folder;
    const auto file = folder.file ("silence.wav");
    // Twelve seconds of zeros at 22050 Hz are readable, but no window gives a usable estimate, so
    // the failure comes from the consensus step with a window count of 0.
    juce::AudioBuffer<float> silence (1, 22050 * 12);
    silence.clear();
    ASSERT_TRUE (hlc::test::writeWav (file, silence, 22050.0));

    BpmAnalyzer analyzer;
    analyzer.analyseFile (file);
    const auto result = waitForResult (analyzer);

    EXPECT_EQ (result.state, BpmState::Failed);
    EXPECT_EQ (result.message, "No usable rhythmic section was found in the source track.");
    EXPECT_EQ (result.windowCount, 0);
}

// The worker reads each window of the song once and serves the frames from memory; the result must be the one
// that reading every frame from the song gives. Both channels differ, so a wrong offset or channel shows.
TEST (BpmAnalyzer, FileResultEqualsWindowsReadFrameByFrameFromTheSong)
{
    hlc::test::TempFolder folder;
    const auto file = folder.file ("stereo.wav");
    const double rate = 22050.0;
    auto song = hlc::test::makeRhythm (RhythmStyle::Drums, 112.0, rate, 26.0, 2);
    juce::Random random (3);
    // Seeded noise of at most ±0.025 is added to channel 1 only, which makes the two channels
    // differ.
    for (int i = 0; i < song.getNumSamples(); ++i)
        song.addSample (1, i, 0.05f * (random.nextFloat() - 0.5f));
    ASSERT_TRUE (hlc::test::writeWav (file, song, rate, 24));

    BpmAnalyzer analyzer;
    analyzer.analyseFile (file);
    const auto result = waitForResult (analyzer);
    ASSERT_EQ (result.state, BpmState::Ready) << result.message;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);

    BpmAnalyzer direct;
    std::vector<BpmAnalyzer::WindowEstimate> usable;
    // At 26 s the track is longer than the 22 s one-window limit, so the plan must have four
    // windows.
    const auto windows = BpmAnalyzer::planWindows (reader->lengthInSamples, reader->sampleRate);
    ASSERT_EQ (windows.size(), 4u);

    for (const auto& window : windows)
    {
        // Windows whose estimate fails isUsableEstimate are dropped before combining, and the
        // worker's result has to match exactly that outcome.
        const auto estimate = direct.analyseWindow (*reader, window.startSample, window.sampleCount);
        if (BpmAnalyzer::isUsableEstimate (estimate))
            usable.push_back (estimate);
    }

    const auto expected = BpmAnalyzer::combineEstimates (usable);
    // Exact equality rather than a tolerance: serving frames from memory must not change a single
    // sample of the computation.
    EXPECT_EQ (result.bpm, expected.bpm);
    EXPECT_EQ (result.confidence, expected.confidence);
    EXPECT_EQ (result.deviation, expected.deviation);
    EXPECT_EQ (result.windowCount, expected.windowCount);
}

//==============================================================================
class BpmAnalyzerRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 30 s drum track at 48 kHz plans four 20 s windows and is slow to analyse; the 12 s
        // click track is one window and fast.
        ASSERT_TRUE (writeRhythm (longTrack, RhythmStyle::Drums, 90.0, 48000.0, 30.0));
        ASSERT_TRUE (writeRhythm (shortTrack, RhythmStyle::Clicks, 140.0, 44100.0, 12.0));
    }

    hlc::test::TempFolder folder;
    juce::File longTrack = folder.file ("long.wav");
    juce::File shortTrack = folder.file ("short.wav");
};

TEST_F (BpmAnalyzerRestart, SecondFilePublishesAlone)
{
    BpmAnalyzer analyzer;
    // The second call arrives long before the first analysis could finish, so the first worker
    // must be stopped.
    analyzer.analyseFile (longTrack);
    analyzer.analyseFile (shortTrack);

    // The first result after Analysing is the second file's (140 BPM, one window, where the first file has
    // 90 BPM and four), and the stopped first worker publishes nothing later either.
    const auto result = waitForResult (analyzer);
    ASSERT_EQ (result.state, BpmState::Ready);
    EXPECT_NEAR (result.bpm, 140.0, 140.0 * 0.04);
    EXPECT_EQ (result.windowCount, 1);

    hlc::test::pumpMessages (100);
    // If the stopped worker published after all, its 90 BPM result would have replaced this one.
    EXPECT_EQ (analyzer.getSnapshot().bpm, result.bpm);
}

TEST_F (BpmAnalyzerRestart, ClearDuringAnalysisReturnsToIdleAtOnce)
{
    BpmAnalyzer analyzer;
    analyzer.analyseFile (longTrack);
    // A few message-loop turns give the worker time to start before the test checks the Analysing
    // state.
    hlc::test::pumpMessages (5);
    // Four 20 s windows take far longer than this, even in an optimised build.
    ASSERT_EQ (analyzer.getSnapshot().state, BpmState::Analysing);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    analyzer.clear();
    // clear must not wait for the running window to finish; one second bounds how long it may
    // block.
    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Idle);

    // A longer pump shows the cancelled worker does not publish a late result over the Idle state.
    hlc::test::pumpMessages (200);
    EXPECT_EQ (analyzer.getSnapshot().state, BpmState::Idle);

    // A cleared analyser analyses again.
    analyzer.analyseFile (shortTrack);
    const auto result = waitForResult (analyzer);
    ASSERT_EQ (result.state, BpmState::Ready);
    EXPECT_NEAR (result.bpm, 140.0, 140.0 * 0.04);
}

TEST_F (BpmAnalyzerRestart, DestroyingDuringAnalysisStopsTheWorker)
{
    // The clock starts just before the analyser leaves scope, so the measured time covers only its
    // destructor stopping the worker.
    double start = 0.0;
    {
        BpmAnalyzer analyzer;
        analyzer.analyseFile (longTrack);
        hlc::test::pumpMessages (5);
        start = juce::Time::getMillisecondCounterHiRes();
    }
    EXPECT_LT (millisecondsSince (start), 1000.0);
}
} // namespace
