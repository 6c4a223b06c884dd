/*
 * Tests BpmAnalyzer's window planning and per-window analysis in isolation. planWindows is checked
 * against exact sample offsets. analyseWindow runs on ScriptedReader, which serves samples from a
 * function and counts its reads, so the tests can see the frame size, the number of frames read
 * and that too-short windows are rejected before any read. estimateFromEnvelope is checked on
 * impulse trains at the edges of its lag range and at its 128-frame minimum.
 */
#include "analysis/BpmAnalyzer.h"
#include "tests/analysis/SyntheticRhythm.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using hlc::BpmAnalyzer;
using Plan = std::vector<BpmAnalyzer::WindowRange>;

//==============================================================================
struct PlanCase
{
    const char* name;
    juce::int64 lengthInSamples;
    double sampleRate;
    // Expected windows in order; the plan for a zero-length song is empty.
    Plan expected;
};

class BpmWindowPlan : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P (BpmWindowPlan, ChoosesWindows)
{
    const auto& c = GetParam();
    const auto plan = BpmAnalyzer::planWindows (c.lengthInSamples, c.sampleRate);

    // The sizes are asserted first, so the loop never indexes past either vector.
    ASSERT_EQ (plan.size(), c.expected.size());
    for (size_t i = 0; i < plan.size(); ++i)
    {
        EXPECT_EQ (plan[i].startSample, c.expected[i].startSample) << "window " << i;
        EXPECT_EQ (plan[i].sampleCount, c.expected[i].sampleCount) << "window " << i;
    }
}

// Songs of 21 s and 22 s get a single 20 s window starting at 0, while 22.1 s already gets four
// overlapping windows.
INSTANTIATE_TEST_SUITE_P (
    Examples, BpmWindowPlan,
    ::testing::Values (
        // 20 s windows at 9.6, 49.6, 89.6 and 129.6 s.
        PlanCase { "song180s", 180 * 44100, 44100.0,
                   { { 423360, 882000 }, { 2187360, 882000 }, { 3951360, 882000 }, { 5715360, 882000 } } },
        PlanCase { "song21s", 21 * 44100, 44100.0, { { 0, 882000 } } },
        PlanCase { "song22s", 22 * 44100, 44100.0, { { 0, 882000 } } },
        // Starts 0.126, 0.651, 1.176 and 1.701 s: 5556.6 and 51861.6 round up, 28709.1 and 75014.1 down.
        PlanCase { "song22point1s", 974610, 44100.0,
                   { { 5557, 882000 }, { 28709, 882000 }, { 51862, 882000 }, { 75014, 882000 } } },
        // Short songs are analysed whole.
        PlanCase { "song6s", 6 * 48000, 48000.0, { { 0, 288000 } } },
        PlanCase { "song15s", 15 * 96000, 96000.0, { { 0, 1440000 } } },
        PlanCase { "empty", 0, 44100.0, {} }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// A reader that serves samples from a function and records how it is read.
class ScriptedReader : public juce::AudioFormatReader
{
public:
    using Signal = std::function<float (int channel, juce::int64 sample)>;

    // The base reader gets no input stream; the format fields are set directly, so analyseWindow
    // sees the requested rate, channel count and length.
    ScriptedReader (double rate, unsigned int channels, juce::int64 length, Signal signalToServe)
        : juce::AudioFormatReader (nullptr, "Scripted"), signal (std::move (signalToServe))
    {
        sampleRate = rate;
        numChannels = channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // Each call counts as one read and records its size; this is how the tests observe the frame
    // size and the frame count.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        ++reads;
        lastReadSize = numSamples;

        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destChannels[channel] != nullptr)
            {
                // Float samples are written through the int pointers, matching the
                // usesFloatingPointData flag set in the constructor.
                auto* out = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto position = startSampleInFile + i;
                    // Positions past the length read as zero, so a window may run beyond the end
                    // of the song.
                    out[i] = position < lengthInSamples ? signal (channel, position) : 0.0f;
                }
            }

        return true;
    }

    int reads = 0;
    int lastReadSize = 0;

private:
    Signal signal;
};

