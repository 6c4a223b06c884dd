/*
 * Builds synthetic test tracks in memory by filling a mono line with one event per beat and
 * copying it to every channel. Clicks are short decaying sines, higher and louder on every fourth
 * beat. Drums put a falling-pitch kick and a bright noise hit on every beat and a darker noise hit
 * on odd beats, all over a quiet steady chord. The fixed random seed makes each call with the same
 * arguments produce the same samples.
 */
#include "tests/analysis/SyntheticRhythm.h"

#include <cmath>

namespace hlc::test
{

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

void addClick (std::vector<float>& out, double sampleRate, juce::int64 at, double frequency, float level)
{
    // Each click lasts 30 ms and is cut short at the end of the buffer; with a 6 ms decay it has
    // fallen to about e^-5 by then.
    const auto length = (juce::int64) (0.03 * sampleRate);

    for (juce::int64 i = 0; i < length && at + i < (juce::int64) out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        out[(size_t) (at + i)] += level * (float) (std::exp (-t / 0.006) * std::sin (twoPi * frequency * t));
    }
}

void addKick (std::vector<float>& out, double sampleRate, juce::int64 at)
{
    const auto length = (juce::int64) (0.25 * sampleRate);
    double phase = 0.0;

    for (juce::int64 i = 0; i < length && at + i < (juce::int64) out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        // The frequency sweeps from 160 Hz down toward 50 Hz; accumulating the phase keeps the
        // waveform continuous while the frequency changes.
        phase += twoPi * (50.0 + 110.0 * std::exp (-t / 0.03)) / sampleRate;
        out[(size_t) (at + i)] += 0.8f * (float) (std::exp (-t / 0.09) * std::sin (phase));
    }
}

void addNoiseHit (std::vector<float>& out, double sampleRate, juce::int64 at, double decaySeconds, float level,
                  bool bright, juce::Random& random)
{
    // The hit lasts six decay times, by which point the envelope is e^-6, about 0.25 percent of
    // its start.
    const auto length = (juce::int64) (6.0 * decaySeconds * sampleRate);
    float previous = 0.0f;

    for (juce::int64 i = 0; i < length && at + i < (juce::int64) out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // The difference of successive noise samples leaves mostly the high frequencies of a hi-hat.
        const float value = bright ? 0.5f * (noise - previous) : noise;
        previous = noise;
        // Only the darker hit gets a 190 Hz tone mixed into the noise; the bright one is pure
        // differenced noise.
        const float body = bright ? 0.0f : 0.4f * (float) std::sin (twoPi * 190.0 * t);
        out[(size_t) (at + i)] += level * (float) std::exp (-t / decaySeconds) * (value + body);
    }
}
} // namespace

juce::AudioBuffer<float> makeRhythm (RhythmStyle style, double bpm, double sampleRate, double seconds, int channels)
{
    // The length is rounded to the nearest sample: 12 s at 22050 Hz gives 264600 samples.
    const auto length = (juce::int64) std::llround (seconds * sampleRate);
    std::vector<float> mono ((size_t) length, 0.0f);
    // The fixed seed makes the noise, and so each generated file, the same on every run.
    juce::Random random (0x5eed);
    const double beatSeconds = 60.0 / bpm;

    if (style == RhythmStyle::Drums)
        for (juce::int64 i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            mono[(size_t) i] = 0.03f * (float) (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t)
                                                 + std::sin (twoPi * 329.6 * t));
        }

    for (int beat = 0;; ++beat)
    {
        // Each beat time is rounded from beat × 60 / bpm seconds, so rounding errors do not build
        // up: at 66 BPM and 44100 Hz, beat 1 falls at sample 40091.
        const auto at = (juce::int64) std::llround (beat * beatSeconds * sampleRate);
        if (at >= length)
            break;

        if (style == RhythmStyle::Clicks)
        {
            const bool downbeat = beat % 4 == 0;
            addClick (mono, sampleRate, at, downbeat ? 2500.0 : 1500.0, downbeat ? 0.9f : 0.6f);
            continue;
        }

        addKick (mono, sampleRate, at);
        // Odd beats, the second and fourth of each bar, also get the longer, darker noise hit.
        if (beat % 2 == 1)
            addNoiseHit (mono, sampleRate, at, 0.05, 0.5f, false, random);

        addNoiseHit (mono, sampleRate, at, 0.012, 0.2f, true, random);
    }

    // Every channel gets the same mono line; tests that need differing channels change the buffer
    // afterwards.
    juce::AudioBuffer<float> buffer (channels, (int) length);
    for (int channel = 0; channel < channels; ++channel)
        buffer.copyFrom (channel, 0, mono.data(), (int) length);

    return buffer;
}

} // namespace hlc::test
