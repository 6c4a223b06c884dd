/*
 * Tests AraOriginalRenderer, the playback renderer the document controller creates, by calling
 * processBlock with play-head positions against a simulated host. A RendererFixture owns the host
 * and the renderer; each test adds sources and regions, assigns regions to the renderer and then
 * prepares it, so preparation sees the regions already assigned, and finally renders blocks whose
 * samples are compared with the source audio. Parameterised suites cover sample-exact reproduction
 * over channel layouts and preparation modes, which sources are supported, and the early returns
 * that must leave the block silent and the edit lock free. The remaining tests check rate
 * conversion, summing of overlapping regions, stretched regions, release and re-preparation, the
 * realtime read-ahead rule and edit cycles running alongside rendering.
 */
#include "plugin/ara/AraOriginalRenderer.h"
#include "tests/plugin/ara/SimulatedAraHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using hlc::test::makeNoise;
using hlc::test::playingAt;
using hlc::test::SimulatedAraHost;
using Realtime = juce::AudioProcessor::Realtime;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

struct RendererFixture
{
    SimulatedAraHost host;
    // Created through the host's controller, so the renderer belongs to the simulated document.
    std::unique_ptr<hlc::ara::PlaybackRenderer> renderer = host.documentController().createPlaybackRenderer();

    // A static cast, so it relies on the renderer being an AraOriginalRenderer, which the factory
    // test checks.
    hlc::AraOriginalRenderer& get() { return static_cast<hlc::AraOriginalRenderer&> (*renderer); }

    void prepare (hlc::ara::AlwaysNonRealtime nonRealtime, int maxBlock = blockSize)
    {
        // Fixed host rate and stereo output; maxBlock is the block size prepared for, which the
        // BlockLongerThanPrepared case exceeds by one sample.
        renderer->prepareToPlay (hostRate, maxBlock, 2, juce::AudioProcessor::singlePrecision, nonRealtime);
    }

    // Renders on a thread of its own, as the host's audio thread would.
    bool renderOnAudioThread (juce::AudioBuffer<float>& buffer, Realtime realtime,
                              const juce::AudioPlayHead::PositionInfo& position)
    {
        bool result = false;
        // Joined before returning, so result is read only after the render thread has written it.
        std::thread audio ([&] { result = renderer->processBlock (buffer, realtime, position); });
        audio.join();
        return result;
    }

    // Tries the write side without waiting: if a render left a read lock held, tryEnterWrite fails
    // and the test reports it instead of hanging.
    bool editLockIsFree()
    {
        auto& lock = host.araController().editLock;

        if (! lock.tryEnterWrite())
            return false;

        lock.exitWrite();
        return true;
    }
};

// Every sample is 1, so a renderer that returns without clearing leaves a block that is not
// silent.
juce::AudioBuffer<float> filledWithOnes (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, samples);

    return buffer;
}

// Silent means a peak magnitude of exactly zero on every channel; any residue counts as sound.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.getMagnitude (ch, 0, buffer.getNumSamples()) != 0.0f)
            return false;

    return true;
}
} // namespace

//==============================================================================
struct ReproductionCase
{
    const char* name;
    int sourceChannels;
    int outputChannels;
    // Passed to prepareToPlay; the suite runs cases with both values.
    hlc::ara::AlwaysNonRealtime nonRealtime;
    // Passed to every processBlock; all cases use Realtime::no, so a range that is not buffered
    // yet is waited for rather than skipped, as the read-ahead test shows.
    Realtime realtime;

    // Lets gtest print the case by its name in failure messages.
    friend void PrintTo (const ReproductionCase& c, std::ostream* os) { *os << c.name; }
};

class AraRendererReproduction : public testing::TestWithParam<ReproductionCase> {};

