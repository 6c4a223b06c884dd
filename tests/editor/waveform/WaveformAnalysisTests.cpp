/*
 * Tests AnalysisWaveformComponent's file analysis and its static helpers. analyse() runs a fresh
 * component, with the fake audio format registered, over a real or fake file, so record shape,
 * channel mixing, column timing and failure messages are checked end to end. measure() calls
 * analyseWindow directly on a 2048-entry ring with a 2048-point FFT and a Hann window. This checks
 * window placement, RMS and band splitting on chosen signals. The post-processing tests pin
 * percentile, normaliseAmplitude, normaliseBands and smooth with worked numbers.
 */
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace hlc::test
{
namespace
{
using Waveform = AnalysisWaveformComponent::WaveformData;
// This ring length matches measure()'s 2048-point FFT and window, and ringWith builds every ring
// at this size.
constexpr int ringSize = 2048;

bool allZero (const std::vector<float>& values)
{
    // The comparison is exact, because silence and unused bands must come out as zero, not as a
    // small residue.
    return std::all_of (values.begin(), values.end(), [] (float v) { return v == 0.0f; });
}

struct Analysis
{
    bool ok = false;
    Waveform data;
    juce::String error;
};

Analysis analyse (const juce::File& file)
{
    AnalysisWaveformComponent view;
    // Registering the fake format lets files from writeFakeAudio be read, and the tests below also
    // pass it WAV files written with writeWav.
    registerFakeFormat (view);
    Analysis result;
    // data and error hold whatever analyseFile left in them, so callers check ok before trusting
    // the data.
    result.ok = view.analyseFile (file, result.data, result.error);
    return result;
}

// A ring whose `filled` most recent samples, ending just before `writeIndex`, are `recent` (oldest first)
// and whose other entries hold `rest`.
std::vector<float> ringWith (const std::vector<float>& recent, int writeIndex, float rest)
{
    std::vector<float> ring (ringSize, rest);
    const int count = (int) recent.size();

    for (int k = 0; k < count; ++k)
        ring[(size_t) ((writeIndex - count + k + 2 * ringSize) % ringSize)] = recent[(size_t) k];

    return ring;
}

std::vector<float> sine (int samples, double frequency, double sampleRate, double level = 1.0)
{
    std::vector<float> values ((size_t) samples);
    for (int n = 0; n < samples; ++n)
        values[(size_t) n] = (float) (level * std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate + 0.3));
    return values;
}

AnalysisWaveformComponent::ColumnValues measure (const std::vector<float>& ring, int writeIndex, int filled, int rate)
{
    // Order 11 gives 2048 points, the same as ringSize and the window length. The false argument
    // builds the Hann window without normalisation.
    juce::dsp::FFT fft (11);
    juce::dsp::WindowingFunction<float> window (2048, juce::dsp::WindowingFunction<float>::hann, false);
    return AnalysisWaveformComponent::analyseWindow (ring, writeIndex, filled, rate, fft, window);
}

void expectSameValues (const AnalysisWaveformComponent::ColumnValues& a, const AnalysisWaveformComponent::ColumnValues& b)
{
    EXPECT_FLOAT_EQ (a.amplitude, b.amplitude);
    EXPECT_FLOAT_EQ (a.low, b.low);
    EXPECT_FLOAT_EQ (a.mid, b.mid);
    EXPECT_FLOAT_EQ (a.high, b.high);
    EXPECT_FLOAT_EQ (a.air, b.air);
}
} // namespace

