/*
 * Checks the MIDI preview player against samples worked out by hand: `writeMidi` builds small
 * Standard MIDI Files at 1024 ticks per quarter note, the fixture prepares the player at 64 kHz,
 * and `play` toggles a file on and records channel 0 block by block. The tests cover where events
 * land within a block, when playback stops, the shapes of the tonal and drum voices, and how
 * toggle, load and unload behave. They also check that rendering never touches the heap, that
 * voice stealing picks the same voice as juce::Synthesiser, and that message-thread calls can
 * interleave with a rendering thread.
 */
#include "plugin/MidiPreviewPlayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using hlc::MidiPreviewPlayer;

// 1024 ticks per quarter note at the default 120 BPM make one tick 1/2048 s; at 64 kHz a 500-sample block is
// 1/128 s (16 ticks). Every time below is exact in binary, so block boundaries can be hit exactly.
constexpr double rate = 64000.0;
// 500 samples are 500 / 31.25 = 16 ticks, so tick 16 falls exactly on the first sample of the
// second block.
constexpr int blockLength = 500;
// At the default tempo a quarter note lasts half a second, which gives 2048 ticks per second.
constexpr int ticksPerQuarter = 1024;
// For example, tick 3 lands at 3 * 31.25 = 93.75 samples, which rounds to sample 94.
constexpr double samplesPerTick = rate / 2048.0; // 31.25

// One event of a track, placed by its tick position rather than by time in seconds.
struct TimedMessage
{
    int tick;
    juce::MidiMessage message;
};

// Each inner vector becomes one track. The old file is deleted first because
// juce::FileOutputStream appends to a file that already exists. Returning the file lets the caller
// name and write it in one expression.
juce::File writeMidi (const juce::File& file, const std::vector<std::vector<TimedMessage>>& tracks)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);

    for (const auto& track : tracks)
    {
        juce::MidiMessageSequence sequence;

        for (const auto& [tick, message] : track)
        {
            // The copy is needed because the time stamp cannot be set on the const message taken
            // from the track.
            auto timed = message;
            // The time stamp is in ticks, and the file writes it as a tick position at the
            // resolution set above.
            timed.setTimeStamp (tick);
            sequence.addEvent (timed);
        }

        // This links each note-on to its note-off within the track.
        sequence.updateMatchedPairs();
        midi.addTrack (sequence);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (midi.writeTo (out));
    return file;
}

// A velocity of 127 is the largest MIDI velocity, which JUCE's float velocity reads as 1.0.
juce::MidiMessage on (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 127); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

// The noise generator of the drum voice, as an independent reference for the expected samples.
struct NoiseReference
{
    // The seed depends only on the note number, so every hit of a given drum note starts the same
    // noise sequence.
    explicit NoiseReference (int note) : state ((std::uint32_t) note * 2654435761u ^ 0x12345678u) {}
    double next()
    {
        // A linear congruential step; the multiplication and addition wrap modulo 2^32 because the
        // state is unsigned.
        state = state * 1664525u + 1013904223u;
        // The top 23 bits span 0 to 8388607; dividing by 4194303.5 gives 0 to 2.0, so the result
        // spans -1 to +1.
        return (double) (state >> 9) / 4194303.5 - 1.0;
    }
    std::uint32_t state;
};

