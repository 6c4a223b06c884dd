#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hlc
{

// MIDI preview player. Unfinished: never loads, never renders.
class MidiPreviewPlayer
{
public:
    MidiPreviewPlayer() = default;

    void prepareToPlay (double) {}
    void releaseResources() {}

    bool toggle (const juce::File&, juce::String& error)
    {
        error = "The MIDI preview is not available yet.";
        return false;
    }
    void stopAndRewind() {}
    void unload() {}
    juce::File getLoadedFile() const { return {}; }
    bool isPlaying() const noexcept { return false; }

    bool render (juce::AudioBuffer<float>&) { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE (MidiPreviewPlayer)
};

} // namespace hlc