// Column count, rate, channel count and duration come from what the reader reports; the fake readers report a
// length without holding the samples.
TEST (WaveformAnalysis, RecordShapeFollowsTheReader)
{
    struct Case
    {
        const char* settings;
        size_t columns;
        int sampleRate;
        int channels;
        double seconds;
    };

    // The expected columns are what the rows imply. Six channels are reported as 2, and rates of
    // 6000 and 0 are reported as 8000. A rate of 22050.5 is reported as 22051, while its duration
    // still divides by 22050.5. Files of these short lengths, the empty one included, get 700
    // columns.
    const Case cases[] = {
        { "rate=44100 channels=2 length=44100", 700, 44100, 2, 1.0 },
        { "rate=44100 channels=2 length=1320000", 1200, 44100, 2, 1320000 / 44100.0 },
        { "rate=48000 channels=2 length=28800000", 1600, 48000, 2, 600.0 },
        { "rate=44100 channels=2 length=0", 700, 44100, 2, 0.0 },
        { "rate=44100 channels=1 length=770000", 700, 44100, 1, 770000 / 44100.0 },
        { "rate=44100 channels=6 length=1100000", 1000, 44100, 2, 1100000 / 44100.0 },
        { "rate=6000 channels=1 length=6000", 700, 8000, 1, 1.0 },
        { "rate=22050.5 channels=2 length=22050", 700, 22051, 2, 22050 / 22050.5 },
        { "rate=0 channels=1 length=100", 700, 8000, 1, 100.0 },
    };

    TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        const auto result = analyse (writeFakeAudio (folder.get(), "shape", c.settings));

        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        // Every band vector must have one entry per column, the same length as the amplitude
        // vector.
        EXPECT_EQ (result.data.amplitude.size(), c.columns);
        for (const auto* band : { &result.data.low, &result.data.mid, &result.data.high, &result.data.air })
            EXPECT_EQ (band->size(), c.columns);
        EXPECT_EQ (result.data.sampleRate, c.sampleRate);
        EXPECT_EQ (result.data.numChannels, c.channels);
        EXPECT_DOUBLE_EQ (result.data.durationSeconds, c.seconds);

        // All these readers deliver silence, including the empty file analysed as one sample.
        EXPECT_TRUE (allZero (result.data.amplitude));
        for (const auto* band : { &result.data.low, &result.data.mid, &result.data.high, &result.data.air })
            EXPECT_TRUE (allZero (*band));
    }
}

// The first two channels are averaged; further channels are ignored.
TEST (WaveformAnalysis, ChannelsAreAveragedFromTheFirstTwo)
{
    TempFolder folder;
    const double rate = 44100.0;
    const int length = 88200;
    const auto tone = makeSine (1, length, rate, 440.0, 0.5f);

    juce::Random random (7);
    // Channel ch holds gain times the tone, except that with noiseInThird the third channel holds
    // noise in [-0.5, 0.5) instead.
    const auto buildFile = [&] (const char* name, std::initializer_list<float> gains, bool noiseInThird)
    {
        juce::AudioBuffer<float> audio ((int) gains.size(), length);
        int ch = 0;
        for (float gain : gains)
        {
            for (int n = 0; n < length; ++n)
                audio.setSample (ch, n, ch == 2 && noiseInThird ? random.nextFloat() - 0.5f : gain * tone.getSample (0, n));
            ++ch;
        }
        const auto file = folder.file (name);
        EXPECT_TRUE (writeWav (file, audio, rate, 32));
        return file;
    };

    const auto mono = analyse (buildFile ("mono.wav", { 1.0f }, false));
    const auto leftOnly = analyse (buildFile ("left-only.wav", { 1.0f, 0.0f }, false));
    // Equal and opposite channels cancel to silence only when left and right are averaged. A
    // left-only analysis would still show the tone.
    const auto opposite = analyse (buildFile ("opposite.wav", { 1.0f, -1.0f }, false));
    // The first two channels cancel, so the noise in the third channel stays out of the amplitude
    // only if channels past the second are dropped.
    const auto threeChannels = analyse (buildFile ("three.wav", { 1.0f, -1.0f, 0.0f }, true));

    ASSERT_TRUE (mono.ok && leftOnly.ok && opposite.ok && threeChannels.ok);
    EXPECT_EQ (mono.data.numChannels, 1);
    EXPECT_EQ (leftOnly.data.numChannels, 2);
    EXPECT_EQ (threeChannels.data.numChannels, 2);

    EXPECT_FALSE (allZero (mono.data.amplitude));
    EXPECT_TRUE (allZero (opposite.data.amplitude)) << "left and right must be averaged";
    EXPECT_TRUE (allZero (threeChannels.data.amplitude)) << "a third channel must not be analysed";

    // Half the level in one channel only is the same song once the loudness is normalised.
    ASSERT_EQ (leftOnly.data.amplitude.size(), mono.data.amplitude.size());
    // Sampling every 37th column covers the whole run. The averaged left-only signal is half of
    // mono's level, and normalisation must remove that difference.
    for (size_t i = 0; i < mono.data.amplitude.size(); i += 37)
    {
        EXPECT_NEAR (leftOnly.data.amplitude[i], mono.data.amplitude[i], 1e-4) << "column " << i;
        EXPECT_NEAR (leftOnly.data.mid[i], mono.data.mid[i], 1e-4) << "column " << i;
    }
}

