#pragma once

#include <vector>

namespace hlc::ara
{

class PlaybackRegion;

// What the user has selected in the host's editor, as the host reports it to an editor view.
class ViewSelection
{
public:
    ViewSelection() = default;
    explicit ViewSelection (std::vector<PlaybackRegion*> regions) : playbackRegions (std::move (regions)) {}

    const std::vector<PlaybackRegion*>& getPlaybackRegions() const noexcept { return playbackRegions; }

private:
    std::vector<PlaybackRegion*> playbackRegions;
};

} // namespace hlc::ara