// Renders blocks like the host's audio thread would, from another thread, until destroyed.
class BackgroundRenderer
{
public:
    // The thread starts here and only counts the blocks for which render reported playback.
    explicit BackgroundRenderer (MidiPreviewPlayer& p) : player (p)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, blockLength);

            while (! stopRequested.load())
            {
                if (player.render (block))
                    rendered.fetch_add (1);

                // The pause leaves room for the test's message-thread calls to land between
                // renders.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    // Joining here ends every use of `player` before the reference can dangle, so the player must
    // outlive this object.
    ~BackgroundRenderer()
    {
        stopRequested.store (true);
        thread.join();
    }

    // The test reads this to see that rendering still succeeds after its calls.
    std::atomic<int> rendered { 0 };

private:
    MidiPreviewPlayer& player;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

class MidiPreviewPlayerTest : public ::testing::Test
{
protected:
    // Every test runs against a player that is already prepared at the test rate.
    void SetUp() override { player.prepareToPlay (rate); }

    // Plays the file from its start and renders `blocks` blocks into one recording (channel 0).
    std::vector<float> play (const juce::File& file, int blocks)
    {
        // A failed toggle is reported but does not end the test, so later expectations still run
        // on an empty recording.
        juce::String error;
        EXPECT_TRUE (player.toggle (file, error)) << error;
        std::vector<float> recording;
        juce::AudioBuffer<float> block (2, blockLength);

        for (int b = 0; b < blocks; ++b)
        {
            // Clearing first means the recording holds only what this render produced, whether
            // render adds to the block or overwrites it.
            block.clear();
            EXPECT_TRUE (player.render (block));

            for (int i = 0; i < blockLength; ++i)
            {
                // Both channels must carry the same signal, so recording channel 0 alone loses
                // nothing.
                EXPECT_EQ (block.getSample (0, i), block.getSample (1, i));
                recording.push_back (block.getSample (0, i));
            }
        }

        return recording;
    }

    static int firstNonZero (const std::vector<float>& recording)
    {
        for (size_t i = 0; i < recording.size(); ++i)
            if (recording[i] != 0.0f)
                return (int) i;

        // -1 means the whole recording is silent, which the meta-only case relies on.
        return -1;
    }

    static int lastNonZero (const std::vector<float>& recording)
    {
        // Counting down with `i-- > 0` visits size-1 down to 0 without the unsigned index
        // wrapping, and it skips the loop entirely on an empty vector.
        for (size_t i = recording.size(); i-- > 0;)
            if (recording[i] != 0.0f)
                return (int) i;

        return -1;
    }

    hlc::test::TempFolder temp;
    MidiPreviewPlayer player;
};

TEST_F (MidiPreviewPlayerTest, EventsLandOnTheirSampleInTheBlock)
{
    struct Row
    {
        int tick;
        int expectedSample; // counted from the start of playback
    };

    // Worked examples: tick 15 gives 468.75, which rounds to 469; tick 33 gives 1031.25, which
    // rounds to 1031.
    const Row rows[] = {
        { 0, 0 },     { 2, 63 },  // 62.5 samples: halves round away from zero
        { 3, 94 },    { 15, 469 },
        { 16, 500 },  // exactly at the first block's end: first sample of the second block
        { 18, 563 },  { 33, 1031 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "tick " << row.tick);
        // A separate file per row; note 42 on channel 10 is played by the noise drum voice.
        const auto file = writeMidi (temp.file ("hat" + juce::String (row.tick) + ".mid"),
                                     { { { row.tick, on (10, 42) }, { row.tick + 100, off (10, 42) } } });
        const auto recording = play (file, 4);
        ASSERT_EQ (firstNonZero (recording), row.expectedSample);

        // The noise burst starts at level 0.2 (velocity 1) scaled by 0.72.
        NoiseReference noise (42);
        // Only the first sample heard is compared, against the reference's first noise value.
        EXPECT_NEAR (recording[(size_t) row.expectedSample], noise.next() * 0.2 * 0.72, 1.0e-6);
        // Stopping returns the player to its start, so the next row's toggle begins from a stopped
        // state.
        player.stopAndRewind();
    }
}

TEST_F (MidiPreviewPlayerTest, StopsThreeQuartersOfASecondAfterTheLastEvent)
{
    // A note over the first second, and a file holding only meta events up to 0.5 s.
    const auto notes = writeMidi (temp.file ("notes.mid"), { { { 0, on (1, 60) }, { 2048, off (1, 60) } } });
    // A tempo of 500000 µs per quarter note equals the default, so the marker at tick 1024 sits at
    // 0.5 s.
    const auto metaOnly = writeMidi (temp.file ("meta.mid"),
                                     { { { 0, juce::MidiMessage::tempoMetaEvent (500000) },
                                         { 1024, juce::MidiMessage::textMetaEvent (1, "marker") } } });

    struct Row
    {
        juce::File file;
        double duration;
        int blocksUntilStop; // (duration + 0.75 s) / (1/128 s)
    };

    // Worked counts: (1.0 + 0.75) * 128 = 224 blocks, and (0.5 + 0.75) * 128 = 160 blocks.
    const Row rows[] = { { notes, 1.0, 224 }, { metaOnly, 0.5, 160 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file.getFileName());
        // After one block short of the stop, the player must still be playing.
        const auto recording = play (row.file, row.blocksUntilStop - 1);
        EXPECT_TRUE (player.isPlaying());
        EXPECT_DOUBLE_EQ (player.getDurationSeconds(), row.duration);

        juce::AudioBuffer<float> block (2, blockLength);
        // The last block still reports playback, and playback ends during it.
        EXPECT_TRUE (player.render (block));
        EXPECT_FALSE (player.isPlaying());
        // After the stop, the position reads as the file's duration, not as duration plus the
        // silent tail.
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), row.duration);

        block.clear();
        block.setSample (0, 0, 0.5f);
        EXPECT_FALSE (player.render (block));
        EXPECT_EQ (block.getSample (0, 0), 0.5f); // left untouched

        // The meta-only file has nothing to sound, so its whole recording must be silent.
        if (row.file == metaOnly)
        {
            EXPECT_EQ (firstNonZero (recording), -1);
        }
    }
}