// Captures the buffer by reference, so the buffer must outlive the reader; every channel serves
// channel 0.
ScriptedReader::Signal fromBuffer (const juce::AudioBuffer<float>& audio)
{
    return [&audio] (int, juce::int64 position) { return audio.getSample (0, (int) position); };
}

ScriptedReader::Signal silence()
{
    return [] (int, juce::int64) { return 0.0f; };
}

TEST (BpmAnalyseWindow, RejectsWindowsBelowFourFramesWithoutReading)
{
    BpmAnalyzer analyzer;

    struct Case { double rate; juce::int64 count; };

    // Four frames are 8192 samples at up to 64 kHz and 16384 above.
    for (const auto& c : { Case { 44100.0, 8191 }, Case { 44100.0, 0 }, Case { 64000.0, 8191 }, Case { 64001.0, 16383 },
                           Case { 0.0, 100000 } })
    {
        // A rate of 0 must be rejected even with 100000 samples available, and no case may call
        // readSamples at all.
        ScriptedReader reader (c.rate, 1, 1000000, silence());
        // Start 0 with counts one sample short of four frames: 8191 at 44.1 and 64 kHz, and 16383
        // just above 64 kHz.
        const auto estimate = analyzer.analyseWindow (reader, 0, c.count);

        EXPECT_EQ (estimate.bpm, 0.0) << c.rate << " Hz, " << c.count;
        EXPECT_EQ (estimate.confidence, 0.0);
        EXPECT_EQ (reader.reads, 0) << c.rate << " Hz, " << c.count;
    }
}

TEST (BpmAnalyseWindow, FrameSizeDoublesAbove64kHz)
{
    BpmAnalyzer analyzer;

    struct Case { double rate; juce::int64 count; int frameSize; int frames; };

    // 25 frames: (8192 - 2048) / 256 + 1 and (16384 - 4096) / 512 + 1.
    for (const auto& c : { Case { 64000.0, 8192, 2048, 25 }, Case { 64001.0, 16384, 4096, 25 },
                           Case { 96000.0, 16384, 4096, 25 } })
    {
        ScriptedReader reader (c.rate, 2, 1000000, silence());
        // The start offset of 1000 is arbitrary; only read sizes and counts are checked, not the
        // estimate.
        analyzer.analyseWindow (reader, 1000, c.count);

        // Each frame is one read, so the last read size is the frame size and the read count is
        // the number of frames.
        EXPECT_EQ (reader.lastReadSize, c.frameSize) << c.rate << " Hz";
        EXPECT_EQ (reader.reads, c.frames) << c.rate << " Hz";
    }
}

TEST (BpmAnalyseWindow, NeedsAtLeast128Frames)
{
    // At 8 kHz, 128 frames (34560 samples, 4.3 s) leave lags 8..35, so a click track can be found.
    const double rate = 8000.0;
    const auto clicks = hlc::test::makeRhythm (hlc::test::RhythmStyle::Clicks, 120.0, rate, 5.0);
    BpmAnalyzer analyzer;

    // 34560 = 2048 + 127 × 256, which is exactly 128 frames at a hop of 256.
    ScriptedReader exact (rate, 1, clicks.getNumSamples(), fromBuffer (clicks));
    const auto estimate = analyzer.analyseWindow (exact, 0, 34560);
    EXPECT_EQ (exact.reads, 128);
    EXPECT_NEAR (estimate.bpm, 120.0, 120.0 * 0.04);
    EXPECT_GT (estimate.confidence, 0.05);

    ScriptedReader shorter (rate, 1, clicks.getNumSamples(), fromBuffer (clicks));
    // One sample fewer drops the last frame, since (34559 − 2048) / 256 + 1 = 127; the reader is
    // used, but no estimate comes out.
    const auto none = analyzer.analyseWindow (shorter, 0, 34559);
    EXPECT_EQ (shorter.reads, 127);
    EXPECT_EQ (none.bpm, 0.0);
    EXPECT_EQ (none.confidence, 0.0);
}