// Only the `filled` most recent samples count, in time order, wherever the ring's write index stands.
TEST (WaveformAnalysis, WindowUsesOnlyTheMostRecentSamplesInOrder)
{
    struct Case
    {
        int writeIndex;
        int filled;
    };

    // Write indices at the start, middle and last slot are combined with fills from 1 to 2048. The
    // recent samples sometimes wrap past the ring's end (1500 with 2048, 10 with 700) and
    // sometimes do not.
    const Case cases[] = { { 100, 64 }, { 0, 2048 }, { 1500, 2048 }, { 2047, 2000 }, { 5, 1 }, { 10, 700 } };
    const auto tail = sine (2048, 3000.0, 44100.0, 0.6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "write index " << c.writeIndex << ", filled " << c.filled);
        const std::vector<float> recent (tail.end() - c.filled, tail.end());

        // The reference puts the samples at the end of the ring, with write index 0. Measuring
        // them at another write index, with stale entries of 0 or 0.9, must give the same values,
        // which shows older entries are never read.
        const auto reference = measure (ringWith (recent, 0, 0.0f), 0, c.filled, 44100);
        expectSameValues (measure (ringWith (recent, c.writeIndex, 0.0f), c.writeIndex, c.filled, 44100), reference);
        expectSameValues (measure (ringWith (recent, c.writeIndex, 0.9f), c.writeIndex, c.filled, 44100), reference);
    }
}

// An early window is right-aligned and zero-padded in front: apart from the amplitude's divisor it is the
// full window whose older samples are silent.
TEST (WaveformAnalysis, EarlyWindowIsZeroPaddedInFront)
{
    // 512 samples of whole cycles, so the mean is zero and removing it changes nothing.
    const auto recent = sine (512, 44100.0 / 64.0, 44100.0, 0.5);
    // This is the full window the early one should be equivalent to: 1536 zeros followed by the
    // same 512 samples.
    std::vector<float> padded (2048 - 512, 0.0f);
    padded.insert (padded.end(), recent.begin(), recent.end());

    // The stale entries are 0.7, so any reading of them would show up as a difference.
    const auto early = measure (ringWith (recent, 900, 0.7f), 900, 512, 44100);
    const auto full = measure (ringWith (padded, 900, 0.7f), 900, 2048, 44100);

    EXPECT_NEAR (early.amplitude, full.amplitude * 2.0f, 1e-5); // RMS over 512 instead of 2048 samples
    EXPECT_NEAR (early.low, full.low, full.low * 1e-3 + 1e-3);
    EXPECT_NEAR (early.mid, full.mid, full.mid * 1e-3);
    EXPECT_NEAR (early.high, full.high, full.high * 1e-3 + 1e-3);
    EXPECT_GT (early.mid, 0.0f);

    // With nothing filled, the result must equal a default-constructed ColumnValues.
    const auto empty = measure (ringWith ({}, 0, 0.7f), 0, 0, 44100);
    expectSameValues (empty, {});
}

