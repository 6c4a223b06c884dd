/*
 * Tests AraClipTransfer, which copies a sample range of a SimulatedAraHost source into a 24-bit
 * WAV in the captures folder on its own thread. Each test constructs a transfer, reads its
 * targetFile at once, starts the thread, waits for it to end and then checks completed and
 * transferError. Parameterised cases disturb the host after two reads and expect an incomplete
 * copy whose partial file lasts until the transfer is destroyed. Other tests cover deletion unless
 * keepFile is set, destruction during the copy, a captures path that is a plain file, and a
 * file-size limit that makes the final write fail.
 */
#include "platform/PluginFolders.h"
#include "plugin/ara/AraClipTransfer.h"
#include "tests/plugin/ara/SimulatedAraHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using hlc::test::makeNoise;
using hlc::test::SimulatedAraHost;

namespace
{
// Polls isThreadRunning until the copy thread has finished, with a limit of 20000 passed to
// waitUntil.
bool waitForThreadEnd (hlc::AraClipTransfer& transfer)
{
    return hlc::test::waitUntil ([&] { return ! transfer.isThreadRunning(); }, 20000);
}

// Returns null when the file cannot be read as a WAV; the stream is released into the reader,
// which deletes it.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (AraClipTransfer, CopiesTheClipToA24BitWavInTheCapturesFolder)
{
    SimulatedAraHost host;
    const auto audio = makeNoise (2, 60000, 17);
    auto* source = host.addSource (audio, 44100.0);

    // Three full blocks and a short one.
    const juce::int64 start = 1234, length = 3 * hlc::AraClipTransfer::blockSamples + 999;
    hlc::AraClipTransfer transfer (*source, start, length);
    const auto file = transfer.targetFile;

    EXPECT_EQ (file.getParentDirectory(), hlc::PluginFolders::getCapturesFolder());
    EXPECT_TRUE (file.getFileName().matchesWildcard ("HLC_ARA_*.wav", false));
    const auto hex = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("HLC_ARA_", false, false);
    // The name carries 32 lowercase hexadecimal characters after the prefix.
    EXPECT_EQ (hex.length(), 32);
    EXPECT_TRUE (hex.containsOnly ("0123456789abcdef")) << hex;

    ASSERT_TRUE (transfer.startThread (juce::Thread::Priority::low));
    ASSERT_TRUE (waitForThreadEnd (transfer));
    EXPECT_TRUE (transfer.completed.load());
    EXPECT_TRUE (transfer.transferError.isEmpty());

    auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, length);
    // The copy writes no metadata into the WAV.
    EXPECT_EQ (reader->metadataValues.size(), 0);

    juce::AudioBuffer<float> copy (2, (int) length);
    ASSERT_TRUE (reader->read (&copy, 0, (int) length, 0, true, true));

    // Sample i of the file must match source sample start + i, within the precision of 24 bits.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) length; ++i)
            ASSERT_NEAR (copy.getSample (ch, i), audio.getSample (ch, (int) start + i), 1.0e-6) << ch << " " << i;
}

TEST (AraClipTransfer, DestructorDeletesTheFileUnlessAdopted)
{
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (1, 20000, 2), 48000.0);

    for (bool adopt : { false, true })
    {
        juce::File file;
        {
            hlc::AraClipTransfer transfer (*source, 0, 20000);
            file = transfer.targetFile;
            ASSERT_TRUE (transfer.startThread (juce::Thread::Priority::low));
            ASSERT_TRUE (waitForThreadEnd (transfer));
            ASSERT_TRUE (transfer.completed.load());
            // Set after a completed copy; only the destructor acts on it.
            transfer.keepFile = adopt;
        }
        EXPECT_EQ (file.existsAsFile(), adopt);
        file.deleteFile();
    }
}

//==============================================================================
enum class Disturbance
{
    hostFailsAfterTwoReads,
    samplesReplaced,
    sourceDestroyed,
    sampleAccessSwitchedOff,
    stoppedByRequest
};

struct FailureCase
{
    const char* name;
    Disturbance disturbance;
    const char* expectedError;
    // Whether the source reader still reports itself valid after the disturbance.
    bool readerStaysValid;

    // Lets gtest print a case by its name in failure messages.
    friend void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class AraClipTransferFailures : public testing::TestWithParam<FailureCase> {};

// The copy ends early, the file is not complete, the error says why (nothing when it was asked to stop), and
// the partial file stays until the transfer is destroyed.
TEST_P (AraClipTransferFailures, AnInterruptedCopyIsNeverCompleted)
{
    const auto& c = GetParam();
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (2, 400000, 5), 48000.0);
    const auto replacement = makeNoise (2, 400000, 6);
    // The delay slows each read, so the disturbance lands while the copy of 400000 samples is
    // still running.
    host.setReadDelay (source, 10);

    auto transfer = std::make_unique<hlc::AraClipTransfer> (*source, 0, 400000);
    const auto file = transfer->targetFile;

