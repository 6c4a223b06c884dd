// How much the effect's monitor path costs over the bare gain multiply it has to do: the same 64-sample
// stereo buffers go through HalcyraAudioProcessor::processBlock and through a plain gain loop, and the ratio
// of the two per-block times is printed.
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr int blocksPerRun = 200000;
constexpr int runs = 7;

template <typename Fn>
double bestNanosecondsPerBlock (Fn&& processOne)
{
    double best = 1.0e30;

    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < blocksPerRun; ++i)
            processOne();

        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        best = std::min (best, elapsed / blocksPerRun);
    }

    return best;
}

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (i + ch)));
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    HalcyraAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    auto* gainParam = processor.valueTreeState.getParameter ("monitorGainDb");
    gainParam->setValueNotifyingHost (gainParam->convertTo0to1 (-6.0f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fill (buffer);

    const double processorNs = bestNanosecondsPerBlock ([&]
    {
        processor.processBlock (buffer, midi);
        // Keep the signal from decaying into denormals/zeros over the run.
        buffer.applyGain (1.9952623f);
    });

    fill (buffer);
    const float gain = std::pow (10.0f, -0.3f);
    volatile float sink = 0.0f;

    const double bareNs = bestNanosecondsPerBlock ([&]
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < blockSize; ++i)
                data[i] *= gain;
        }

        buffer.applyGain (1.9952623f);
        sink = buffer.getSample (0, 0);
    });

    std::printf ("processBlock (monitor path): %.1f ns per 64-sample stereo block\n", processorNs);
    std::printf ("bare gain loop:              %.1f ns per 64-sample stereo block\n", bareNs);
    std::printf ("ratio: %.2f\n", processorNs / bareNs);
    processor.releaseResources();
    return 0;
}
