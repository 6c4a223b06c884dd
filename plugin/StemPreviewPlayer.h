#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace hlc
{

// Stem preview player. Unfinished: never loads, never renders.
class StemPreviewPlayer
{
public:
    StemPreviewPlayer() = default;

    void prepareToPlay (double, int) {}
    void releaseResources() {}

    bool load (const juce::File&, const juce::File&, juce::String& error)
    {
        error = "The stem preview is not available yet.";
        return false;
    }
    bool loadVocalOnly (const juce::File&, juce::String& error)
    {
        error = "The stem preview is not available yet.";
        return false;
    }
    void unload() {}
    void play() {}
    void pause() {}
    void stopAndRewind() {}
    void setPositionSeconds (double) {}
    double getPositionSeconds() const { return 0.0; }
    juce::File getVocalsFile() const { return {}; }
    juce::File getInstrumentalFile() const { return {}; }

    bool isLoaded() const noexcept { return false; }
    bool isPlaying() const noexcept { return false; }
    double getDurationSeconds() const noexcept { return 0.0; }

    bool render (juce::AudioBuffer<float>&, bool /*hostPlaying*/, bool /*followHost*/, float /*vocalGain*/,
                 float /*instrumentalGain*/, bool /*vocalMute*/, bool /*instrumentalMute*/, bool /*vocalSolo*/,
                 bool /*instrumentalSolo*/)
    {
        return false;
    }

private:
    JUCE_DECLARE_NON_COPYABLE (StemPreviewPlayer)
};

} // namespace hlc