    // Set before the thread starts, so the third read is the one that fails.
    if (c.disturbance == Disturbance::hostFailsAfterTwoReads)
        host.failReadsAfter (source, 2);

    ASSERT_TRUE (transfer->startThread (juce::Thread::Priority::low));
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return host.sourceData (source).readCount.load() >= 2; }));

    switch (c.disturbance)
    {
        case Disturbance::hostFailsAfterTwoReads: break;
        case Disturbance::samplesReplaced: host.replaceSamples (source, replacement); break;
        case Disturbance::sourceDestroyed: host.destroySource (source); break;
        case Disturbance::sampleAccessSwitchedOff: host.setSampleAccess (source, false); break;
        case Disturbance::stoppedByRequest: transfer->signalThreadShouldExit(); break;
    }

    ASSERT_TRUE (waitForThreadEnd (*transfer));
    EXPECT_FALSE (transfer->completed.load());
    EXPECT_EQ (transfer->transferError, juce::String (c.expectedError));
    // Replacing the samples or destroying the source invalidates the reader; a failed read,
    // switched-off access or a stop request does not.
    EXPECT_EQ (transfer->sourceReader->isValid(), c.readerStaysValid);
    EXPECT_TRUE (file.existsAsFile());

    // Only destroying the transfer removes the partial file.
    transfer.reset();
    EXPECT_FALSE (file.existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, AraClipTransferFailures,
    testing::Values (
        FailureCase { "HostFailsAfterTwoReads", Disturbance::hostFailsAfterTwoReads,
                      "ARA host denied sample access or the source changed during transfer.", true },
        FailureCase { "SamplesReplaced", Disturbance::samplesReplaced,
                      "ARA host denied sample access or the source changed during transfer.", false },
        FailureCase { "SourceDestroyed", Disturbance::sourceDestroyed,
                      "ARA host denied sample access or the source changed during transfer.", false },
        FailureCase { "SampleAccessSwitchedOff", Disturbance::sampleAccessSwitchedOff,
                      "ARA host denied sample access or the source changed during transfer.", true },
        FailureCase { "StoppedByRequest", Disturbance::stoppedByRequest, "", true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AraClipTransfer, DestroyingDuringTheCopyWaitsForTheBlockAndDeletesThePartialFile)
{
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (2, 400000, 8), 48000.0);
    host.setReadDelay (source, 5);

    auto transfer = std::make_unique<hlc::AraClipTransfer> (*source, 0, 400000);
    const auto file = transfer->targetFile;
    ASSERT_TRUE (transfer->startThread (juce::Thread::Priority::low));
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return host.sourceData (source).readCount.load() >= 2; }));
    EXPECT_TRUE (file.existsAsFile());

    transfer.reset();
    EXPECT_FALSE (file.existsAsFile());
    // Fewer reads than the full copy needs, so the destructor stopped the copy early instead of
    // waiting for the whole clip.
    EXPECT_LT (host.sourceData (source).readCount.load(), 400000 / hlc::AraClipTransfer::blockSamples);
}

TEST (AraClipTransfer, AFolderThatCannotBeMadeFailsTheFileCreation)
{
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (1, 1000, 1), 48000.0);
    const auto captures = hlc::PluginFolders::getCapturesFolder();
    captures.deleteRecursively();
    captures.getParentDirectory().createDirectory();
    // A plain file now occupies the captures path, so the folder cannot be created.
    ASSERT_TRUE (captures.replaceWithText ("not a folder"));

    {
        hlc::AraClipTransfer transfer (*source, 0, 1000);
        ASSERT_TRUE (transfer.startThread (juce::Thread::Priority::low));
        ASSERT_TRUE (waitForThreadEnd (transfer));
        EXPECT_FALSE (transfer.completed.load());
        EXPECT_EQ (transfer.transferError, "Could not create ARA source WAV.");
    }

    captures.deleteFile();
}

// The last part of the file is still in the stream's buffer when the copy loop ends; if it cannot reach the
// disk the file is cut short, and such a file must not count as a completed copy.
TEST (AraClipTransfer, AFileThatDoesNotCloseCleanlyIsNotCompleted)
{
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (2, 5000, 3), 48000.0);
    // 5000 frames × 2 channels × 3 bytes gives 30000 bytes of samples.
    hlc::AraClipTransfer transfer (*source, 0, 5000); // 30 kB of samples: all of it stays buffered until the end

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // A 4096-byte limit lets the file open, but the buffered samples cannot be written when it
    // closes.
    limited.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const bool started = transfer.startThread (juce::Thread::Priority::low);
    const bool ended = started && waitForThreadEnd (transfer);

    // Restored before any assertion, so a failure here cannot leave the limit in place for later
    // tests.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    ASSERT_TRUE (ended);
    EXPECT_FALSE (transfer.completed.load());
    EXPECT_EQ (transfer.transferError, "Could not write ARA source WAV.");
}
