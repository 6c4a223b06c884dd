#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace hlc::ara
{

class DocumentController;
class PlaybackRegion;

// The role of a plug-in instance that previews regions for the host's editing; it keeps the regions the
// host assigns to it.
class EditorRenderer
{
public:
    explicit EditorRenderer (DocumentController* documentController);
    ~EditorRenderer();

    DocumentController* getDocumentController() const noexcept { return documentController; }
    const std::vector<PlaybackRegion*>& getPlaybackRegions() const noexcept { return playbackRegions; }

    // Host side.
    void addPlaybackRegion (PlaybackRegion* region);
    void removePlaybackRegion (PlaybackRegion* region);

private:
    DocumentController* documentController;
    std::vector<PlaybackRegion*> playbackRegions;

    JUCE_DECLARE_NON_COPYABLE (EditorRenderer)
};

} // namespace hlc::ara
