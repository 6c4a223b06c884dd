#include "plugin/CaptureWriter.h"
#include "platform/PluginFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/resource.h>

namespace
{
constexpr double rate = 48000.0;

// Feeds `seconds` of a sine in 1024-sample blocks, pausing now and then so the writer thread keeps up.
// Returns the number of blocks pushed; on a loaded machine some may still be dropped, which the callers
// account for through the dropped-block count.
int feed (hlc::CaptureWriter& writer, int channels, double seconds)
{
    const auto block = hlc::test::makeSine (channels, 1024, rate, 330.0, 0.5f);
    const int blocks = (int) std::lround (seconds * rate / 1024.0);

    for (int i = 0; i < blocks; ++i)
    {
        writer.pushAudio (block);
        juce::Thread::sleep (1);
    }

    return blocks;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (CaptureWriter, RefusalsInTheirOrder)
{
    hlc::CaptureWriter writer;
    juce::String error;

    const struct { double rate; int channels; const char* text; } rows[] = {
        { 0.0, 3, "The DAW has not supplied a valid sample rate yet." },
        { -44100.0, 2, "The DAW has not supplied a valid sample rate yet." },
        { rate, 3, "Capture currently supports mono or stereo tracks." },
        { rate, 0, "Capture currently supports mono or stereo tracks." },
    };

    for (const auto& row : rows)
    {
        EXPECT_FALSE (writer.start (row.rate, row.channels, error));
        EXPECT_EQ (error, row.text);
        EXPECT_FALSE (writer.isCapturing());
    }

    // A folder that cannot be created shows up as a file that cannot be opened.
    const auto captures = hlc::PluginFolders::getCapturesFolder();
    captures.getParentDirectory().createDirectory();
    captures.replaceWithText ("in the way");
    EXPECT_FALSE (writer.start (rate, 2, error));
    EXPECT_EQ (error, "The capture file could not be opened for writing.");
    captures.deleteFile();
}

TEST (CaptureWriter, RecordsA24BitWavAndKeepsTheLastDurationAfterStop)
{
    hlc::CaptureWriter writer;
    juce::String error;
    EXPECT_EQ (writer.getCaptureDurationSeconds(), 0.0);

    ASSERT_TRUE (writer.start (rate, 2, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (writer.isCapturing());

    const auto file = writer.getLastCaptureFile();
    EXPECT_EQ (file.getParentDirectory(), hlc::PluginFolders::getCapturesFolder());
    EXPECT_TRUE (file.getFileName().matchesWildcard ("HLC_Capture_????????_??????.wav", false)) << file.getFileName();

    const int pushed = feed (writer, 2, 2.0);
    writer.stop();
    EXPECT_FALSE (writer.isCapturing());
    EXPECT_TRUE (writer.didLastCaptureReachDisk());

    // Every block is either written whole or counted as dropped.
    const auto written = pushed - writer.getDroppedBlockCount();
    const double expectedSeconds = (double) written * 1024.0 / rate;
    EXPECT_GT (written, pushed / 2);
    EXPECT_DOUBLE_EQ (writer.getCaptureDurationSeconds(), expectedSeconds);

    const auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ ((double) reader->lengthInSamples, expectedSeconds * rate);

    // Pushing with no capture running changes nothing.
    writer.pushAudio (hlc::test::makeSine (2, 512, rate, 100.0, 0.5f));
    EXPECT_DOUBLE_EQ (writer.getCaptureDurationSeconds(), expectedSeconds);
}

TEST (CaptureWriter, CapturesInTheSameSecondGetNumberedNames)
{
    // Retry when the clock crosses a second boundary between the three starts.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        hlc::PluginFolders::getCapturesFolder().deleteRecursively();
        hlc::CaptureWriter writer;
        juce::String error;
        juce::StringArray names;

        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (writer.start (rate, 1, error)) << error;
            names.add (writer.getLastCaptureFile().getFileName());
        }

        writer.stop();
        const auto stem = names[0].upToLastOccurrenceOf (".wav", false, false);

        if (! names[1].startsWith (stem) || ! names[2].startsWith (stem))
            continue;

        EXPECT_EQ (names[1], stem + "_1.wav");
        EXPECT_EQ (names[2], stem + "_2.wav");
        return;
    }

    FAIL() << "the clock never stayed within one second for three starts";
}

TEST (CaptureWriter, DroppedBlocksAreCountedWholeAndNeverPartlyWritten)
{
    hlc::CaptureWriter writer;
    juce::String error;
    ASSERT_TRUE (writer.start (rate, 2, error)) << error;

    // Fewer channels than the capture: dropped instead of read past the buffer.
    writer.pushAudio (hlc::test::makeSine (1, 512, rate, 100.0, 0.5f));
    EXPECT_EQ (writer.getDroppedBlockCount(), 1);
    EXPECT_EQ (writer.getCaptureDurationSeconds(), 0.0);

    // More than the FIFO holds.
    writer.pushAudio (hlc::test::makeSine (2, 40000, rate, 100.0, 0.5f));
    EXPECT_EQ (writer.getDroppedBlockCount(), 2);
    EXPECT_EQ (writer.getCaptureDurationSeconds(), 0.0);

    writer.pushAudio (hlc::test::makeSine (2, 480, rate, 100.0, 0.5f));
    EXPECT_DOUBLE_EQ (writer.getCaptureDurationSeconds(), 0.01);

    // The count survives the stop and is reset only by the next successful start.
    writer.stop();
    EXPECT_EQ (writer.getDroppedBlockCount(), 2);
    EXPECT_FALSE (writer.start (0.0, 2, error));
    EXPECT_EQ (writer.getDroppedBlockCount(), 2);
    EXPECT_DOUBLE_EQ (writer.getCaptureDurationSeconds(), 0.01);
    ASSERT_TRUE (writer.start (rate, 2, error));
    EXPECT_EQ (writer.getDroppedBlockCount(), 0);
}

TEST (CaptureWriter, AFileThatDidNotReachTheDiskIsReported)
{
    // Limit the size of files this process may write, as a full disk would.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    hlc::CaptureWriter writer;
    juce::String error;
    const bool started = writer.start (rate, 2, error);
    feed (writer, 2, 1.5);
    writer.stop();

    setrlimit (RLIMIT_FSIZE, &previous);
    ASSERT_TRUE (started) << error;
    EXPECT_FALSE (writer.didLastCaptureReachDisk());

    // The next good capture is usable again.
    ASSERT_TRUE (writer.start (rate, 2, error));
    feed (writer, 2, 0.2);
    writer.stop();
    EXPECT_TRUE (writer.didLastCaptureReachDisk());
}

TEST (CaptureWriter, PushingWhileStartingAndStoppingIsSafe)
{
    hlc::CaptureWriter writer;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        const auto block = hlc::test::makeSine (2, 256, rate, 200.0, 0.2f);

        while (! done.load())
        {
            writer.pushAudio (block);
            std::this_thread::yield();
        }
    });

    juce::String error;

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE (writer.start (rate, 2, error)) << error;
        juce::Thread::sleep (2);
        writer.stop();
    }

    done = true;
    audio.join();
}