// Equal rates, whole-sample positions: the interpolation gives back the source samples themselves. The region
// starts inside one block and ends inside another, which checks where its first and last samples land.
TEST_P (AraRendererReproduction, EqualRatesReproduceTheClipSampleExactly)
{
    const auto& c = GetParam();
    RendererFixture f;
    const auto audio = makeNoise (c.sourceChannels, 30000, 7);
    auto* source = f.host.addSource (audio, hostRate);
    // Timeline sample t plays source sample t − 1000 + 500: t = 1000 gives source sample 500, t =
    // 20999 gives 20499.
    auto* region = f.host.addRegion (source, hostRate, 1000, 500, 20000); // plays [1000, 21000)
    f.renderer->addPlaybackRegion (region);
    f.prepare (c.nonRealtime);

    juce::AudioBuffer<float> block (c.outputChannels, blockSize);
    long long allocations = 0;

    // 43 blocks from 0 to 22015: region start 1000 falls inside the block 512–1023 and region end
    // 21000 inside the block 20992–21503, so both edges land mid-block.
    for (juce::int64 start = 0; start < 22000; start += blockSize)
    {
        bool result = false;
        {
            // Counts heap allocations only during processBlock; the checks below run outside the
            // counter.
            hlc::test::ScopedAllocationCounter counter;
            result = f.renderer->processBlock (block, c.realtime, playingAt (start));
            allocations += counter.count();
        }
        ASSERT_TRUE (result) << "block at " << start;

        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            // A mono source feeds every output channel; a mono output takes a stereo source's first channel.
            const int sourceChannel = juce::jmin (ch, c.sourceChannels - 1);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = start + i;
                // Outside [1000, 21000) the output must be exactly zero.
                const float expected = (t >= 1000 && t < 21000) ? audio.getSample (sourceChannel, (int) (t - 1000 + 500)) : 0.0f;
                ASSERT_EQ (block.getSample (ch, i), expected) << "channel " << ch << " at " << t;
            }
        }
    }

    // Summed over all 43 blocks, so a single allocating block fails the case.
    EXPECT_EQ (allocations, 0);
}

// The final lambda turns each case's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P (
    Cases, AraRendererReproduction,
    testing::Values (ReproductionCase { "StereoBufferedOffline", 2, 2, hlc::ara::AlwaysNonRealtime::no, Realtime::no },
                     ReproductionCase { "StereoDirectNonRealtime", 2, 2, hlc::ara::AlwaysNonRealtime::yes, Realtime::no },
                     ReproductionCase { "MonoSourceStereoOutput", 1, 2, hlc::ara::AlwaysNonRealtime::yes, Realtime::no },
                     ReproductionCase { "StereoSourceMonoOutput", 2, 1, hlc::ara::AlwaysNonRealtime::yes, Realtime::no }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (AraRenderer, SourceAtTwiceTheHostRatePlaysAtTheRightSpeed)
{
    RendererFixture f;
    const double sourceRate = 96000.0;
    const auto audio = hlc::test::makeSine (2, 96000, sourceRate, 1000.0, 0.5f);
    auto* source = f.host.addSource (audio, sourceRate);
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 96000); // one second at either rate
    f.renderer->addPlaybackRegion (region);
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    juce::AudioBuffer<float> block (2, blockSize);

    // Eight blocks cover host samples 0 to 4095, which read source samples 0 to 8190.
    for (juce::int64 start = 0; start < 4096; start += blockSize)
    {
        ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (start)));

        // q = 2: every output sample is every second source sample, so the 1 kHz tone stays 1 kHz.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (block.getSample (0, i), audio.getSample (0, (int) (2 * (start + i))));
    }
}

TEST (AraRenderer, NonIntegerRatioInterpolatesTheWaveform)
{
    RendererFixture f;
    const double sourceRate = 44100.0;
    auto* source = f.host.addSource (hlc::test::makeSine (1, 44100, sourceRate, 440.0, 0.5f), sourceRate);
    f.renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 44100));
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    // The expected signal is the same generator called at the host rate; 48000 / 44100 is not an
    // integer, so the renderer must interpolate between source samples, and the 1e-4 tolerance
    // allows for the interpolation error.
    const auto expected = hlc::test::makeSine (1, 4096, hostRate, 440.0, 0.5f);
    juce::AudioBuffer<float> block (1, blockSize);

    for (int start = 0; start < 4096; start += blockSize)
    {
        ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (start)));

        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (block.getSample (0, i), expected.getSample (0, start + i), 1.0e-4) << start + i;
    }
}

//==============================================================================
struct UnsupportedCase
{
    const char* name;
    double sourceRate;
    int channels;
    // The result processBlock must give; unsupported sources give false and a silent block on
    // every render.
    bool supported;

    friend void PrintTo (const UnsupportedCase& c, std::ostream* os) { *os << c.name; }
};

class AraRendererSources : public testing::TestWithParam<UnsupportedCase> {};

TEST_P (AraRendererSources, UnsupportedSourcesStaySilentAndFailEveryBlock)
{
    const auto& c = GetParam();
    RendererFixture f;
    // 200000 source samples, so even at 24.5 times the host rate the three blocks, up to host
    // sample 1535, stay within the audio.
    auto* source = f.host.addSource (makeNoise (c.channels, 200000, 3), c.sourceRate);
    f.renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 200000));
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    // Three consecutive blocks, so the outcome is checked beyond the first render.
    for (juce::int64 start : { 0, 512, 1024 })
    {
        // Refilled with ones each time, so any silence comes from the renderer.
        auto block = filledWithOnes (2, blockSize);
        EXPECT_EQ (f.renderer->processBlock (block, Realtime::no, playingAt (start)), c.supported);
        EXPECT_EQ (isSilent (block), ! c.supported);
    }
}

