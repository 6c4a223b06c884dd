#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace hlc::ara
{

class AudioSource;

// Reads an audio source's samples from the host as an ordinary audio format reader (float data), so it can
// be wrapped by a buffering reader or copied to a file. It becomes invalid for good when the host changes
// the source's properties or samples or destroys the source; while the host has sample access switched
// off, reads fail but the reader stays valid.
class AudioSourceReader final : public juce::AudioFormatReader
{
public:
    explicit AudioSourceReader (AudioSource& source);
    ~AudioSourceReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool isValid() const noexcept { return valid.load (std::memory_order_acquire); }

private:
    friend class AudioSource;

    // Guards every link between sources and their readers; a source and a reader may be destroyed on
    // different threads.
    static juce::CriticalSection& getSourceLinkLock();

    // Called with the link lock held. Both wait for a read in progress to end.
    void detachFromSource();
    void waitForPendingRead();

    void clearDestination (int* const* destChannels, int numDestChannels, int startOffset, int numSamples) const noexcept;

    juce::ReadWriteLock readLock;
    AudioSource* source;
    std::atomic<bool> valid { true };
    juce::HeapBlock<float*> hostChannelPointers;
    int sourceChannelCount;

    JUCE_DECLARE_NON_COPYABLE (AudioSourceReader)
};

} // namespace hlc::ara
