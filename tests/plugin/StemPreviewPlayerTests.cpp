/*
 * Tests StemPreviewPlayer by writing WAV stems into a temporary folder, loading them as a
 * vocal/instrumental pair or as a vocal alone, and rendering host-sized blocks the way a plugin's
 * audio callback would. The fixture prepares the player before each test and unloads it at the end
 * while a BackgroundRenderer keeps calling render on another thread. Most tests follow the same
 * order: load, play, wait for read-ahead, then render. The checks cover the mute/solo mix,
 * duration and end of playback, resampling, failed loads, seeking, block-size limits, pausing,
 * allocation during render and loading or unloading while rendering runs.
 */
#include "plugin/StemPreviewPlayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using hlc::StemPreviewPlayer;

// Rate given to prepareToPlay and the default rate of every written file, so 48000 samples are one
// second throughout the row tables.
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

// A buffer whose channels each hold one constant value: mixing results can then be checked sample by sample.
juce::AudioBuffer<float> constantBuffer (std::initializer_list<float> channelValues, int samples)
{
    // One channel per listed value; for example, {0.5f, 0.125f} with 96000 samples gives two
    // channels of two seconds at the host rate.
    juce::AudioBuffer<float> buffer ((int) channelValues.size(), samples);
    int ch = 0;

    for (float value : channelValues)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch++), value, samples);

    return buffer;
}

// All false by default, which means nothing is muted or soloed; renderBlock passes the flags in
// the order they are declared here.
struct MixFlags
{
    bool vocalMute = false, instrumentalMute = false, vocalSolo = false, instrumentalSolo = false;
};

