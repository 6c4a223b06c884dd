/*
 * Gives the same defaults as DocumentControllerBase. The hooks do nothing, and storing and
 * restoring report success without reading or writing. The playback renderer is a plain one on the
 * controller this object creates and owns.
 */
#include "plugin/ara/layer/DocumentControllerSpecialisation.h"
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/PlaybackRenderer.h"

namespace hlc::ara
{

DocumentControllerSpecialisation::DocumentControllerSpecialisation (const PlugInEntry& entry, const HostInstance& instance)
    : documentController (std::make_unique<DocumentController> (*this, entry, instance))
{
}

DocumentControllerSpecialisation::~DocumentControllerSpecialisation() = default;

void DocumentControllerSpecialisation::willBeginEditing (Document*) {}

void DocumentControllerSpecialisation::didEndEditing (Document*) {}

bool DocumentControllerSpecialisation::doRestoreObjectsFromStream (juce::InputStream&, const RestoreObjectsFilter*)
{
    return true;
}

bool DocumentControllerSpecialisation::doStoreObjectsToStream (juce::OutputStream&, const StoreObjectsFilter*)
{
    return true;
}

PlaybackRenderer* DocumentControllerSpecialisation::doCreatePlaybackRenderer()
{
    // The caller takes ownership of the new renderer.
    return new PlaybackRenderer (documentController.get());
}

} // namespace hlc::ara