TEST (WaveformAnalysis, AmplitudeIsTheRmsWithoutTheMean)
{
    // The samples alternate 0.75 and -0.25, so the mean is 0.25 and each deviation is ±0.5. The
    // RMS without the mean is therefore 0.5, while with the mean it would be about 0.56.
    std::vector<float> recent (1000, 0.25f);
    for (size_t n = 0; n < recent.size(); ++n)
        recent[n] += (n % 2 == 0) ? 0.5f : -0.5f;

    EXPECT_NEAR (measure (ringWith (recent, 300, 0.0f), 300, 1000, 44100).amplitude, 0.5f, 1e-6);

    // A constant 0.8 never deviates from its mean, so its amplitude is 0.
    const std::vector<float> constant (2048, 0.8f);
    const auto dc = measure (ringWith (constant, 0, 0.0f), 0, 2048, 44100);
    EXPECT_NEAR (dc.amplitude, 0.0f, 1e-6);
}

// Each sine lands in its band, the cross-fades split it evenly at their middle, and the four bands together
// always carry the whole spectrum, so the weights add up to 1 at every frequency.
TEST (WaveformAnalysis, BandsSplitTheSpectrumCompletely)
{
    struct Case
    {
        double frequency;
        float low, mid, high, air; // expected shares of the power
    };

    // The rows place tones inside each band and at the crossover centres of 250, 1900 and 5100 Hz,
    // where the power must split evenly between the neighbouring bands.
    const Case cases[] = {
        { 100.0, 1, 0, 0, 0 },      { 210.0, 1, 0, 0, 0 },      { 250.0, 0.5f, 0.5f, 0, 0 }, { 1000.0, 0, 1, 0, 0 },
        { 1900.0, 0, 0.5f, 0.5f, 0 }, { 3000.0, 0, 0, 1, 0 },   { 5100.0, 0, 0, 0.5f, 0.5f }, { 8000.0, 0, 0, 0, 1 },
        { 16000.0, 0, 0, 0, 1 },
    };

    // The band values act as amplitudes, so the sum of their squares is the window's total power.
    const auto totalPower = [] (const AnalysisWaveformComponent::ColumnValues& v)
    {
        return (double) v.low * v.low + (double) v.mid * v.mid + (double) v.high * v.high + (double) v.air * v.air;
    };

    // A full-level 1 kHz sine sets the reference power. Every other tone has the same level, so
    // its total must match this within 2%.
    const auto reference = totalPower (measure (ringWith (sine (2048, 1000.0, 44100.0), 0, 0.0f), 0, 2048, 44100));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz");
        const auto v = measure (ringWith (sine (2048, c.frequency, 44100.0), 0, 0.0f), 0, 2048, 44100);
        const auto total = totalPower (v);

        EXPECT_NEAR (v.low * v.low / total, c.low, 0.03);
        EXPECT_NEAR (v.mid * v.mid / total, c.mid, 0.03);
        EXPECT_NEAR (v.high * v.high / total, c.high, 0.03);
        EXPECT_NEAR (v.air * v.air / total, c.air, 0.03);
    }

    // This sweeps 150 Hz to 20 kHz in 3.1% steps, about 160 frequencies, so a dip or bump anywhere
    // in the cross-fades would show up.
    for (double f = 150.0; f < 20000.0; f *= 1.031)
        EXPECT_NEAR (totalPower (measure (ringWith (sine (2048, f, 44100.0), 0, 0.0f), 0, 2048, 44100)) / reference, 1.0, 0.02)
            << f << " Hz";

    // These points sit just either side of each crossover centre, where two bands' weights change
    // fastest.
    for (double f : { 230.0, 240.0, 260.0, 270.0, 1800.0, 1850.0, 1950.0, 2000.0, 4850.0, 5000.0, 5250.0, 5350.0 })
        EXPECT_NEAR (totalPower (measure (ringWith (sine (2048, f, 44100.0), 0, 0.0f), 0, 2048, 44100)) / reference, 1.0, 0.02)
            << f << " Hz";
}

