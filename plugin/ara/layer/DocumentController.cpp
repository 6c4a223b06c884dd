/*
 * Carries out the host's calls on the document model: creating, updating and destroying sources,
 * modifications and regions, and bracketing edits. Each object is owned by its parent in a vector
 * of unique_ptr, so a destroy call frees it at once by erasing its entry. Edit notifications,
 * archiving and the playback renderer are handed to the specialisation. Editor roles are built
 * directly on this controller.
 */
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioSource.h"
#include "plugin/ara/layer/DocumentControllerBase.h"
#include "plugin/ara/layer/EditorRenderer.h"
#include "plugin/ara/layer/EditorView.h"
#include "plugin/ara/layer/PlaybackRegion.h"
#include "plugin/ara/layer/PlaybackRenderer.h"

#include <algorithm>

namespace hlc::ara
{

// The document starts with default properties until updateDocumentProperties replaces them.
DocumentController::DocumentController (DocumentControllerBase& spec, const PlugInEntry& entry,
                                        const HostInstance& instance)
    : specialisation (spec), plugInEntry (entry), hostInstance (instance),
      document (std::make_unique<Document> (*this, DocumentProperties {}))
{
}

DocumentController::~DocumentController()
{
    // Sources go first, so that readers still open on them are made invalid while the model exists.
    document->audioSources.clear();
}

void DocumentController::beginEditing()
{
    // Edit cycles do not nest, so a second begin without an end trips the assertion.
    jassert (! editing.load());
    // The hook runs before the flag is set, and endEditing clears the flag before its hook. So
    // neither hook sees isHostEditingDocument return true.
    specialisation.willBeginEditing (document.get());
    editing.store (true);
}

void DocumentController::endEditing()
{
    jassert (editing.load());
    editing.store (false);
    specialisation.didEndEditing (document.get());
}

bool DocumentController::restoreObjectsFromArchive (juce::InputStream& archive)
{
    // The filter is always null from here.
    return specialisation.doRestoreObjectsFromStream (archive, nullptr);
}

bool DocumentController::storeObjectsToArchive (juce::OutputStream& archive)
{
    return specialisation.doStoreObjectsToStream (archive, nullptr);
}

void DocumentController::updateDocumentProperties (const DocumentProperties& properties)
{
    document->properties = properties;
}

AudioSource* DocumentController::createAudioSource (HostAudioSourceRef hostRef, const AudioSourceProperties& properties)
{
    // Each source gets the host instance's audio access controller, through which its readers
    // fetch samples.
    document->audioSources.push_back (std::make_unique<AudioSource> (*document, hostRef,
                                                                     hostInstance.audioAccessController, properties));
    return document->audioSources.back().get();
}

void DocumentController::updateAudioSourceProperties (AudioSource* source, const AudioSourceProperties& properties)
{
    jassert (editing.load());
    source->updateProperties (properties);
}

void DocumentController::updateAudioSourceContent (AudioSource* source, bool samplesChanged)
{
    // Only a sample change invalidates readers. A content update without one does nothing here.
    if (samplesChanged)
        source->samplesChanged();
}

void DocumentController::enableAudioSourceSamplesAccess (AudioSource* source, bool enable)
{
    source->enableSampleAccess (enable);
}

void DocumentController::destroyAudioSource (AudioSource* source)
{
    auto& sources = document->audioSources;
    // Erasing destroys the source, whose destructor detaches its readers. A pointer not in the
    // list changes nothing.
    sources.erase (std::remove_if (sources.begin(), sources.end(), [&] (const auto& s) { return s.get() == source; }),
                   sources.end());
}

AudioModification* DocumentController::createAudioModification (AudioSource* source, HostAudioSourceRef hostRef,
                                                                const AudioModificationProperties& properties)
{
    return &source->addModification (hostRef, properties);
}

void DocumentController::destroyAudioModification (AudioModification* modification)
{
    // The modification's own source removes and destroys it.
    modification->getAudioSource().removeModification (*modification);
}

PlaybackRegion* DocumentController::createPlaybackRegion (AudioModification* modification, HostAudioSourceRef hostRef,
                                                          const PlaybackRegionProperties& properties)
{
    // The region is owned by its modification, so the returned pointer stays valid until
    // destroyPlaybackRegion.
    modification->regions.push_back (std::make_unique<PlaybackRegion> (*modification, hostRef, properties));
    return modification->regions.back().get();
}

void DocumentController::updatePlaybackRegionProperties (PlaybackRegion* region, const PlaybackRegionProperties& properties)
{
    jassert (editing.load());
    // Properties are replaced whole, and no one else is notified here.
    region->properties = properties;
}

void DocumentController::destroyPlaybackRegion (PlaybackRegion* region)
{
    auto& regions = region->getAudioModification().regions;
    regions.erase (std::remove_if (regions.begin(), regions.end(), [&] (const auto& r) { return r.get() == region; }),
                   regions.end());
}

std::unique_ptr<PlaybackRenderer> DocumentController::createPlaybackRenderer()
{
    // Takes ownership of the raw pointer returned by the specialisation's hook.
    return std::unique_ptr<PlaybackRenderer> (specialisation.doCreatePlaybackRenderer());
}

std::unique_ptr<EditorRenderer> DocumentController::createEditorRenderer()
{
    return std::make_unique<EditorRenderer> (this);
}

std::unique_ptr<EditorView> DocumentController::createEditorView()
{
    return std::make_unique<EditorView> (this);
}

} // namespace hlc::ara
