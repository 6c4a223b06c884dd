#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hlc::test
{

enum class RhythmStyle
{
    Clicks,   // a metronome: one click per beat, the first of each bar higher and louder
    Drums     // kick and hi-hat on every beat, snare on 2 and 4, over a quiet sustained chord
};

// A deterministic rhythm track at the given tempo, the same on every channel.
juce::AudioBuffer<float> makeRhythm (RhythmStyle style, double bpm, double sampleRate, double seconds, int channels = 1);

} // namespace hlc::test
