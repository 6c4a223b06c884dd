/*
 * Keeps the playback regions the host assigns to an editor renderer, without owning them.
 */
#include "plugin/ara/layer/EditorRenderer.h"

#include <algorithm>

namespace hlc::ara
{

EditorRenderer::EditorRenderer (DocumentController* controller) : documentController (controller) {}

EditorRenderer::~EditorRenderer() = default;

void EditorRenderer::addPlaybackRegion (PlaybackRegion* region)
{
    // Adding a region that is already present does nothing, so each region appears once.
    if (std::find (playbackRegions.begin(), playbackRegions.end(), region) == playbackRegions.end())
        playbackRegions.push_back (region);
}

void EditorRenderer::removePlaybackRegion (PlaybackRegion* region)
{
    // Removing a region that is not in the list does nothing.
    playbackRegions.erase (std::remove (playbackRegions.begin(), playbackRegions.end(), region), playbackRegions.end());
}

} // namespace hlc::ara