// Ratios are source rate over host rate: exactly 24 still plays, 24.5 does not, and a third source
// channel is refused even at the host rate.
INSTANTIATE_TEST_SUITE_P (Cases, AraRendererSources,
                          testing::Values (UnsupportedCase { "RatioOf24", hostRate * 24.0, 2, true },
                                           UnsupportedCase { "RatioAbove24", hostRate * 24.5, 2, false },
                                           UnsupportedCase { "ThreeChannels", hostRate, 3, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (AraRenderer, OverlappingRegionsSumAndEachKeepsItsOffset)
{
    RendererFixture f;
    const auto a = makeNoise (2, 4000, 11);
    const auto b = makeNoise (2, 4000, 12);
    auto* sourceA = f.host.addSource (a, hostRate);
    auto* sourceB = f.host.addSource (b, hostRate);
    f.renderer->addPlaybackRegion (f.host.addRegion (sourceA, hostRate, 100, 0, 1000));  // [100, 1100)
    f.renderer->addPlaybackRegion (f.host.addRegion (sourceB, hostRate, 600, 50, 1000)); // [600, 1600)
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    juce::AudioBuffer<float> block (2, blockSize);
    // The block covers 512 to 1023: only A sounds up to 599, both from 600 on, where B starts at
    // its source sample 50.
    ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (512)));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            const int t = 512 + i;
            const float fromA = t < 1100 ? a.getSample (ch, t - 100) : 0.0f;
            const float fromB = t >= 600 ? b.getSample (ch, t - 600 + 50) : 0.0f;
            // Compared exactly with the float sum of the two sources' samples at their own
            // offsets.
            ASSERT_EQ (block.getSample (ch, i), fromA + fromB) << t;
        }
}

TEST (AraRenderer, RegionLongerThanItsAudioFallsSilentWhereTheAudioEnds)
{
    RendererFixture f;
    const auto audio = makeNoise (1, 4000, 5);
    auto* source = f.host.addSource (audio, hostRate);
    // 300 samples of audio stretched over 800 samples of timeline.
    f.renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 1000, 300, 800));
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    juce::AudioBuffer<float> block (1, blockSize);
    // Only the first 300 of the 800 timeline samples have audio, source samples 1000 to 1299;
    // block samples 300 to 511 must be zero rather than a stretched or repeated copy of the audio.
    ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (0)));

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (0, i), i < 300 ? audio.getSample (0, 1000 + i) : 0.0f) << i;
}

//==============================================================================
struct SilenceCase
{
    const char* name;
    // The value processBlock must return for this case, paired with each name in the list below.
    bool expectedResult;

    friend void PrintTo (const SilenceCase& c, std::ostream* os) { *os << c.name; }
};

class AraRendererSilence : public testing::TestWithParam<SilenceCase> {};

// Every early way out leaves the block silent, gives the documented result and leaves the edit lock free:
// the host's next edit cycle must never wait for a lock the audio thread forgot to give back.
TEST_P (AraRendererSilence, EarlyReturnsAreSilentAndReleaseTheEditLock)
{
    const std::string name = GetParam().name;
    RendererFixture f;
    auto* source = f.host.addSource (makeNoise (2, 48000, 9), hostRate);
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 48000);

    // The case name selects the setup; both region-less cases skip the assignment before
    // preparation.
    if (name != "NoRegions" && name != "NoEntries")
        f.renderer->addPlaybackRegion (region);

    if (name != "NotPrepared")
        f.prepare (hlc::ara::AlwaysNonRealtime::yes);

    if (name == "NoEntries")
        f.renderer->addPlaybackRegion (region); // prepared while it had no regions: nothing to read from

    // Swaps the prepared region for one on a source created after preparation, so the renderer is
    // asked to play a source it was not prepared with.
    if (name == "RegionAssignedAfterPreparation")
    {
        auto* late = f.host.addSource (makeNoise (2, 48000, 10), hostRate);
        f.renderer->removePlaybackRegion (region);
        f.renderer->addPlaybackRegion (f.host.addRegion (late, hostRate, 0, 0, 48000));
    }

    auto position = playingAt (0);
    int samples = blockSize;

    // Each of these cases changes one thing in an otherwise playable block; an empty optional
    // removes the time position altogether.
    if (name == "NotPlaying")
        position.setIsPlaying (false);
    else if (name == "NoTimePosition")
        position.setTimeInSamples ({});
    else if (name == "BlockLongerThanPrepared")
        samples = blockSize + 1;

    // Editing begins before the render thread starts, so processBlock finds the write lock already
    // held and must return instead of waiting.
    if (name == "HostEditing")
        f.host.documentController().beginEditing();

    auto block = filledWithOnes (2, samples);
    // Rendered on its own thread with Realtime::yes, so the lock is tried from a thread other than
    // the one that began editing.
    EXPECT_EQ (f.renderOnAudioThread (block, Realtime::yes, position), GetParam().expectedResult);
    EXPECT_TRUE (isSilent (block));

    // The edit cycle ends before the lock check, or the check would see the host's own write lock.
    if (name == "HostEditing")
        f.host.documentController().endEditing();

    EXPECT_TRUE (f.editLockIsFree());
}

