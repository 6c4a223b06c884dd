#pragma once

#include "plugin/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace hlc::test
{

inline void process (HalcyraAudioProcessor& p, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

// A one-note MIDI file (A4 for two seconds at 960 ticks per quarter note).
inline juce::File writeMidi (const juce::File& file)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0.0);
    sequence.addEvent (juce::MidiMessage::noteOff (1, 69), 96000.0);
    sequence.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (sequence);
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

// Calls processBlock from another thread, as a host's audio thread would, until destroyed: stopping a playing
// stem preview waits for the audio thread's next block.
class AudioThread
{
public:
    explicit AudioThread (HalcyraAudioProcessor& p, int blockSize = 480) : processor (p)
    {
        thread = std::thread ([this, blockSize]
        {
            juce::AudioBuffer<float> block (2, blockSize);

            while (! stopRequested.load())
            {
                block.clear();
                process (processor, block);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    ~AudioThread()
    {
        stopRequested.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    HalcyraAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

} // namespace hlc::test