TEST_F (MidiPreviewPlayerTest, TonalVoiceLevelPitchAndRelease)
{
    // A4 from the first sample; its note-off at tick 64 = sample 2000.
    const auto file = writeMidi (temp.file ("a4.mid"), { { { 0, on (1, 69) }, { 64, off (1, 69) } } });
    const auto recording = play (file, 12);
    // Phase step per sample for 440 Hz at 64 kHz; 0.16 is the tonal voice's peak at velocity 1.
    const double increment = 440.0 * juce::MathConstants<double>::twoPi / rate;

    // These samples include 1999, the last one before the note-off.
    for (int n : { 1, 17, 36, 100, 1999 })
        EXPECT_NEAR (recording[(size_t) n], 0.16 * std::sin (n * increment), 2.0e-5) << n;

    // 1057 release samples fading by 0.995 per sample are heard; the 1058th is not.
    constexpr int release = 2000;
    // The note-off sample still carries full level; the 0.995 fade first shows on the samples
    // after it.
    EXPECT_NEAR (recording[release], 0.16 * std::sin (release * increment), 2.0e-5);
    EXPECT_NEAR (recording[release + 500], 0.16 * std::pow (0.995, 500) * std::sin ((release + 500) * increment), 2.0e-5);
    // Sample 3056 is the last one heard, which makes 1057 samples counting from 2000.
    EXPECT_EQ (lastNonZero (recording), release + 1056);
}

TEST_F (MidiPreviewPlayerTest, DrumVoicesKickAndNoise)
{
    struct Row
    {
        int note;
        bool kick;
        double tau;
    };

    const Row rows[] = { { 36, true, 0.24 }, { 38, true, 0.24 }, { 42, false, 0.1 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.note);
        // Note-off at tick 128 = sample 4000 silences the drum at once.
        const auto file = writeMidi (temp.file ("drum" + juce::String (row.note) + ".mid"),
                                     { { { 0, on (10, row.note) }, { 128, off (10, row.note) } } });
        const auto recording = play (file, 10);
        // The level falls by this factor each sample; with tau 0.24 s it loses 1/e over 15360
        // samples.
        const double decay = std::exp (-1.0 / (row.tau * rate));
        // Notes 36 and 38 both use the kick voice, a 62 Hz sine under the same decay.
        const double increment = 62.0 * juce::MathConstants<double>::twoPi / rate;
        NoiseReference noise (row.note);

        // The reference is stepped on every sample so the noise stays in sequence, but only every
        // 250th sample is compared.
        for (int n = 0; n < 4000; ++n)
        {
            const double level = 0.2 * std::pow (decay, n);
            const double expected = row.kick ? level * std::sin (n * increment) : noise.next() * level * 0.72;

            if (n % 250 == 1)
            {
                // The tolerance is 1e-4 relative to the starting level of 0.2.
                EXPECT_NEAR (recording[(size_t) n], expected, 1.0e-4 * 0.2) << n;
            }
        }

        // With note-off at sample 4000, sample 3999 is the last one heard, so the drum has no
        // release tail.
        EXPECT_EQ (lastNonZero (recording), 3999);
        player.stopAndRewind();
    }
}

