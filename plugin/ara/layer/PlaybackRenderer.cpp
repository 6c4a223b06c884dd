/*
 * Base renderer behaviour: processBlock leaves the buffer as it is and reports success,
 * prepareToPlay and releaseResources do nothing, and the region list keeps each region at most
 * once.
 */
#include "plugin/ara/layer/PlaybackRenderer.h"

#include <algorithm>

namespace hlc::ara
{

PlaybackRenderer::PlaybackRenderer (DocumentController* controller) : documentController (controller) {}

PlaybackRenderer::~PlaybackRenderer() = default;

bool PlaybackRenderer::processBlock (juce::AudioBuffer<float>&, juce::AudioProcessor::Realtime,
                                     const juce::AudioPlayHead::PositionInfo&) noexcept
{
    // Returns true without writing to the buffer, so the block keeps whatever the caller put in
    // it.
    return true;
}

void PlaybackRenderer::prepareToPlay (double, int, int, juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime) {}

void PlaybackRenderer::releaseResources() {}

void PlaybackRenderer::addPlaybackRegion (PlaybackRegion* region)
{
    // Adding a region that is already listed is ignored, so a region never appears twice.
    if (std::find (playbackRegions.begin(), playbackRegions.end(), region) == playbackRegions.end())
        playbackRegions.push_back (region);
}

void PlaybackRenderer::removePlaybackRegion (PlaybackRegion* region)
{
    // The erase-remove pair drops every copy of the pointer; a region that is not listed leaves
    // the list unchanged.
    playbackRegions.erase (std::remove (playbackRegions.begin(), playbackRegions.end(), region), playbackRegions.end());
}

} // namespace hlc::ara
