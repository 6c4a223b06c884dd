/*
 * Builds a modification holding a reference to its source, the host's handle and its own copy of
 * the properties.
 */
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/PlaybackRegion.h"

namespace hlc::ara
{

AudioModification::AudioModification (AudioSource& source, HostAudioSourceRef ref, const AudioModificationProperties& props)
    : audioSource (source), hostRef (ref), properties (props)
{
}

// Defined here, where PlaybackRegion is complete, so the regions vector can destroy its elements.
AudioModification::~AudioModification() = default;

} // namespace hlc::ara
