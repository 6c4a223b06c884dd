/*
 * Default hooks: edit notifications do nothing, and storing and restoring report success without
 * touching the stream. The playback renderer is a plain one on the owned controller.
 */
#include "plugin/ara/layer/DocumentControllerBase.h"
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/PlaybackRenderer.h"

namespace hlc::ara
{

DocumentControllerBase::DocumentControllerBase (const PlugInEntry& entry, const HostInstance& instance)
    : documentController (std::make_unique<DocumentController> (*this, entry, instance))
{
}

DocumentControllerBase::~DocumentControllerBase() = default;

void DocumentControllerBase::willBeginEditing (Document*) {}

void DocumentControllerBase::didEndEditing (Document*) {}

bool DocumentControllerBase::doRestoreObjectsFromStream (juce::InputStream&, const RestoreObjectsFilter*)
{
    return true;
}

bool DocumentControllerBase::doStoreObjectsToStream (juce::OutputStream&, const StoreObjectsFilter*)
{
    return true;
}

PlaybackRenderer* DocumentControllerBase::doCreatePlaybackRenderer()
{
    // DocumentController::createPlaybackRenderer takes ownership of this new object.
    return new PlaybackRenderer (documentController.get());
}

} // namespace hlc::ara
