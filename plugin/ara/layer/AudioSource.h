#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <atomic>
#include <memory>
#include <vector>

namespace hlc::ara
{

class AudioModification;
class AudioSourceReader;
class Document;

// One audio source of the host's document: its format, whether the host lets the plug-in read its samples,
// and the readers currently open on it. Properties change only inside the host's edit cycles.
class AudioSource
{
public:
    AudioSource (Document& document, HostAudioSourceRef hostRef, HostAudioAccessController* hostAccess,
                 const AudioSourceProperties& properties);
    ~AudioSource();

    Document& getDocument() const noexcept { return document; }
    HostAudioSourceRef getHostRef() const noexcept { return hostRef; }
    const juce::String& getName() const noexcept { return properties.name; }
    double getSampleRate() const noexcept { return properties.sampleRate; }
    int getChannelCount() const noexcept { return properties.channelCount; }
    juce::int64 getSampleCount() const noexcept { return properties.sampleCount; }
    bool isSampleAccessEnabled() const noexcept { return sampleAccessEnabled.load (std::memory_order_acquire); }

    const std::vector<std::unique_ptr<AudioModification>>& getAudioModifications() const noexcept { return modifications; }

private:
    friend class DocumentController;
    friend class AudioSourceReader;

    void updateProperties (const AudioSourceProperties& newProperties);
    void enableSampleAccess (bool enable);
    void samplesChanged();
    AudioModification& addModification (HostAudioSourceRef hostRef, const AudioModificationProperties& props);
    void removeModification (AudioModification& modification);

    // Readers are told (under the shared reader lock) when the source changes or goes away.
    void invalidateReaders();
    void waitForReads();
    bool readHostSamples (juce::int64 samplePosition, juce::int64 samplesPerChannel, float* const* buffers) const;

    Document& document;
    HostAudioSourceRef hostRef;
    HostAudioAccessController* hostAccess;
    AudioSourceProperties properties;
    std::atomic<bool> sampleAccessEnabled { false };
    std::vector<std::unique_ptr<AudioModification>> modifications;
    std::vector<AudioSourceReader*> readers;

    JUCE_DECLARE_NON_COPYABLE (AudioSource)
};

} // namespace hlc::ara
