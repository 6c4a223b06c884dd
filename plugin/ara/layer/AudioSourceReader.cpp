/*
 * Presents a host audio source as a 32-bit float juce::AudioFormatReader. Construction copies the
 * source's format and registers the reader with the source under one process-wide link lock.
 * Destruction deregisters the reader unless the source has already detached it. Each read tries
 * the reader's own lock for reading without blocking, while detach and wait take it for writing.
 * So the source can block until a read ends, but a read never waits on the source. Failed reads
 * leave the requested destination zeroed.
 */
#include "plugin/ara/layer/AudioSourceReader.h"
#include "plugin/ara/layer/AudioSource.h"

#include <algorithm>

namespace hlc::ara
{

juce::CriticalSection& AudioSourceReader::getSourceLinkLock()
{
    // A function-local static is built on first use and shared by every source and reader.
    static juce::CriticalSection lock;
    return lock;
}

// A negative channel count from the host becomes zero.
AudioSourceReader::AudioSourceReader (AudioSource& audioSource)
    : juce::AudioFormatReader (nullptr, "ARA audio source"),
      source (&audioSource),
      sourceChannelCount (juce::jmax (0, audioSource.getChannelCount()))
{
    sampleRate = audioSource.getSampleRate();
    numChannels = (unsigned int) sourceChannelCount;
    lengthInSamples = audioSource.getSampleCount();
    bitsPerSample = 32;
    usesFloatingPointData = true;
    // At least one slot is allocated, even for a zero-channel source. The block holds the
    // per-channel host pointers so that reads allocate nothing.
    hostChannelPointers.calloc ((size_t) juce::jmax (1, sourceChannelCount));

    // juce::ReadWriteLock shrinks its list of reading threads when the first reader leaves: a reallocation
    // that would otherwise happen inside the first read on the audio thread.
    readLock.enterRead();
    readLock.exitRead();

    const juce::ScopedLock sl (getSourceLinkLock());
    audioSource.readers.push_back (this);
}

AudioSourceReader::~AudioSourceReader()
{
    const juce::ScopedLock sl (getSourceLinkLock());

    // A null source means the source already detached this reader and dropped it from its list.
    if (source != nullptr)
    {
        auto& list = source->readers;
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }
}

void AudioSourceReader::detachFromSource()
{
    // valid is cleared before the write lock is taken, so isValid reports the change even while a
    // read is still running.
    valid.store (false, std::memory_order_release);
    const juce::ScopedWriteLock sl (readLock);
    // Once the write lock is held no read is in progress, and any later read finds the null source
    // and fails.
    source = nullptr;
}

void AudioSourceReader::waitForPendingRead()
{
    // Taking and at once releasing the write lock returns only after any read that holds the read
    // lock has ended.
    const juce::ScopedWriteLock sl (readLock);
}

void AudioSourceReader::clearDestination (int* const* destChannels, int numDestChannels, int startOffset,
                                          int numSamples) const noexcept
{
    // The data is float despite the int pointers. Null channels are skipped.
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (destChannels[ch] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) + startOffset, numSamples);
}

bool AudioSourceReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part of the request past lengthInSamples and shrinks numSamples to what remains.
    // Example: length 1000, start 900 and 200 requested leaves 100 to read, with the last 100
    // destination samples cleared.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    // A reader whose source is being changed fails rather than waits: the change makes it invalid anyway.
    const juce::ScopedTryReadLock sl (readLock);

    // A failed try-lock means a detach or wait holds the lock right now.
    if (! sl.isLocked() || source == nullptr || ! source->isSampleAccessEnabled())
    {
        clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        return false;
    }

    // Source channels the caller did not ask for get null pointers. Destination channels past the
    // source's channel count are not touched.
    for (int ch = 0; ch < sourceChannelCount; ++ch)
        hostChannelPointers[ch] = (ch < numDestChannels && destChannels[ch] != nullptr)
                                      ? reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer
                                      : nullptr;

    if (source->readHostSamples (startSampleInFile, numSamples, hostChannelPointers.get()))
        return true;

    // A host failure is zero-filled too, so the caller never keeps partial host data.
    clearDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
    return false;
}

} // namespace hlc::ara
