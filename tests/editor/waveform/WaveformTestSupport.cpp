/*
 * Provides the waveform test hooks. AnalysisWaveformTestAccess reads and writes the component's
 * status and waveform under its lock. FakeAudioFormat turns a text file of key=value settings into
 * a FakeReader that yields silence, a single click, repeatable noise or a read failure, and counts
 * every read. RecordingContext records fills and clips in absolute coordinates together with the
 * clip in force. makeSyntheticSong builds a stereo track with distinct low, mid and high sections
 * for the snapshot test.
 */
#include "tests/editor/waveform/WaveformTestSupport.h"

#include <cmath>

namespace hlc
{

juce::String AnalysisWaveformTestAccess::statusText() const
{
    // The component's lock is taken because the analysis thread writes these fields.
    const juce::ScopedLock sl (component.lock);
    return component.statusText;
}

AnalysisWaveformComponent::WaveformData AnalysisWaveformTestAccess::waveform() const
{
    const juce::ScopedLock sl (component.lock);
    // Returns a copy made under the lock, so the caller can inspect it after the lock is released.
    return component.waveform;
}

void AnalysisWaveformTestAccess::setWaveform (const AnalysisWaveformComponent::WaveformData& data)
{
    const juce::ScopedLock sl (component.lock);
    component.waveform = data;
}

namespace test
{

// One counter is shared by every reader and test. It is atomic because worker threads increment
// it.
std::atomic<long long> FakeAudioFormat::readCalls { 0 };

namespace
{
// Deterministic noise in -1..1 from a sample index and channel.
float noiseAt (juce::int64 index, int channel)
{
    // Mixes the index and channel through multiplies and xor-shifts. The same index and channel
    // always give the same value.
    auto x = (juce::uint64) index * 0x9E3779B97F4A7C15ull + (juce::uint64) (channel + 1) * 0xD1B54A32D192ED03ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The top 53 bits divided by 2^53 give a value in [0, 1), which is then mapped to [-1, 1).
    return (float) ((double) (x >> 11) / (double) (1ull << 53) * 2.0 - 1.0);
}

class FakeReader : public juce::AudioFormatReader
{
public:
    // Missing keys fall back to the defaults shown. The reader declares 32-bit float data, so
    // readSamples writes floats into the int buffers it is given.
    FakeReader (juce::InputStream* source, const juce::StringPairArray& settings) : AudioFormatReader (source, "Fake")
    {
        sampleRate = settings.getValue ("rate", "44100").getDoubleValue();
        numChannels = (unsigned int) settings.getValue ("channels", "2").getIntValue();
        lengthInSamples = settings.getValue ("length", "0").getLargeIntValue();
        noise = settings.getValue ("signal", "zero") == "noise";
        failAt = settings.getValue ("failAt", "-1").getLargeIntValue();
        clickAt = settings.getValue ("clickAt", "-1").getLargeIntValue();
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        ++FakeAudioFormat::readCalls;

        // A read fails as soon as its block would end past failAt. With failAt 50000, a
        // 2000-sample block starting at 49000 already fails.
        if (failAt >= 0 && startSampleInFile + numSamples > failAt)
            return false;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

            if (! noise)
            {
                juce::FloatVectorOperations::clear (dest, numSamples);

                // In the silent mode, only the sample at clickAt is set to 1.0, and only in the
                // block that contains it.
                if (clickAt >= startSampleInFile && clickAt < startSampleInFile + numSamples)
                    dest[clickAt - startSampleInFile] = 1.0f;

                continue;
            }

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Samples past the declared length are zero, and noise is scaled to ±0.5.
                dest[i] = index < lengthInSamples ? 0.5f * noiseAt (index, ch) : 0.0f;
            }
        }

        return true;
    }

private:
    bool noise = false;
    juce::int64 failAt = -1;
    juce::int64 clickAt = -1;
};
} // namespace

FakeAudioFormat::FakeAudioFormat() : juce::AudioFormat ("Fake", ".fake") {}

juce::AudioFormatReader* FakeAudioFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    // The whole stream is the settings text. Anything not starting with "rate=" is not treated as
    // this format.
    const auto text = source->readEntireStreamAsString().trim();

    if (! text.startsWith ("rate="))
    {
        if (deleteStreamIfOpeningFails)
            delete source;
        return nullptr;
    }

    juce::StringPairArray settings;
    // Tokens are split on spaces: the key is the text before the first '=' and the value the text
    // after it. A repeated key overwrites the earlier one.
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
        settings.set (token.upToFirstOccurrenceOf ("=", false, false), token.fromFirstOccurrenceOf ("=", false, false));

    // The reader takes the source stream, which AudioFormatReader deletes when the reader is
    // destroyed.
    return new FakeReader (source, settings);
}

juce::File writeFakeAudio (const juce::File& folder, const juce::String& name, const juce::String& settings)
{
    auto file = folder.getChildFile (name + ".fake");
    file.replaceWithText (settings);
    return file;
}