INSTANTIATE_TEST_SUITE_P (Cases, AraRendererSilence,
                          testing::Values (SilenceCase { "HostEditing", true },
                                           SilenceCase { "NotPlaying", true },
                                           SilenceCase { "NotPrepared", true },
                                           SilenceCase { "BlockLongerThanPrepared", true },
                                           SilenceCase { "NoTimePosition", false },
                                           SilenceCase { "NoRegions", true },
                                           SilenceCase { "NoEntries", false },
                                           SilenceCase { "RegionAssignedAfterPreparation", false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AraRenderer, ReleasedRendererFailsBlocksUntilPreparedAgain)
{
    RendererFixture f;
    auto* source = f.host.addSource (makeNoise (2, 48000, 4), hostRate);
    f.renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 48000));
    f.prepare (hlc::ara::AlwaysNonRealtime::yes);
    // Released after a successful preparation: blocks now fail and are cleared, and a second
    // prepare with the same region brings playback back.
    f.renderer->releaseResources();

    auto block = filledWithOnes (2, blockSize);
    EXPECT_FALSE (f.renderer->processBlock (block, Realtime::no, playingAt (0)));
    EXPECT_TRUE (isSilent (block));

    f.prepare (hlc::ara::AlwaysNonRealtime::yes);
    EXPECT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (0)));
    EXPECT_FALSE (isSilent (block));
}

// In realtime a range that is not buffered yet is not waited for; offline rendering waits for it.
TEST (AraRenderer, RealtimeNeverWaitsForTheReadAheadButOfflineDoes)
{
    RendererFixture f;
    const auto audio = makeNoise (2, 96000, 21);
    auto* source = f.host.addSource (audio, hostRate);
    // With the gate closed, host reads of this source wait, so the read-ahead cannot fill.
    f.host.closeGate (source);
    f.renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 96000));
    f.prepare (hlc::ara::AlwaysNonRealtime::no);

    auto block = filledWithOnes (2, blockSize);
    // The realtime block finds its range unbuffered and returns false with silence at once; had it
    // waited, this call would hang behind the closed gate.
    EXPECT_FALSE (f.renderer->processBlock (block, Realtime::yes, playingAt (0)));
    EXPECT_TRUE (isSilent (block));

    f.host.openGate (source);
    // Once the gate is open the offline call waits for the range and then gives the first 512
    // source samples exactly.
    ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (0)));

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (1, i), audio.getSample (1, i));
}

// The host edits the document from the message thread while the audio thread renders: blocks during an edit
// are silent, nothing blocks, and after the edits the region plays from its new place.
TEST (AraRenderer, EditCyclesWhileTheAudioThreadRenders)
{
    RendererFixture f;
    const auto audio = makeNoise (2, 96000, 31);
    auto* source = f.host.addSource (audio, hostRate);
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 96000);
    f.renderer->addPlaybackRegion (region);
    f.prepare (hlc::ara::AlwaysNonRealtime::no);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);

        while (! stop.load())
        {
            // Positions cycle through the first 48000 samples; results are not checked, since any
            // block may fall inside an edit.
            f.renderer->processBlock (block, Realtime::yes, playingAt ((blocks.load() * blockSize) % 48000));
            ++blocks;
        }
    });

    // Fifty edit cycles move the region start between 256 and 0, each holding the write lock while
    // the audio thread keeps rendering.
    for (int i = 0; i < 50; ++i)
    {
        f.host.moveRegion (region, f.host.regionProperties (source, hostRate, i % 2 == 0 ? 256 : 0, 0, 96000));
        std::this_thread::yield();
    }

    // Waits until the audio thread has rendered at least 100 blocks, so a render stuck on the lock
    // would hang the test here.
    while (blocks.load() < 100)
        std::this_thread::yield();

    // The loop ends with the region at 0, so one last move puts it at a known place, 256.
    f.host.moveRegion (region, f.host.regionProperties (source, hostRate, 256, 0, 96000));
    stop = true;
    audioThread.join();

    juce::AudioBuffer<float> block (2, blockSize);
    // At position 256 the region's first source sample plays at block sample 0, so the block must
    // equal the source's first 512 samples.
    ASSERT_TRUE (f.renderer->processBlock (block, Realtime::no, playingAt (256)));

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (0, i), audio.getSample (0, i)) << i;
}
