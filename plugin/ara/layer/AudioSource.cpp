/*
 * Keeps one host audio source's state and links it to the readers open on it. Changing properties
 * or samples, or destroying the source, detaches every registered reader under the shared link
 * lock, so no detached reader keeps a pointer to this source. Switching sample access off instead
 * waits for reads that are already running. Modifications are owned here and removed by address,
 * and sample reads go straight to the host's access controller.
 */
#include "plugin/ara/layer/AudioSource.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioSourceReader.h"

#include <algorithm>

namespace hlc::ara
{

AudioSource::AudioSource (Document& doc, HostAudioSourceRef ref, HostAudioAccessController* access,
                          const AudioSourceProperties& props)
    : document (doc), hostRef (ref), hostAccess (access), properties (props)
{
}

AudioSource::~AudioSource()
{
    // Detaching first means no reader can reach this source while its members are being destroyed.
    invalidateReaders();
    modifications.clear();
}

void AudioSource::updateProperties (const AudioSourceProperties& newProperties)
{
    // Readers were set up for the old format, so they are made invalid before the new properties
    // take effect.
    invalidateReaders();
    properties = newProperties;
}

void AudioSource::enableSampleAccess (bool enable)
{
    // The flag is stored before the wait, so a read that starts after the wait sees access off and
    // fails instead of calling the host.
    sampleAccessEnabled.store (enable, std::memory_order_release);

    // Once access is off, no read that began before may still be talking to the host.
    if (! enable)
        waitForReads();
}

void AudioSource::samplesChanged()
{
    invalidateReaders();
}

AudioModification& AudioSource::addModification (HostAudioSourceRef ref, const AudioModificationProperties& props)
{
    // The reference points into the owned object. It stays valid until removeModification, because
    // a unique_ptr keeps the object's address when the vector grows.
    modifications.push_back (std::make_unique<AudioModification> (*this, ref, props));
    return *modifications.back();
}

void AudioSource::removeModification (AudioModification& modification)
{
    // Removes by identity, which destroys the object. A modification not owned by this source
    // leaves the list unchanged.
    modifications.erase (std::remove_if (modifications.begin(), modifications.end(),
                                         [&] (const auto& m) { return m.get() == &modification; }),
                         modifications.end());
}

void AudioSource::invalidateReaders()
{
    const juce::ScopedLock sl (AudioSourceReader::getSourceLinkLock());

    // Each reader clears its source pointer after its own read in progress ends. The list must be
    // emptied here because a detached reader no longer removes itself on destruction.
    for (auto* reader : readers)
        reader->detachFromSource();

    readers.clear();
}

void AudioSource::waitForReads()
{
    const juce::ScopedLock sl (AudioSourceReader::getSourceLinkLock());

    // Taking each reader's write lock in turn blocks until that reader's current read ends. The
    // readers stay registered and valid.
    for (auto* reader : readers)
        reader->waitForPendingRead();
}

bool AudioSource::readHostSamples (juce::int64 samplePosition, juce::int64 samplesPerChannel, float* const* buffers) const
{
    // Without an access controller every read fails, and the reader then zero-fills the
    // destination.
    if (hostAccess == nullptr)
        return false;

    return hostAccess->readAudioSamples (hostRef, samplePosition, samplesPerChannel, buffers);
}

} // namespace hlc::ara