TEST (BpmAnalyseWindow, SilenceAndCancellingChannelsGiveNoEstimate)
{
    const double rate = 22050.0;
    const auto clicks = hlc::test::makeRhythm (hlc::test::RhythmStyle::Clicks, 100.0, rate, 8.0);
    const auto count = (juce::int64) clicks.getNumSamples();
    BpmAnalyzer analyzer;

    ScriptedReader silent (rate, 2, count, silence());
    const auto none = analyzer.analyseWindow (silent, 0, count);
    // Unlike a too-short window, silence is actually read, yet it gives neither a tempo nor a
    // confidence.
    EXPECT_GT (silent.reads, 0);
    EXPECT_EQ (none.bpm, 0.0);
    EXPECT_EQ (none.confidence, 0.0);

    // The channels are averaged: the same clicks in opposite polarity cancel out.
    ScriptedReader opposite (rate, 2, count, [&clicks] (int channel, juce::int64 position)
                             { return (channel == 0 ? 1.0f : -1.0f) * clicks.getSample (0, (int) position); });
    EXPECT_EQ (analyzer.analyseWindow (opposite, 0, count).bpm, 0.0);

    ScriptedReader leftOnly (rate, 2, count, [&clicks] (int channel, juce::int64 position)
                             { return channel == 0 ? clicks.getSample (0, (int) position) : 0.0f; });
    // A silent second channel only halves the averaged level, so the tempo is still found within 4
    // BPM.
    EXPECT_NEAR (analyzer.analyseWindow (leftOnly, 0, count).bpm, 100.0, 4.0);
}

//==============================================================================
TEST (BpmEnvelopeEstimate, BestLagMustLieInsideTheLagRange)
{
    // At 100 frames per second the lags run from 27 (222 BPM) to 110 (54.5 BPM). An impulse train scores best
    // at its own period; at the range's ends that gives no estimate, one lag inside it does.
    struct Case { int period; double bpm; };

    // At 100 frames per second a lag of L frames means 6000 / L BPM: 28 gives about 214.3 BPM and
    // 109 about 55.0 BPM.
    for (const auto& c : { Case { 27, 0.0 }, Case { 28, 6000.0 / 28 }, Case { 109, 6000.0 / 109 }, Case { 110, 0.0 } })
    {
        std::vector<double> envelope (1200, 0.0);
        // Impulses start at frame 5 and repeat every period frames across 1200 frames, which is 12
        // s.
        for (size_t k = 5; k < envelope.size(); k += (size_t) c.period)
            envelope[k] = 1.0;

        const auto estimate = BpmAnalyzer::estimateFromEnvelope (envelope, 100.0);

        // A bpm of 0 in the table marks the cases where the analyser must give no estimate.
        if (c.bpm == 0.0)
        {
            EXPECT_EQ (estimate.bpm, 0.0) << "period " << c.period;
            EXPECT_EQ (estimate.confidence, 0.0) << "period " << c.period;
        }
        else
        {
            EXPECT_NEAR (estimate.bpm, c.bpm, c.bpm * 0.01) << "period " << c.period;
            EXPECT_GT (estimate.confidence, 0.5) << "period " << c.period;
        }
    }
}

TEST (BpmEnvelopeEstimate, NeedsAtLeast128Frames)
{
    // 127 frames with a pulse every 10 frames at 20 frames per second, that is every 0.5 s, or 120
    // BPM.
    std::vector<double> pulses (127, 0.0);
    for (size_t k = 3; k < pulses.size(); k += 10)
        pulses[k] = 1.0;

    EXPECT_EQ (BpmAnalyzer::estimateFromEnvelope (pulses, 20.0).bpm, 0.0);   // fewer than 128 frames

    // Growing the envelope to 400 frames and filling pulses over the new tail gives the same 120
    // BPM train past the 128-frame minimum.
    pulses.resize (400, 0.0);
    for (size_t k = 3; k < pulses.size(); k += 10)
        pulses[k] = 1.0;
    EXPECT_NEAR (BpmAnalyzer::estimateFromEnvelope (pulses, 20.0).bpm, 120.0, 2.0);
}
} // namespace