void registerFakeFormat (AnalysisWaveformComponent& component)
{
    // The format is added to the component's own format manager, and false keeps it from becoming
    // the default.
    AnalysisWaveformTestAccess (component).formats().registerFormat (new FakeAudioFormat(), false);
}

//==============================================================================
RecordingContext::RecordingContext()
{
    // Starts with one base state so state() always has an entry. restoreState never pops this last
    // one.
    stack.emplace_back();
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& area)
{
    // Each rectangle clip is logged with the origin applied. Clips from a rectangle list narrow
    // the state but are not logged.
    clips.push_back (area + state().origin);
    state().clip = state().clip.getIntersection (area + state().origin);
    return ! state().clip.isEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    state().clip = state().clip.getIntersection (list.getBounds() + state().origin);
    return ! state().clip.isEmpty();
}

void RecordingContext::restoreState()
{
    if (stack.size() > 1)
        stack.pop_back();
}

void RecordingContext::fillRect (const juce::Rectangle<float>& area)
{
    // Each fill records its absolute bounds, the current fill colour and the clip in force at that
    // moment.
    rectangles.push_back ({ area + state().origin.toFloat(), state().fill.colour, state().clip });
}

void RecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    paths.push_back ({ path.getBoundsTransformed (transform) + state().origin.toFloat(), state().fill.colour, state().clip });
}

//==============================================================================
juce::AudioBuffer<float> makeSyntheticSong (double sampleRate, double seconds)
{
    // The length is truncated to whole samples. The sections are an intro before 4 s, a chorus
    // from 12 to 20 s and a breakdown from 20 to 22 s, and the last 2 s fade linearly to silence.
    const int length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> song (2, length);
    song.clear();

    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = 0.5;
    const double bassNotes[] = { 55.0, 55.0, 73.42, 65.41 };
    const double chord[] = { 220.0, 277.18, 329.63, 440.0 };
    const double leadNotes[] = { 1760.0, 1975.5, 2217.5, 2637.0, 2349.3, 1975.5, 1760.0, 1318.5 };
    double bassPhase = 0.0, leadPhase = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        // A beat lasts half a second. beatPos is the time since the current beat began.
        const double beatPos = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);
        const bool intro = t < 4.0, chorus = t >= 12.0 && t < 20.0, breakdown = t >= 20.0 && t < 22.0;
        const double fade = t > seconds - 2.0 ? std::max (0.0, (seconds - t) / 2.0) : 1.0;

        // Pad: soft, slowly swelling chord in the mid band.
        const double swell = 0.5 + 0.5 * std::sin (twoPi * t / 8.0);
        double pad = 0.0;
        for (double f : chord)
            pad += std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t);
        pad *= (intro || breakdown ? 0.03 : 0.02) * (0.6 + 0.4 * swell);

        double low = 0.0, mid = 0.0, high = 0.0;

        if (! intro && ! breakdown)
        {
            // Kick on every beat: a falling sine.
            const double kickEnv = std::exp (-beatPos * 18.0);
            const double kickFreq = 48.0 + 90.0 * std::exp (-beatPos * 30.0);
            low += 0.55 * kickEnv * std::sin (twoPi * kickFreq * beatPos);

            // Bass: one note per bar.
            bassPhase += bassNotes[(beatIndex / 4) % 4] / sampleRate;
            const double bassEnv = 0.6 + 0.4 * std::exp (-beatPos * 6.0);
            low += 0.22 * bassEnv * (std::sin (twoPi * bassPhase) + 0.25 * std::sin (twoPi * 2.0 * bassPhase));
        }

        // Hi-hats on the off-beats: short noise bursts, brighter in the chorus.
        const double hatPos = std::fmod (t + beat / 2.0, beat);
        // Taking the difference of neighbouring noise samples tilts the burst toward high
        // frequencies.
        const double hatNoise = noiseAt (n, 7) - noiseAt (n - 1, 7);
        high += (chorus ? 0.16 : 0.07) * std::exp (-hatPos * 60.0) * hatNoise * (breakdown ? 0.0 : 1.0);

        if (chorus)
        {
            // Snare on beats 2 and 4, and a bright lead line.
            if (beatIndex % 2 == 1)
                mid += 0.3 * std::exp (-beatPos * 14.0) * (noiseAt (n, 3) * 0.7 + 0.3 * std::sin (twoPi * 190.0 * beatPos));

            leadPhase += leadNotes[(beatIndex) % 8] / sampleRate;
            high += 0.12 * (std::sin (twoPi * leadPhase) + 0.4 * std::sin (twoPi * 3.0 * leadPhase));
        }

        // The left and right channels weight the mid and high parts differently, so the two
        // channels are not identical.
        const double mixL = (low + mid + pad + high * 1.1) * fade;
        const double mixR = (low + mid * 0.8 + pad + high * 0.9) * fade;
        song.setSample (0, n, (float) mixL);
        song.setSample (1, n, (float) mixR);
    }

    return song;
}

} // namespace test
} // namespace hlc
