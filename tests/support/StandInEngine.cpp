#include "tests/support/StandInEngine.h"

#include "tests/support/ProcessOutput.h"

#include <cmath>

namespace hlc::test
{
namespace
{
const juce::File sources (HLC_SOURCE_DIR);

// Installing and rendering take seconds; one that hangs fails its test instead of holding up the run.
constexpr int helperTimeoutMs = 180000;
} // namespace

bool installStandInEngine (const juce::File& folder, juce::String& output)
{
    return runToEnd ({ "/bin/bash", sources.getChildFile ("engine/install.sh").getFullPathName(), folder.getFullPathName() },
                     output, helperTimeoutMs)
        == 0;
}

juce::AudioBuffer<float> makeVoiceOverNoiseSong (int frames, float frequency, int harmonics, int noiseSeed)
{
    juce::AudioBuffer<float> song (2, frames);
    juce::Random random (noiseSeed);

    for (int i = 0; i < frames; ++i)
    {
        float voice = 0.0f;

        for (int k = 1; k <= harmonics; ++k)
            voice += 0.2f / (float) k * std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) k * (float) i / 44100.0f);

        song.setSample (0, i, voice + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        song.setSample (1, i, voice);
    }

    return song;
}

bool renderShortSong (const juce::File& wav, juce::String& output)
{
    // -B: no byte code written into the sources.
    return runToEnd ({ "/usr/bin/python3", "-B", sources.getChildFile ("tests/engine/midi_fixtures.py").getFullPathName(),
                       "song", wav.getFullPathName() },
                     output, helperTimeoutMs)
        == 0;
}

} // namespace hlc::test