// Calls render like a host's audio thread would, block after block, until stopped.
class BackgroundRenderer
{
public:
    // The thread starts in the constructor body, after every member is initialised, so the lambda
    // never sees an unset flag or counter; the player must outlive this object.
    explicit BackgroundRenderer (StemPreviewPlayer& p) : player (p)
    {
        thread = std::thread ([this]
        {
            // Allocated once on the render thread and reused; its contents are never checked.
            juce::AudioBuffer<float> block (2, hostBlock);

            while (! stopRequested.load())
            {
                // Same fixed arguments as renderBlock with default flags and unit gains.
                player.render (block, true, false, 1.0f, 1.0f, false, false, false, false);
                // Counts finished calls so a test can wait until real rendering has happened, as
                // the pause test does before pausing.
                blocks.fetch_add (1);
                // A 512-sample block lasts about 10.7 ms at 48 kHz, so this thread renders faster
                // than real time.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    // Sets the flag first, then joins, so no render call is in flight once the destructor returns.
    ~BackgroundRenderer()
    {
        stopRequested.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    StemPreviewPlayer& player;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

class StemPreviewPlayerTest : public ::testing::Test
{
protected:
    // Every test starts prepared; the block-size test shows that an unprepared player renders
    // nothing.
    void SetUp() override { player.prepareToPlay (hostRate, hostBlock); }

    // Stopping a playing transport waits for the audio thread to render its fade-out block; on a test's
    // single thread that would only wait out the transport's own time-out.
    void TearDown() override { withAudioThread ([this] { player.unload(); }); }

    // The renderer is destroyed when this returns, so the background rendering covers exactly the
    // call to action.
    void withAudioThread (const std::function<void()>& action)
    {
        BackgroundRenderer audioThread (player);
        action();
    }

    // EXPECT rather than ASSERT: a failed write is reported, and the file is still returned so the
    // test continues.
    juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = hostRate)
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (hlc::test::writeWav (file, audio, rate));
        return file;
    }

    // About 6800 bytes of text, later saved under a .wav name, so a load fails when opening the
    // audio rather than because the file is missing.
    juce::File textFile (const juce::String& name)
    {
        const auto file = temp.file (name);
        juce::String text;

        for (int i = 0; i < 400; ++i)
            text << "not audio at all\n";

        file.replaceWithText (text);
        return file;
    }

    // The transports read ahead on the player's thread; give it time to fill before rendering faster than
    // real time.
    static void letReadAheadFill() { juce::Thread::sleep (300); }

    // Returns render's result, which the tests treat as whether the player wrote into the block.
    bool renderBlock (juce::AudioBuffer<float>& block, MixFlags flags = {}, float vocalGain = 1.0f,
                      float instrumentalGain = 1.0f)
    {
        return player.render (block, true, false, vocalGain, instrumentalGain, flags.vocalMute,
                              flags.instrumentalMute, flags.vocalSolo, flags.instrumentalSolo);
    }

    // Renders until the preview stops by itself; returns the number of samples rendered.
    int renderToEnd (int blockLength, juce::AudioBuffer<float>* recording = nullptr)
    {
        // Callers pass 480, which is 10 ms at 48 kHz.
        juce::AudioBuffer<float> block (2, blockLength);
        int total = 0;

        // The cap of 480000 samples (ten seconds) ends the loop if the player never stops by
        // itself.
        while (player.isPlaying() && total < 10 * (int) hostRate)
        {
            EXPECT_TRUE (renderBlock (block));

            // Only blocks that fit completely are recorded; later blocks are still rendered and
            // counted.
            if (recording != nullptr && total + blockLength <= recording->getNumSamples())
                for (int ch = 0; ch < 2; ++ch)
                    recording->copyFrom (ch, total, block, ch, 0, blockLength);

            // The total grows in whole blocks and may pass the real end by up to one block, which
            // is why callers allow a tolerance of 3 × 480 samples.
            total += blockLength;
        }

        return total;
    }

    // Declared before the player, so it is destroyed after it.
    hlc::test::TempFolder temp;
    StemPreviewPlayer player;
};

TEST_F (StemPreviewPlayerTest, SoloAndMuteDecideWhatIsHeardAndHostAudioIsReplaced)
{
    // Vocal 0.25 on both channels; instrumental 0.5 left, 0.125 right. With vocal gain 2 and instrumental gain
    // 0.5 the vocal contributes 0.5 and the instrumental 0.25 / 0.0625.
    const auto vocals = wav ("vocals.wav", constantBuffer ({ 0.25f, 0.25f }, 2 * (int) hostRate));
    const auto instrumental = wav ("instrumental.wav", constantBuffer ({ 0.5f, 0.125f }, 2 * (int) hostRate));

    // The table encodes the rules: with no solo active, a mute silences its stem; any active solo
    // makes only soloed stems heard, even when they are muted. With the vocal alone loaded, an
    // instrumental solo is ignored and only the vocal mute counts.
    struct Row
    {
        MixFlags flags;
        bool pairVocal, pairInstrumental; // heard with a stem pair loaded
        bool vocalOnly;                   // heard with the vocal alone loaded
    };

    // vocalMute, instrumentalMute, vocalSolo, instrumentalSolo
    const Row rows[] = {
        { { false, false, false, false }, true,  true,  true  },
        { { true,  false, false, false }, false, true,  false },
        { { false, true,  false, false }, true,  false, true  },
        { { true,  true,  false, false }, false, false, false },
        { { false, false, true,  false }, true,  false, true  },
        { { true,  false, true,  false }, true,  false, true  },
        { { false, true,  true,  false }, true,  false, true  },
        { { true,  true,  true,  false }, true,  false, true  },
        { { false, false, false, true  }, false, true,  true  },
        { { true,  false, false, true  }, false, true,  false },
        { { false, true,  false, true  }, false, true,  true  },
        { { true,  true,  false, true  }, false, true,  false },
        { { false, false, true,  true  }, true,  true,  true  },
        { { true,  false, true,  true  }, true,  true,  true  },
        { { false, true,  true,  true  }, true,  true,  true  },
        { { true,  true,  true,  true  }, true,  true,  true  },
    };

    // On the second pass the first preview is still playing, so the load runs with the background
    // renderer, as TearDown does for unload.
    for (const bool pair : { true, false })
    {
        SCOPED_TRACE (pair ? "stem pair" : "vocal only");
        juce::String error;
        bool loaded = false;
        withAudioThread ([&] { loaded = pair ? player.load (vocals, instrumental, error)
                                             : player.loadVocalOnly (vocals, error); });
        ASSERT_TRUE (loaded);
        EXPECT_TRUE (error.isEmpty());
        // A vocal-only load reports a default-constructed File as its instrumental.
        EXPECT_EQ (player.getInstrumentalFile(), pair ? instrumental : juce::File());
        player.play();
        letReadAheadFill();

        juce::AudioBuffer<float> block (2, hostBlock);
        // The result of this first block is not checked; only later blocks are compared.
        ASSERT_TRUE (renderBlock (block)); // settles the resampler

        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << "vm " << row.flags.vocalMute << " im " << row.flags.instrumentalMute
                                             << " vs " << row.flags.vocalSolo << " is " << row.flags.instrumentalSolo);
            const bool vocalHeard = pair ? row.pairVocal : row.vocalOnly;
            // Without an instrumental file, nothing of it can be heard, whatever the row says.
            const bool instrumentalHeard = pair && row.pairInstrumental;
            // With nothing muted in a pair, the left channel is 0.25×2 + 0.5×0.5 = 0.75 and the
            // right is 0.5 + 0.125×0.5 = 0.5625.
            const float expected[] = { (vocalHeard ? 0.5f : 0.0f) + (instrumentalHeard ? 0.25f : 0.0f),
                                       (vocalHeard ? 0.5f : 0.0f) + (instrumentalHeard ? 0.0625f : 0.0f) };

            // Host audio of 0.9 is written before each render; an all-silent row expecting exactly
            // 0 proves that the player replaces the block instead of adding to it.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.9f, hostBlock);

            ASSERT_TRUE (renderBlock (block, row.flags, 2.0f, 0.5f));

            for (int ch = 0; ch < 2; ++ch)
            {
                // A minimum and maximum both equal to the expected value mean the whole block
                // holds that constant.
                const auto range = block.findMinMax (ch, 0, hostBlock);
                EXPECT_NEAR (range.getStart(), expected[ch], 1.0e-5f) << "channel " << ch;
                EXPECT_NEAR (range.getEnd(), expected[ch], 1.0e-5f) << "channel " << ch;
            }
        }
    }
}

// Only the instrumental's left channel reaches a mono block: 0.25 + 0.5 = 0.75, and the right
// channel's 0.125 is absent.
TEST_F (StemPreviewPlayerTest, MonoBlockGetsVocalAndTheInstrumentalsFirstChannel)
{
    const auto vocals = wav ("vocals.wav", constantBuffer ({ 0.25f, 0.25f }, (int) hostRate));
    const auto instrumental = wav ("instrumental.wav", constantBuffer ({ 0.5f, 0.125f }, (int) hostRate));
    juce::String error;
    ASSERT_TRUE (player.load (vocals, instrumental, error));
    player.play();
    letReadAheadFill();

    juce::AudioBuffer<float> mono (1, hostBlock);
    ASSERT_TRUE (renderBlock (mono));
    // As in the mix test, the first block is not checked; only the second is.
    ASSERT_TRUE (renderBlock (mono));
    const auto range = mono.findMinMax (0, 0, hostBlock);
    EXPECT_NEAR (range.getStart(), 0.75f, 1.0e-5f);
    EXPECT_NEAR (range.getEnd(), 0.75f, 1.0e-5f);
}

TEST_F (StemPreviewPlayerTest, DurationIsTheShorterStemButPlaybackRunsUntilBothEnd)
{
    // The duration is the shorter stem, and rendering goes on until the longer one ends; a
    // vocal-only load gives the vocal length for both.
    struct Row
    {
        double vocalSeconds, instrumentalSeconds; // instrumental 0: vocal-only load
        double expectedDuration, expectedPlayedSeconds;
    };

    const Row rows[] = {
        { 0.5, 1.0, 0.5, 1.0 },
        { 1.0, 0.5, 0.5, 1.0 },
        { 0.75, 0.0, 0.75, 0.75 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.vocalSeconds << " s / " << row.instrumentalSeconds << " s");
        // The same file names are reused on each row, so every row overwrites the previous stems.
        const auto vocals = wav ("v.wav", constantBuffer ({ 0.1f, 0.1f }, (int) (row.vocalSeconds * hostRate)));
        juce::String error;

        if (row.instrumentalSeconds > 0.0)
        {
            const auto instrumental = wav ("i.wav", constantBuffer ({ 0.1f, 0.1f },
                                                                    (int) (row.instrumentalSeconds * hostRate)));
            ASSERT_TRUE (player.load (vocals, instrumental, error)) << error;
        }
        else
        {
            ASSERT_TRUE (player.loadVocalOnly (vocals, error)) << error;
        }

        EXPECT_DOUBLE_EQ (player.getDurationSeconds(), row.expectedDuration);
        player.play();
        letReadAheadFill();
        const int played = renderToEnd (480);
        // The tolerance of three 480-sample blocks allows for overshoot of the final block and
        // read-ahead timing.
        EXPECT_NEAR (played, row.expectedPlayedSeconds * hostRate, 3 * 480);
        EXPECT_FALSE (player.isPlaying());
        EXPECT_TRUE (player.isLoaded());

        // A finished preview renders nothing more until it is started again, and then starts from the top.
        juce::AudioBuffer<float> block (2, 480);
        // After the end the player stays loaded, but render returns false until play is called
        // again.
        EXPECT_FALSE (renderBlock (block));
        player.play();
        EXPECT_NEAR (player.getPositionSeconds(), 0.0, 1.0e-9);
        EXPECT_TRUE (renderBlock (block));
        // Plays the preview to its end again, so the next row loads over a stopped player.
        renderToEnd (480);
    }
}

TEST_F (StemPreviewPlayerTest, FilesAt44100KeepTheirTimingAtA48kHzHost)
{
    constexpr double fileRate = 44100.0;
    // Vocal (mono) sounds from 0.5 s, the instrumental only on its right channel from 0.25 s; both last 1 s.
    juce::AudioBuffer<float> vocal (1, (int) fileRate);
    vocal.clear();
    // Starts at sample 22050 of the 44100-sample file and fills the remaining 22050 samples.
    juce::FloatVectorOperations::fill (vocal.getWritePointer (0, (int) (0.5 * fileRate)), 0.5f, (int) (0.5 * fileRate));
    juce::AudioBuffer<float> instrumental (2, (int) fileRate);
    instrumental.clear();
    // Right channel only, from sample 11025 for 33075 samples, up to the end of the file.
    juce::FloatVectorOperations::fill (instrumental.getWritePointer (1, (int) (0.25 * fileRate)), 0.25f,
                                       (int) (0.75 * fileRate));

    juce::String error;
    // Both files are written at 44100 Hz, while the player was prepared at 48000 Hz.
    ASSERT_TRUE (player.load (wav ("v.wav", vocal, fileRate), wav ("i.wav", instrumental, fileRate), error)) << error;
    EXPECT_DOUBLE_EQ (player.getDurationSeconds(), 1.0);
    player.play();
    letReadAheadFill();

    juce::AudioBuffer<float> recording (2, 2 * (int) hostRate);
    recording.clear();
    const int played = renderToEnd (480, &recording);
    // One second of file should take about 48000 host samples; if the files were read at the host
    // rate unconverted, it would take 44100.
    EXPECT_NEAR (played, hostRate, 3 * 480);

    // Returns the index of the first sample whose absolute value exceeds the threshold, or -1 if
    // none does.
    const auto firstAbove = [&recording] (int ch, float threshold)
    {
        for (int i = 0; i < recording.getNumSamples(); ++i)
            if (std::abs (recording.getSample (ch, i)) > threshold)
                return i;

        return -1;
    };

    // The vocal's 0.5 should begin at host sample 24000, within 8 samples of resampler smear.
    EXPECT_NEAR (firstAbove (0, 0.25f), 0.5 * hostRate, 8);  // vocal in the left channel
    // The instrumental's 0.25 should begin at host sample 12000 on the right channel only.
    EXPECT_NEAR (firstAbove (1, 0.125f), 0.25 * hostRate, 8); // instrumental only in the right one
    // At host sample 36000 both stems sound: the left channel holds the mono vocal alone (0.5),
    // the right holds vocal plus instrumental (0.75).
    EXPECT_NEAR (recording.getSample (0, (int) (0.75 * hostRate)), 0.5f, 1.0e-3f);
    EXPECT_NEAR (recording.getSample (1, (int) (0.75 * hostRate)), 0.75f, 1.0e-3f);
}

TEST_F (StemPreviewPlayerTest, FailedLoadLeavesThePlayingPreviewAsItWas)
{
    const auto vocals = wav ("vocals.wav", constantBuffer ({ 0.25f, 0.25f }, 2 * (int) hostRate));
    const auto instrumental = wav ("instrumental.wav", constantBuffer ({ 0.5f, 0.5f }, 3 * (int) hostRate));
    // A WAV holding zero samples, used for the no-playable-duration errors.
    const auto empty = wav ("empty.wav", juce::AudioBuffer<float> (2, 0));
    const auto text = textFile ("text.wav");
    // Never written, so the file does not exist.
    const auto missing = temp.file ("missing.wav");

    juce::String error;
    ASSERT_TRUE (player.load (vocals, instrumental, error));
    player.play();
    letReadAheadFill();
    juce::AudioBuffer<float> block (2, hostBlock);
    ASSERT_TRUE (renderBlock (block));

    struct Row
    {
        juce::File vocal, instrumental;
        bool vocalOnly;
        const char* expectedError;
    };

    // An empty File for the instrumental marks rows loaded through loadVocalOnly.
    const Row rows[] = {
        { missing, instrumental, false, "The preview vocal/instrumental WAV files are missing." },
        { vocals, missing, false, "The preview vocal/instrumental WAV files are missing." },
        { missing, {}, true, "The Voice Clone preview WAV file is missing." },
        { text, instrumental, false, "The preview audio could not be opened." },
        { vocals, text, false, "The preview audio could not be opened." },
        { text, {}, true, "The preview audio could not be opened." },
        { vocals, empty, false, "The instrumental preview has no playable audio duration." },
        { empty, instrumental, false, "The preview vocal file has no playable audio duration." },
        { empty, {}, true, "The preview vocal file has no playable audio duration." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expectedError);
        // A sentinel, so the comparison shows that the failed load overwrote the error.
        error = "unchanged?";
        const bool ok = row.vocalOnly ? player.loadVocalOnly (row.vocal, error)
                                      : player.load (row.vocal, row.instrumental, error);
        EXPECT_FALSE (ok);
        EXPECT_EQ (error, row.expectedError);
        // After each failure, the earlier preview is still loaded, playing, reporting its files
        // and two-second duration, and rendering its 0.25 + 0.5 mix.
        EXPECT_TRUE (player.isLoaded());
        EXPECT_TRUE (player.isPlaying());
        EXPECT_EQ (player.getVocalsFile(), vocals);
        EXPECT_EQ (player.getInstrumentalFile(), instrumental);
        EXPECT_DOUBLE_EQ (player.getDurationSeconds(), 2.0);
        ASSERT_TRUE (renderBlock (block));
        EXPECT_NEAR (block.getSample (0, 100), 0.75f, 1.0e-5f);
    }
}

TEST_F (StemPreviewPlayerTest, SeekIsClampedToThePreview)
{
    juce::String error;
    const auto vocals = wav ("v.wav", constantBuffer ({ 0.1f }, (int) hostRate));
    // With nothing loaded, the position stays at zero.
    player.setPositionSeconds (0.5); // nothing loaded: nothing happens
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    ASSERT_TRUE (player.loadVocalOnly (vocals, error));

    // Pairs of requested and expected seconds: below zero clamps to 0, and beyond the one-second
    // file clamps to its length.
    const std::pair<double, double> rows[] = { { -5.0, 0.0 }, { 0.25, 0.25 }, { 99.0, 1.0 } };

    for (const auto& [requested, expected] : rows)
    {
        player.setPositionSeconds (requested);
        // The tolerance is one host sample.
        EXPECT_NEAR (player.getPositionSeconds(), expected, 1.0 / hostRate) << requested;
    }
}

TEST_F (StemPreviewPlayerTest, RendersOnlyWhatFitsAndOnlyWhilePlaying)
{
    StemPreviewPlayer unprepared;
    const auto vocals = wav ("v.wav", constantBuffer ({ 0.1f, 0.1f }, 4 * (int) hostRate));
    const auto instrumental = wav ("i.wav", constantBuffer ({ 0.1f, 0.1f }, 4 * (int) hostRate));
    juce::String error;
    ASSERT_TRUE (unprepared.load (vocals, instrumental, error));
    unprepared.play();
    juce::AudioBuffer<float> small (2, 64);
    // Loaded and playing, but not yet prepared, so render returns false.
    EXPECT_FALSE (unprepared.render (small, true, false, 1.0f, 1.0f, false, false, false, false));
    unprepared.prepareToPlay (hostRate, 2048);
    juce::AudioBuffer<float> large (2, 8192);

    // 8192-sample blocks are accepted after preparing for 2048; the loop ends when the four-second
    // preview finishes.
    while (unprepared.isPlaying())
        ASSERT_TRUE (unprepared.render (large, true, false, 1.0f, 1.0f, false, false, false, false));

    juce::AudioBuffer<float> block (2, hostBlock);
    EXPECT_FALSE (renderBlock (block)); // nothing loaded
    ASSERT_TRUE (player.load (vocals, instrumental, error));
    EXPECT_FALSE (renderBlock (block)); // loaded, not playing
    player.play();
    // Playing, yet this combination of the first two render arguments makes render return false.
    EXPECT_FALSE (player.render (block, false, true, 1.0f, 1.0f, false, false, false, false)); // follows a stopped host
    EXPECT_TRUE (player.render (block, false, false, 1.0f, 1.0f, false, false, false, false));

    struct Row
    {
        int preparedBlock, channels, samples;
        bool rendered;
    };

    // The rows fit a largest accepted block of either 8192 samples or four times the prepared
    // block, whichever is larger; blocks with no channels or no samples are also rejected.
    const Row rows[] = {
        { 512, 2, 8192, true },   { 512, 2, 8193, false }, { 4096, 2, 16384, true }, { 4096, 2, 16385, false },
        { 16, 2, 8192, true },    { 512, 0, 512, false },  { 512, 2, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.preparedBlock << " / " << row.channels << " x " << row.samples);
        player.prepareToPlay (hostRate, row.preparedBlock);
        juce::AudioBuffer<float> hostAudio (row.channels, row.samples);

        for (int ch = 0; ch < row.channels; ++ch)
            juce::FloatVectorOperations::fill (hostAudio.getWritePointer (ch), 0.9f, row.samples);

        EXPECT_EQ (renderBlock (hostAudio), row.rendered);

        // A rejected block keeps the host's 0.9 everywhere; a zero-sample block has nothing to
        // check.
        if (! row.rendered && row.samples > 0)
        {
            for (int ch = 0; ch < row.channels; ++ch)
                EXPECT_EQ (hostAudio.findMinMax (ch, 0, row.samples), juce::Range<float> (0.9f, 0.9f));
        }
    }
}

TEST_F (StemPreviewPlayerTest, PauseKeepsThePositionAndPlayContinuesFromIt)
{
    const auto vocals = wav ("v.wav", constantBuffer ({ 0.1f, 0.1f }, 3 * (int) hostRate));
    juce::String error;
    ASSERT_TRUE (player.loadVocalOnly (vocals, error));
    player.play();

    double pausedAt = 0.0;
    {
        BackgroundRenderer audioThread (player);
        // More than 20 rendered blocks guarantee that the position has moved past zero.
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return audioThread.blocks.load() > 20; }));

