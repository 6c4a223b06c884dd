#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace hlc
{

// Plays a finished stem pair (vocal + instrumental, in sync) or a single vocal file through the plug-in's
// output. Disk reads happen on the player's own read-ahead thread; the audio thread only mixes what the two
// transports have buffered. The preview never loops: it stops once both stems have played to their end.
class StemPreviewPlayer
{
public:
    StemPreviewPlayer();
    ~StemPreviewPlayer();

    void prepareToPlay (double sampleRate, int blockSize);
    void releaseResources();

    bool load (const juce::File& vocals, const juce::File& instrumental, juce::String& error);
    bool loadVocalOnly (const juce::File& vocals, juce::String& error);
    void unload();

    void play();
    void pause();
    void stopAndRewind();
    void setPositionSeconds (double seconds);
    double getPositionSeconds() const;

    juce::File getVocalsFile() const;
    juce::File getInstrumentalFile() const;

    bool isLoaded() const noexcept { return loaded.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    double getDurationSeconds() const noexcept { return durationSeconds.load(); }

    // Audio thread. Either replaces the whole block with the preview and returns true, or leaves the block
    // untouched and returns false.
    bool render (juce::AudioBuffer<float>& block, bool hostPlaying, bool followHost, float vocalGain,
                 float instrumentalGain, bool vocalMute, bool instrumentalMute, bool vocalSolo,
                 bool instrumentalSolo);

private:
    bool loadInternal (const juce::File& vocals, const juce::File& instrumental, bool instrumentalRequired,
                       juce::String& error);
    void stopTransports();
    void detachSources();
    void waitForRenderToLeave() const noexcept;

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "HLC Stem Preview Read-Ahead" };
    juce::AudioTransportSource vocalTransport;
    juce::AudioTransportSource instrumentalTransport;
    std::unique_ptr<juce::AudioFormatReaderSource> vocalReaderSource;
    std::unique_ptr<juce::AudioFormatReaderSource> instrumentalReaderSource;
    juce::AudioBuffer<float> scratch;

    mutable juce::CriticalSection fileLock;
    juce::File vocalsFile;
    juce::File instrumentalFile;

    std::atomic<bool> loaded { false };
    std::atomic<bool> playing { false };
    std::atomic<double> durationSeconds { 0.0 };

    // What the audio thread looks at instead of the owning pointer: set after the instrumental is attached,
    // cleared before it is detached.
    std::atomic<bool> instrumentalAttached { false };
    // Set while render works with the transports; a detach waits until it is clear, so a render that passed
    // its checks just before an unload never reaches a source that is being taken away.
    std::atomic<bool> renderActive { false };

    double sampleRate = 44100.0;
    int blockSize = 512;

    JUCE_DECLARE_NON_COPYABLE (StemPreviewPlayer)
};

} // namespace hlc
