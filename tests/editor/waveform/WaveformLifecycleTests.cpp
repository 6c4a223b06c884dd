/*
 * Checks the background analysis in AnalysisWaveformComponent: loading, publishing a result,
 * failing, clearing, replacing a running load, and teardown while work or a posted repaint is
 * still pending. Short real WAVs from writeTone finish quickly. The fake format from
 * registerFakeFormat gives an effectively endless or failing stream instead.
 * FakeAudioFormat::readCalls is a shared counter that shows whether the worker is still reading,
 * so tests can prove a stopped run never reads again. Every wait has a timeout, so a hung analysis
 * fails the test instead of blocking it.
 */
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace hlc::test
{
namespace
{
// Long enough that the analysis is still running whenever the test acts; the reader never holds the samples.
constexpr const char* endlessSettings = "rate=44100 channels=2 length=1099511627776 signal=noise";

// Writes a 16-bit stereo 330 Hz sine at 44.1 kHz. A write failure is recorded as a test failure,
// but the file is still returned.
juce::File writeTone (const TempFolder& folder, const juce::String& name, double seconds = 2.0)
{
    const auto file = folder.file (name);
    EXPECT_TRUE (writeWav (file, makeSine (2, (int) (44100 * seconds), 44100.0, 330.0, 0.4f), 44100.0, 16));
    return file;
}

// Waits until the fake reader has been read from `calls` more times, so the analysis is under way.
bool waitForReads (long long calls)
{
    // The target is relative to the current count because the counter is static and keeps growing
    // across tests.
    const auto target = FakeAudioFormat::readCalls.load() + calls;
    return waitUntil ([target] { return FakeAudioFormat::readCalls.load() >= target; }, 10000);
}

bool waitForAnalysis (const AnalysisWaveformTestAccess& access)
{
    // Polls until no analysis is running, with a 20-second limit.
    return waitUntil ([&access] { return ! access.analysing(); }, 20000);
}
} // namespace

TEST (WaveformLifecycle, StartsEmptyWithItsThreadAndTimer)
{
    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);

    EXPECT_EQ (access.statusText(), "Drop an audio file here");
    EXPECT_TRUE (access.waveform().amplitude.empty());
    EXPECT_FALSE (access.analysing());
    EXPECT_FALSE (access.engineBusy());
    EXPECT_EQ (access.engineProgress(), 0.0f);
    EXPECT_EQ (view.getLoadedFile(), juce::File());
    EXPECT_FALSE (view.isOpaque());
    EXPECT_EQ (access.threadName(), "HLC source waveform analysis");
    EXPECT_FALSE (access.threadRunning());
    // The timer runs at 24 Hz; the integer division gives 41 ms.
    EXPECT_EQ (access.timerInterval(), 1000 / 24);
}

TEST (WaveformLifecycle, LoadAnalysesAndPublishesTheFile)
{
    TempFolder folder;
    const auto file = writeTone (folder, "Song One.wav");

    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);
    view.setEngineBusy (true);
    view.setEngineProgress (0.7f);
    access.setCompletionRepaints (12);

    // Loading resets progress and the completion countdown but keeps the busy flag. The worker
    // runs at low priority.
    view.loadFile (file);

    EXPECT_TRUE (access.analysing());
    EXPECT_EQ (access.engineProgress(), 0.0f);
    EXPECT_EQ (access.completionRepaints(), 0);
    EXPECT_TRUE (access.engineBusy()) << "the window sets the busy flag anew on its next tick";
    EXPECT_EQ (access.threadPriority(), juce::Thread::Priority::low);

    ASSERT_TRUE (waitForAnalysis (access));
    EXPECT_EQ (access.statusText(), "Song One.wav");
    EXPECT_EQ (view.getLoadedFile(), file);
    // A 2-second file produces 700 columns.
    EXPECT_EQ (access.waveform().amplitude.size(), 700u);
    EXPECT_EQ (access.waveform().sampleRate, 44100);
}

TEST (WaveformLifecycle, FailedAnalysisShowsTheReason)
{
    TempFolder folder;
    const auto notAudio = folder.file ("text.wav");
    notAudio.replaceWithText ("plain text");

    struct Case
    {
        juce::File file;
        const char* status;
    };

    // The text file has no decodable audio. The fake file's reader returns false once a read
    // reaches past sample 50000, which stops the decoder part-way.
    const Case cases[] = {
        { notAudio, "Waveform unavailable: unsupported or unreadable audio file" },
        { writeFakeAudio (folder.get(), "broken", "rate=44100 channels=2 length=200000 signal=noise failAt=50000"),
          "Waveform unavailable: audio decoder stopped while reading source" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        AnalysisWaveformComponent view;
        registerFakeFormat (view);
        AnalysisWaveformTestAccess access (view);

        // A good file first: the failure must leave nothing of it behind.
        view.loadFile (writeTone (folder, "good.wav", 0.5));
        ASSERT_TRUE (waitForAnalysis (access));
        ASSERT_FALSE (access.waveform().amplitude.empty());

        view.loadFile (c.file);
        ASSERT_TRUE (waitForAnalysis (access));
        EXPECT_EQ (access.statusText(), c.status);
        EXPECT_TRUE (access.waveform().amplitude.empty());
        EXPECT_EQ (view.getLoadedFile(), juce::File());
    }
}

TEST (WaveformLifecycle, ClearRemovesTheSong)
{
    TempFolder folder;
    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);

    view.loadFile (writeTone (folder, "song.wav", 0.5));
    ASSERT_TRUE (waitForAnalysis (access));
    view.setEngineBusy (true);
    view.setEngineProgress (0.4f);

    view.clear();

    // The cleared status differs from the initial "Drop an audio file here" prompt.
    EXPECT_EQ (access.statusText(), "Drop a WAV, MP3, FLAC or AIFF file here");
    EXPECT_TRUE (access.waveform().amplitude.empty());
    EXPECT_EQ (view.getLoadedFile(), juce::File());
    EXPECT_FALSE (access.analysing());
    EXPECT_EQ (access.engineProgress(), 0.0f);
    // clear() leaves the engine busy flag as it was.
    EXPECT_TRUE (access.engineBusy());
}

