#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

namespace hlc::ara
{

class AudioModification;

// A clip on the host's timeline that plays a stretch of an audio modification.
class PlaybackRegion
{
public:
    enum class IncludeHeadAndTail
    {
        no,
        yes
    };

    PlaybackRegion (AudioModification& modification, HostAudioSourceRef hostRef, const PlaybackRegionProperties& props);

    AudioModification& getAudioModification() const noexcept { return audioModification; }
    HostAudioSourceRef getHostRef() const noexcept { return hostRef; }
    const PlaybackRegionProperties& getProperties() const noexcept { return properties; }

    double getStartInPlaybackTime() const noexcept { return properties.startInPlaybackTime; }
    double getEndInPlaybackTime() const noexcept { return properties.startInPlaybackTime + properties.durationInPlaybackTime; }

    // Start and end of the played stretch, in samples of the audio modification (that is, of its source).
    juce::int64 getStartInAudioModificationSamples() const noexcept;
    juce::int64 getEndInAudioModificationSamples() const noexcept;

    // Where the region plays on the timeline, in samples at the given rate.
    juce::Range<juce::int64> getSampleRange (double sampleRate, IncludeHeadAndTail includeHeadAndTail) const noexcept;

private:
    friend class DocumentController;

    AudioModification& audioModification;
    HostAudioSourceRef hostRef;
    PlaybackRegionProperties properties;

    JUCE_DECLARE_NON_COPYABLE (PlaybackRegion)
};

} // namespace hlc::ara