TEST_F (MidiPreviewPlayerTest, ToggleStartsStopsAndSwitchesFiles)
{
    // 4096 ticks are 2 s, so none of the renders below reaches the end of either file.
    const auto first = writeMidi (temp.file ("first.mid"), { { { 0, on (1, 60) }, { 4096, off (1, 60) } } });
    const auto second = writeMidi (temp.file ("second.mid"), { { { 0, on (1, 64) }, { 4096, off (1, 64) } } });
    juce::String error;
    juce::AudioBuffer<float> block (2, blockLength);

    ASSERT_TRUE (player.toggle (first, error));
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getLoadedFile(), first);
    EXPECT_TRUE (player.render (block));
    EXPECT_GT (player.getPositionSeconds(), 0.0);

    ASSERT_TRUE (player.toggle (first, error)); // the playing file: stop
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    EXPECT_FALSE (player.render (block));

    ASSERT_TRUE (player.toggle (first, error)); // again: from the start
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (player.render (block));

    ASSERT_TRUE (player.toggle (second, error)); // another file while one plays: switch and play it
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getLoadedFile(), second);
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    EXPECT_TRUE (error.isEmpty());

    player.unload();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getLoadedFile(), juce::File());
    EXPECT_EQ (player.getDurationSeconds(), 0.0);
    EXPECT_FALSE (player.render (block));
}

TEST_F (MidiPreviewPlayerTest, FailedLoadLeavesThePlayingPreviewPlaying)
{
    const auto good = writeMidi (temp.file ("good.mid"), { { { 0, on (1, 60) }, { 4096, off (1, 60) } } });
    const auto missing = temp.file ("missing.mid");
    const auto text = temp.file ("text.mid");
    text.replaceWithText ("MThd? not really");
    // With no tracks, the file holds only its header.
    const auto noTracks = writeMidi (temp.file ("empty.mid"), {});

    juce::String error;
    ASSERT_TRUE (player.toggle (good, error));
    juce::AudioBuffer<float> block (2, blockLength);
    ASSERT_TRUE (player.render (block));
    const double position = player.getPositionSeconds();

    const std::pair<juce::File, juce::String> rows[] = {
        { missing, "The MIDI file does not exist: " + missing.getFullPathName() },
        { text, "The file is not a valid Standard MIDI File." },
        { noTracks, "The MIDI file contains no playable events." },
    };

    for (const auto& [file, expectedError] : rows)
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (player.toggle (file, error));
        EXPECT_EQ (error, expectedError);
        EXPECT_FALSE (player.load (file, error));
        EXPECT_EQ (error, expectedError);
        EXPECT_TRUE (player.isPlaying());
        EXPECT_EQ (player.getLoadedFile(), good);
        // A failed load or toggle leaves the playing file, the playback state and the position
        // exactly as they were.
        EXPECT_EQ (player.getPositionSeconds(), position);
    }
}

