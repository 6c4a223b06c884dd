#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <memory>
#include <vector>

namespace hlc::ara
{

class AudioSource;
class PlaybackRegion;

// A version of an audio source that regions play; the plug-in applies no modification of its own.
class AudioModification
{
public:
    AudioModification (AudioSource& source, HostAudioSourceRef hostRef, const AudioModificationProperties& props);
    ~AudioModification();

    AudioSource& getAudioSource() const noexcept { return audioSource; }
    HostAudioSourceRef getHostRef() const noexcept { return hostRef; }
    const juce::String& getName() const noexcept { return properties.name; }
    const std::vector<std::unique_ptr<PlaybackRegion>>& getPlaybackRegions() const noexcept { return regions; }

private:
    friend class DocumentController;

    AudioSource& audioSource;
    HostAudioSourceRef hostRef;
    AudioModificationProperties properties;
    std::vector<std::unique_ptr<PlaybackRegion>> regions;

    JUCE_DECLARE_NON_COPYABLE (AudioModification)
};

} // namespace hlc::ara
