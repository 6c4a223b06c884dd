/*
 * Converts a playback region's times into sample positions. The played stretch is measured at its
 * source's sample rate, and the timeline placement at a rate the caller chooses.
 */
#include "plugin/ara/layer/PlaybackRegion.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioSource.h"

namespace hlc::ara
{

PlaybackRegion::PlaybackRegion (AudioModification& modification, HostAudioSourceRef ref, const PlaybackRegionProperties& props)
    : audioModification (modification), hostRef (ref), properties (props)
{
}

juce::int64 PlaybackRegion::getStartInAudioModificationSamples() const noexcept
{
    // Modification samples are counted at the rate of the source beneath the modification.
    return samplePositionAtTime (properties.startInModificationTime, audioModification.getAudioSource().getSampleRate());
}

juce::int64 PlaybackRegion::getEndInAudioModificationSamples() const noexcept
{
    return samplePositionAtTime (properties.startInModificationTime + properties.durationInModificationTime,
                                 audioModification.getAudioSource().getSampleRate());
}

juce::Range<juce::int64> PlaybackRegion::getSampleRange (double sampleRate, IncludeHeadAndTail includeHeadAndTail) const noexcept
{
    auto start = properties.startInPlaybackTime;
    auto end = getEndInPlaybackTime();

    if (includeHeadAndTail == IncludeHeadAndTail::yes)
    {
        // With start 2.0, duration 1.0, head 0.5 and tail 0.25, the span widens from 2.0–3.0 to
        // 1.5–3.25 before both ends are converted to samples.
        start -= properties.headTime;
        end += properties.tailTime;
    }

    return { samplePositionAtTime (start, sampleRate), samplePositionAtTime (end, sampleRate) };
}

} // namespace hlc::ara