TEST_F (MidiPreviewPlayerTest, RenderDoesNotAllocate)
{
    // Chords on three channels and drums: many events per block, never more than 24 notes at once.
    std::vector<TimedMessage> events;

    for (int beat = 0; beat < 16; ++beat)
    {
        const int tick = beat * 256;

        for (int note : { 48, 52, 55, 60 })
        {
            events.push_back ({ tick, on (1, note) });
            events.push_back ({ tick + 200, off (1, note) });
        }

        events.push_back ({ tick, on (10, beat % 2 == 0 ? 36 : 42) });
        events.push_back ({ tick + 60, off (10, beat % 2 == 0 ? 36 : 42) });
        // A controller event on a channel with no notes adds events to handle without adding
        // voices.
        events.push_back ({ tick + 7, juce::MidiMessage::controllerEvent (2, 7, 100) });
    }

    const auto file = writeMidi (temp.file ("busy.mid"), { events });
    juce::String error;
    ASSERT_TRUE (player.toggle (file, error));
    juce::AudioBuffer<float> block (2, blockLength);
    // The first render happens before counting starts, so any setup on the first block is not
    // counted.
    ASSERT_TRUE (player.render (block));

    hlc::test::ScopedAllocationCounter allocations;
    int rendered = 0;

    // The loop runs until render reports that playback ended: about 4096 ticks plus the 0.75 s
    // tail, around 352 blocks.
    while (player.render (block))
        ++rendered;

    EXPECT_EQ (allocations.count(), 0);
    EXPECT_GT (rendered, 100);
}

TEST_F (MidiPreviewPlayerTest, StealingVoicesAllocatesNothing)
{
    // Chords of 40 notes every 1/16 s, each held for 3/16 s: every chord steals voices from the ones before.
    std::vector<TimedMessage> events;

    for (int chord = 0; chord < 50; ++chord)
    {
        for (int note = 40; note < 80; ++note)
        {
            // 128 ticks are 1/16 s, and the note-off 384 ticks later is 3/16 s, so about three
            // chords overlap at any time.
            events.push_back ({ chord * 128, on (1, note) });
            events.push_back ({ chord * 128 + 384, off (1, note) });
        }
    }

    const auto file = writeMidi (temp.file ("dense.mid"), { events });
    juce::String error;
    ASSERT_TRUE (player.toggle (file, error)) << error;
    juce::AudioBuffer<float> block (2, blockLength);
    ASSERT_TRUE (player.render (block));

    hlc::test::ScopedAllocationCounter allocations;

    // 400 blocks last 3.125 s; the last note-off comes at 6656 ticks (3.25 s), so every block must
    // still report playback.
    for (int b = 0; b < 400; ++b)
        ASSERT_TRUE (player.render (block)) << "block " << b;

    EXPECT_EQ (allocations.count(), 0);
}

// Our synthesiser steals the voice the framework's would. Both get the same voices and the same events, and
// must agree on every voice's note after every event; the last note-on of each row steals `stolenVoice`.
struct StealCase
{
    const char* name;
    int voices;
    // For 'P' the number is ignored.
    std::vector<std::pair<char, int>> events; // '+' note on, '-' note off, 'P' sustain pedal down
    // The index of the only voice whose note may change on the last event.
    int stolenVoice;

    // Lets gtest print the case by its name.
    friend void PrintTo (const StealCase& c, std::ostream* os) { *os << c.name; }
};

class VoiceStealing : public testing::TestWithParam<StealCase> {};