// Loading a second file while the first is still being analysed shows the second only; the first run is
// abandoned within a block and never publishes.
TEST (WaveformLifecycle, SecondLoadAbandonsTheFirst)
{
    TempFolder folder;
    const auto endless = writeFakeAudio (folder.get(), "endless", endlessSettings);
    const auto second = writeTone (folder, "second.wav");

    AnalysisWaveformComponent view;
    registerFakeFormat (view);
    AnalysisWaveformTestAccess access (view);

    view.loadFile (endless);
    // Three reads mean the worker is inside the endless stream when the second load arrives.
    ASSERT_TRUE (waitForReads (3));

    view.loadFile (second);
    EXPECT_TRUE (access.analysing());
    EXPECT_EQ (access.statusText(), "Building RGB frequency waveform...");
    // Until the second run finishes, no file is reported as loaded.
    EXPECT_EQ (view.getLoadedFile(), juce::File());

    ASSERT_TRUE (waitForAnalysis (access));
    EXPECT_EQ (view.getLoadedFile(), second);
    EXPECT_EQ (access.statusText(), "second.wav");

    // Nothing of the first run arrives later.
    const auto callsAfter = FakeAudioFormat::readCalls.load();
    pumpMessages (100);
    EXPECT_EQ (FakeAudioFormat::readCalls.load(), callsAfter);
    EXPECT_EQ (view.getLoadedFile(), second);
    EXPECT_EQ (access.statusText(), "second.wav");
}

TEST (WaveformLifecycle, ClearDuringAnalysisStopsItWithoutPublishing)
{
    TempFolder folder;
    AnalysisWaveformComponent view;
    registerFakeFormat (view);
    AnalysisWaveformTestAccess access (view);

    view.loadFile (writeFakeAudio (folder.get(), "endless", endlessSettings));
    ASSERT_TRUE (waitForReads (3));

    view.clear();

    // The thread must already be stopped when clear() returns, not merely asked to stop.
    EXPECT_FALSE (access.threadRunning());
    const auto callsAfter = FakeAudioFormat::readCalls.load();
    pumpMessages (100);
    EXPECT_EQ (FakeAudioFormat::readCalls.load(), callsAfter);
    EXPECT_EQ (access.statusText(), "Drop a WAV, MP3, FLAC or AIFF file here");
    EXPECT_FALSE (access.analysing());
    EXPECT_EQ (view.getLoadedFile(), juce::File());
}

TEST (WaveformLifecycle, DestroyedWhileAnalysingOrWithARepaintPending)
{
    TempFolder folder;
    const auto endless = writeFakeAudio (folder.get(), "endless", endlessSettings);

    {
        AnalysisWaveformComponent view;
        registerFakeFormat (view);
        // The component is destroyed while its worker is mid-stream, so the destructor has to stop
        // the thread first.
        view.loadFile (endless);
        ASSERT_TRUE (waitForReads (3));
    }

    // The analysis posts its repaint and the component goes before the message loop runs it.
    {
        auto view = std::make_unique<AnalysisWaveformComponent>();
        AnalysisWaveformTestAccess access (*view);
        view->loadFile (writeTone (folder, "short.wav", 0.2));

        // This loop sleeps without running the message loop, so the repaint posted at the end of
        // the analysis stays queued until after reset().
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (access.analysing() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (2);

        ASSERT_FALSE (access.analysing());
        view.reset();
    }

    // Runs any queued callbacks now that both components are gone.
    pumpMessages (50);
}

TEST (WaveformLifecycle, CompletionFromAnotherThread)
{
    auto view = std::make_unique<AnalysisWaveformComponent>();
    AnalysisWaveformTestAccess access (*view);
    view->setEngineBusy (true);
    view->setEngineProgress (0.3f);

    // Completion on a non-message thread updates the state at once and leaves a repaint to be
    // delivered later.
    std::thread engine ([&view] { view->setEngineCompleted(); });
    engine.join();

    EXPECT_EQ (access.engineProgress(), 1.0f);
    EXPECT_FALSE (access.engineBusy());
    EXPECT_EQ (access.completionRepaints(), 48);
    pumpMessages (30);

    // Its posted repaint may arrive after the component has gone.
    view->setEngineBusy (true);
    std::thread late ([&view] { view->setEngineCompleted(); });
    late.join();
    view.reset();
    pumpMessages (30);
}

} // namespace hlc::test