TEST (WaveformAnalysis, SineBelowTheLowEdgeIsAllLowBeforeSmoothing)
{
    const auto v = measure (ringWith (sine (2048, 120.0, 44100.0), 0, 0.0f), 0, 2048, 44100);

    Waveform record;
    record.amplitude = { v.amplitude };
    record.low = { v.low };
    record.mid = { v.mid };
    record.high = { v.high };
    record.air = { v.air };
    // normaliseBands turns the four values into shares of their sum, so low should come out at
    // about 1.
    AnalysisWaveformComponent::normaliseBands (record);

    // The Hann window's side lobes leak a trace above 225 Hz; the shares hold it as a square root.
    EXPECT_NEAR (record.low[0], 1.0f, 0.005);
    EXPECT_NEAR (record.mid[0], 0.0f, 0.005);
    EXPECT_NEAR (record.high[0], 0.0f, 0.005);
    EXPECT_NEAR (record.air[0], 0.0f, 0.005);
}

// At 8 kHz nothing reaches the air band; a reader that reports a lower rate is analysed as 8 kHz.
TEST (WaveformAnalysis, LowRatesLeaveTheAirBandEmpty)
{
    std::vector<float> noise (2048);
    juce::Random random (3);
    for (auto& v : noise)
        v = random.nextFloat() - 0.5f;

    // At 8000 Hz the Nyquist limit is 4000 Hz, below the high/air crossover near 5100 Hz. The air
    // band is therefore exactly zero, while the high band still gets noise.
    const auto at8k = measure (ringWith (noise, 0, 0.0f), 0, 2048, 8000);
    EXPECT_EQ (at8k.air, 0.0f);
    EXPECT_GT (at8k.high, 0.0f);
    EXPECT_GT (measure (ringWith (noise, 0, 0.0f), 0, 2048, 44100).air, 0.0f);

    TempFolder folder;
    // A 6000 Hz fake file is analysed as 8000 Hz, so its air band must be empty in every column.
    const auto result = analyse (writeFakeAudio (folder.get(), "6k", "rate=6000 channels=1 length=60000 signal=noise"));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.data.sampleRate, 8000);
    EXPECT_TRUE (allZero (result.data.air));
    EXPECT_FALSE (allZero (result.data.high));
    EXPECT_FALSE (allZero (result.data.amplitude));
}

TEST (WaveformAnalysis, ToneFileGivesSteadyColumns)
{
    TempFolder folder;
    const auto file = folder.file ("tone.wav");
    // This is 10 s of a stereo 150 Hz tone at half level, stored as 24-bit. Since 150 Hz lies
    // below the low/mid crossover, every column's share sits in the low band.
    ASSERT_TRUE (writeWav (file, makeSine (2, 441000, 44100.0, 150.0, 0.5f), 44100.0, 24));

    const auto result = analyse (file);
    ASSERT_TRUE (result.ok) << result.error;
    ASSERT_EQ (result.data.amplitude.size(), 700u);

    // Past the first window every column sees the same steady tone.
    for (size_t i = 10; i < 700; ++i)
    {
        EXPECT_NEAR (result.data.amplitude[i], 1.0f, 0.01f) << "column " << i;
        EXPECT_NEAR (result.data.low[i], 1.0f, 1e-3f) << "column " << i;
        EXPECT_NEAR (result.data.low[i] + result.data.mid[i] + result.data.high[i] + result.data.air[i], 1.0f, 1e-4f);
    }
}