TEST_P (VoiceStealing, ChoosesTheFrameworksVoice)
{
    const auto& c = GetParam();
    juce::Synthesiser framework;
    MidiPreviewPlayer::PreviewSynthesiser ours;

    // Both synthesisers are built the same way, so they differ only in how they steal.
    for (juce::Synthesiser* synth : { &framework, static_cast<juce::Synthesiser*> (&ours) })
    {
        for (int i = 0; i < c.voices; ++i)
            synth->addVoice (new MidiPreviewPlayer::PreviewVoice());

        synth->addSound (new MidiPreviewPlayer::PreviewSound (false));
        synth->setCurrentPlaybackSampleRate (rate);
    }

    // Called once all voices and the sound are in place.
    ours.prepareVoiceStealing();

    // Snapshot of each voice's (note, key down) pair; JUCE reports -1 for a voice playing nothing.
    const auto notes = [&c] (juce::Synthesiser& synth)
    {
        std::vector<std::pair<int, bool>> state;
        for (int i = 0; i < c.voices; ++i)
            state.emplace_back (synth.getVoice (i)->getCurrentlyPlayingNote(), synth.getVoice (i)->isKeyDown());
        return state;
    };

    std::vector<std::pair<int, bool>> before;

    for (const auto& [kind, note] : c.events)
    {
        // Taken before each event, so after the loop it holds the state just before the last
        // event.
        before = notes (ours);

        for (juce::Synthesiser* synth : { &framework, static_cast<juce::Synthesiser*> (&ours) })
        {
            if (kind == '+')
                synth->noteOn (1, note, 0.8f);
            else if (kind == '-')
                synth->noteOff (1, note, 0.0f, true);
            else
                synth->handleSustainPedal (1, true);
        }

        // The two must agree after every event, not only the last one.
        ASSERT_EQ (notes (ours), notes (framework)) << kind << note;
    }

    // The last event started a note on the stolen voice.
    const auto after = notes (ours);
    // The check below only makes sense if the last event is a note-on.
    ASSERT_EQ (c.events.back().first, '+');

    for (int i = 0; i < c.voices; ++i)
    {
        if (i == c.stolenVoice)
            EXPECT_EQ (after[(size_t) i], std::make_pair (c.events.back().second, true));
        else
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "voice " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, VoiceStealing,
    testing::Values (
        StealCase { "OldestOfTheInnerHeldNotes", 4, { { '+', 60 }, { '+', 64 }, { '+', 67 }, { '+', 72 }, { '+', 76 } }, 1 },
        StealCase { "AReleasedNoteBeforeAnOlderHeldOne", 4,
                    { { '+', 60 }, { '+', 64 }, { '+', 67 }, { '+', 72 }, { '-', 67 }, { '+', 76 } }, 2 },
        StealCase { "TheReleasedHighestNoteIsNotProtected", 4,
                    { { '+', 60 }, { '+', 64 }, { '+', 67 }, { '+', 72 }, { '-', 72 }, { '+', 76 } }, 3 },
        StealCase { "AKeyUpUnderThePedalBeforeAnOlderHeldOne", 4,
                    { { 'P', 0 }, { '+', 60 }, { '+', 64 }, { '+', 67 }, { '+', 72 }, { '-', 67 }, { '+', 76 } }, 2 },
        StealCase { "TheSameNoteAgainTakesItsOwnVoice", 4, { { '+', 60 }, { '+', 64 }, { '+', 67 }, { '+', 72 }, { '+', 67 } }, 2 },
        StealCase { "OnlyTheProtectedLeftGivesUpTheHighest", 2, { { '+', 60 }, { '+', 72 }, { '+', 48 } }, 1 },
        StealCase { "ASingleVoiceIsAlwaysTaken", 1, { { '+', 60 }, { '+', 62 } }, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (MidiPreviewPlayerTest, MessageThreadCallsWhileTheAudioThreadRenders)
{
    const auto a = writeMidi (temp.file ("a.mid"), { { { 0, on (1, 60) }, { 8, off (1, 60) }, { 16, on (10, 36) } } });
    const auto b = writeMidi (temp.file ("b.mid"), { { { 0, on (10, 42) }, { 4, on (1, 67) }, { 20, off (1, 67) } } });
    // Starts rendering at once and keeps going through every call below, until the test ends.
    BackgroundRenderer audioThread (player);
    juce::String error;

    for (int round = 0; round < 40; ++round)
    {
        ASSERT_TRUE (player.toggle (round % 2 == 0 ? a : b, error)) << error;
        juce::Thread::sleep (1);
        ASSERT_TRUE (player.load (round % 2 == 0 ? b : a, error)) << error;
        // Loading another file stops playback, even while one is playing.
        EXPECT_FALSE (player.isPlaying());
        ASSERT_TRUE (player.toggle (a, error));
        (void) player.getLoadedFile();
        player.stopAndRewind();
        ASSERT_TRUE (player.toggle (b, error));
        juce::Thread::sleep (1);
        player.unload();
        EXPECT_FALSE (player.isPlaying());
    }

    ASSERT_TRUE (player.toggle (a, error));
    // Checks that the renderer still produces blocks after all the switching.
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return audioThread.rendered.load() > 3; }));
}

} // namespace