        // The transport stops on the audio thread's next block, so pausing does not hold the caller up.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        player.pause();
        // The 250 ms bound shows that pause returns without waiting for a rendered block.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 250.0);
        EXPECT_FALSE (player.isPlaying());
        pausedAt = player.getPositionSeconds();
        EXPECT_GT (pausedAt, 0.0);
    }

    // The position stays the same after the renderer stops, and play resumes from it rather than
    // from the start.
    EXPECT_NEAR (player.getPositionSeconds(), pausedAt, 1.0e-9);
    player.play();
    EXPECT_NEAR (player.getPositionSeconds(), pausedAt, 1.0e-9);
    EXPECT_TRUE (player.isPlaying());
}

TEST_F (StemPreviewPlayerTest, RenderDoesNotAllocate)
{
    // Both files are at 44100 Hz, so the measured renders include the rate conversion.
    const auto vocals = wav ("v.wav", constantBuffer ({ 0.2f, 0.2f }, (int) hostRate), 44100.0);
    const auto instrumental = wav ("i.wav", constantBuffer ({ 0.1f, 0.1f }, (int) hostRate), 44100.0);
    juce::String error;
    ASSERT_TRUE (player.load (vocals, instrumental, error));
    player.play();
    letReadAheadFill();

    juce::AudioBuffer<float> block (2, hostBlock);
    juce::AudioBuffer<float> longest (2, 8192);
    // The first render runs before the counter, so only steady-state blocks are measured.
    ASSERT_TRUE (renderBlock (block));

    hlc::test::ScopedAllocationCounter allocations;

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_TRUE (renderBlock (block, { false, false, false, false }, 0.5f, 0.5f));
        // Alternates with a muted, soloed combination, so switching between mix rules is measured
        // too.
        EXPECT_TRUE (renderBlock (block, { true, false, false, true }, 0.5f, 0.5f));
    }

    // 8192 samples is the largest block accepted with a 512-sample preparation, according to the
    // size table.
    EXPECT_TRUE (renderBlock (longest));
    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (StemPreviewPlayerTest, LoadingAndUnloadingWhileTheAudioThreadRenders)
{
    const auto vocals = wav ("v.wav", constantBuffer ({ 0.2f, 0.2f }, (int) hostRate));
    // Mono, half a second and at 44100 Hz; it is also loaded later as a vocal-only preview.
    const auto instrumental = wav ("i.wav", constantBuffer ({ 0.1f }, (int) hostRate / 2), 44100.0);
    BackgroundRenderer audioThread (player);
    juce::String error;

    for (int round = 0; round < 15; ++round)
    {
        ASSERT_TRUE (player.load (vocals, instrumental, error)) << error;
        player.play();
        // The short sleeps let the background thread render while each preview plays.
        juce::Thread::sleep (3);
        player.setPositionSeconds (0.25);
        player.pause();
        ASSERT_TRUE (player.loadVocalOnly (instrumental, error)) << error;
        player.play();
        juce::Thread::sleep (3);
        // A failed load in the middle of a round must leave the current preview in place for the
        // stop and play that follow.
        EXPECT_FALSE (player.load (vocals, temp.file ("missing.wav"), error));
        player.stopAndRewind();
        player.play();
        // Unloading while playing must clear the loaded state, the duration and the files.
        player.unload();
        EXPECT_FALSE (player.isLoaded());
        EXPECT_EQ (player.getDurationSeconds(), 0.0);
        EXPECT_EQ (player.getVocalsFile(), juce::File());
    }

    // Confirms that the background thread really rendered during the rounds.
    EXPECT_GT (audioThread.blocks.load(), 0);
}

} // namespace