// 1600 columns of 3072 samples each: column k's share is [3072k, 3072k + 3072) and its centre sample
// 3072k + 1536 ends its window of 2048 samples, [3072k - 512, 3072k + 1535]. A click 512 samples into a share
// therefore lies in that column's window only; measured half a column early or late, no window holds it.
TEST (WaveformAnalysis, ClickLandsInTheColumnMeasuredAtItsCentre)
{
    struct Case
    {
        juce::int64 clickAt;
        size_t column;
    };

    // A click at 3072k + 512 lies only in column k's window. For k = 7 that is sample 22016,
    // inside [20992, 23039].
    const Case cases[] = { { 512, 0 }, { 3072 * 7 + 512, 7 }, { 3072 * 1000 + 512, 1000 }, { 3072 * 1599 + 512, 1599 } };
    TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "click at sample " << c.clickAt);
        // 4915200 samples is exactly 1600 shares of 3072 samples, matching the column count
        // asserted below.
        const auto result = analyse (writeFakeAudio (folder.get(), "click-" + juce::String (c.clickAt),
                                                     "rate=8000 channels=1 length=4915200 clickAt=" + juce::String (c.clickAt)));
        ASSERT_TRUE (result.ok) << result.error;
        const auto& amplitude = result.data.amplitude;
        ASSERT_EQ (amplitude.size(), 1600u);

        // Smoothing spreads the click over its neighbours, but its own column stays the loudest by far.
        const auto loudest = (size_t) std::distance (amplitude.begin(), std::max_element (amplitude.begin(), amplitude.end()));
        EXPECT_EQ (loudest, c.column);
        EXPECT_GT (amplitude[c.column], 0.5f);

        // For column 0, the left neighbour wraps to the largest size_t value and fails the bounds
        // check. The last column's right neighbour is skipped the same way.
        for (const auto neighbour : { c.column - 1, c.column + 1 })
        {
            if (neighbour < amplitude.size())
            {
                EXPECT_LT (amplitude[neighbour], 0.5f * amplitude[c.column]) << "column " << neighbour;
            }
        }
    }
}

TEST (WaveformAnalysis, FailuresGiveTheirReason)
{
    TempFolder folder;
    const auto notAudio = folder.file ("notes.wav");
    notAudio.replaceWithText ("not a wave file");

    struct Case
    {
        juce::File file;
        const char* error;
    };

    // A missing file and a text file both fail when opened, with the same message. A decoder that
    // fails part way, or at its first sample, gives a separate message.
    const Case cases[] = {
        { folder.file ("missing.wav"), "unsupported or unreadable audio file" },
        { notAudio, "unsupported or unreadable audio file" },
        { writeFakeAudio (folder.get(), "broken", "rate=44100 channels=2 length=100000 signal=noise failAt=20000"),
          "audio decoder stopped while reading source" },
        { writeFakeAudio (folder.get(), "broken-at-once", "rate=44100 channels=1 length=100000 failAt=0"),
          "audio decoder stopped while reading source" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto result = analyse (c.file);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, c.error);
    }
}

//==============================================================================
TEST (WaveformPostProcessing, Percentile)
{
    struct Case
    {
        std::vector<float> values;
        double fraction;
        float expected;
    };

    // These rows pin the edge rules. An empty list yields 1, and fractions below 0 or above 1 act
    // as 0 and 1, giving 10 and 60.
    const Case cases[] = {
        { {}, 0.5, 1.0f },
        { { 5.0f, 1.0f, 3.0f }, 0.5, 3.0f },
        { { 60, 10, 50, 20, 40, 30 }, 0.5, 40.0f }, // index 2.5 goes up, not to the even 2
        { { 60, 10, 50, 20, 40, 30 }, 0.0, 10.0f },
        { { 60, 10, 50, 20, 40, 30 }, 1.0, 60.0f },
        { { 60, 10, 50, 20, 40, 30 }, 1.7, 60.0f },
        { { 60, 10, 50, 20, 40, 30 }, -0.4, 10.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AnalysisWaveformComponent::percentile (c.values, c.fraction), c.expected) << "fraction " << c.fraction;
}

TEST (WaveformPostProcessing, NormaliseAmplitude)
{
    std::vector<float> empty;
    AnalysisWaveformComponent::normaliseAmplitude (empty);
    EXPECT_TRUE (empty.empty());

    std::vector<float> silent (50, 0.0f);
    AnalysisWaveformComponent::normaliseAmplitude (silent);
    EXPECT_TRUE (allZero (silent));

    // 126 values: the reference is the second largest (index 124), so the one peak is clipped at 1.
    std::vector<float> values;
    for (int i = 1; i <= 125; ++i)
        values.push_back ((float) i);
    values.push_back (1000.0f);
    auto expected = values;

    AnalysisWaveformComponent::normaliseAmplitude (values);

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], std::min (1.0, std::pow (expected[i] / 125.0, 0.82)), 1e-6) << "value " << expected[i];

    // A tiny reference is raised to 1e-6.
    std::vector<float> tiny { 0.0f, 5.0e-7f };
    AnalysisWaveformComponent::normaliseAmplitude (tiny);
    EXPECT_EQ (tiny[0], 0.0f);
    // 5e-7 divided by the raised reference of 1e-6 is 0.5, which maps to 0.5 to the power 0.82,
    // about 0.566.
    EXPECT_NEAR (tiny[1], std::pow (0.5, 0.82), 1e-6);
}

TEST (WaveformPostProcessing, NormaliseBands)
{
    struct Case
    {
        float in[4];
        float out[4];
    };

    // Each column's four bands are divided by their sum. An all-zero column stays zero, and so
    // does a column whose sum is as small as 1e-13.
    const Case cases[] = {
        { { 1, 1, 1, 1 }, { 0.25f, 0.25f, 0.25f, 0.25f } },
        { { 3, 1, 0, 0 }, { 0.75f, 0.25f, 0, 0 } },
        { { 0, 0, 2, 6 }, { 0, 0, 0.25f, 0.75f } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { 1e-13f, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    Waveform record;
    for (const auto& c : cases)
    {
        record.amplitude.push_back (0.5f);
        record.low.push_back (c.in[0]);
        record.mid.push_back (c.in[1]);
        record.high.push_back (c.in[2]);
        record.air.push_back (c.in[3]);
    }

    // A longer vector keeps its extra column untouched.
    record.low.push_back (7.0f);

    AnalysisWaveformComponent::normaliseBands (record);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (testing::Message() << "case " << i);
        EXPECT_FLOAT_EQ (record.low[i], cases[i].out[0]);
        EXPECT_FLOAT_EQ (record.mid[i], cases[i].out[1]);
        EXPECT_FLOAT_EQ (record.high[i], cases[i].out[2]);
        EXPECT_FLOAT_EQ (record.air[i], cases[i].out[3]);
        EXPECT_EQ (record.amplitude[i], 0.5f);
    }

    EXPECT_EQ (record.low.back(), 7.0f);
}

TEST (WaveformPostProcessing, Smooth)
{
    struct Case
    {
        std::vector<float> in;
        float amount;
        std::vector<float> out;
    };

    // Empty and single-entry input pass through unchanged, a constant stays constant, and an
    // amount of 1 leaves the input as it is. The rows with an amount of 0.5 fix the exact filter,
    // including its ends.
    const Case cases[] = {
        { {}, 0.5f, {} },
        { { 0.3f }, 0.5f, { 0.3f } },
        { { 0.0f, 1.0f }, 0.5f, { 0.075f, 0.5f } },
        { { 1.0f, 0.0f, 0.0f }, 0.5f, { 0.90625f, 0.4625f, 0.25f } },
        { { 0.4f, 0.4f, 0.4f, 0.4f }, 0.78f, { 0.4f, 0.4f, 0.4f, 0.4f } },
        { { 1.0f, 0.0f, 1.0f }, 1.0f, { 1.0f, 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        auto values = c.in;
        AnalysisWaveformComponent::smooth (values, c.amount);
        ASSERT_EQ (values.size(), c.out.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.out[i], 1e-6) << "entry " << i << " of " << values.size();
    }
}

} // namespace hlc::test
