#pragma once

#include "plugin/ara/layer/AraHostInterface.h"
#include "plugin/ara/layer/Document.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace hlc::ara
{

class AudioModification;
class AudioSource;
class DocumentControllerBase;
class EditorRenderer;
class EditorView;
class PlaybackRegion;
class PlaybackRenderer;
class PlugInEntry;

// The host's side of the document: the host builds and changes the document model through it, brackets its
// changes in edit cycles, switches sample access, archives the document and creates the roles of the plug-in
// instances it binds. Everything here runs on the host's message thread.
class DocumentController
{
public:
    DocumentController (DocumentControllerBase& specialisation, const PlugInEntry& entry,
                        const HostInstance& instance);
    ~DocumentController();

    DocumentControllerBase& getSpecialisation() const noexcept { return specialisation; }
    template <typename Specialisation>
    Specialisation* getSpecialisation() const noexcept { return dynamic_cast<Specialisation*> (&specialisation); }

    const PlugInEntry& getPlugInEntry() const noexcept { return plugInEntry; }
    const HostInstance& getHostInstance() const noexcept { return hostInstance; }
    Document& getDocument() const noexcept { return *document; }
    bool isHostEditingDocument() const noexcept { return editing.load(); }

    // Edit cycles; the model may change only between these two.
    void beginEditing();
    void endEditing();

    bool restoreObjectsFromArchive (juce::InputStream& archive);
    bool storeObjectsToArchive (juce::OutputStream& archive);

    void updateDocumentProperties (const DocumentProperties& properties);

    AudioSource* createAudioSource (HostAudioSourceRef hostRef, const AudioSourceProperties& properties);
    void updateAudioSourceProperties (AudioSource* source, const AudioSourceProperties& properties);
    void updateAudioSourceContent (AudioSource* source, bool samplesChanged);
    void enableAudioSourceSamplesAccess (AudioSource* source, bool enable);
    void destroyAudioSource (AudioSource* source);

    AudioModification* createAudioModification (AudioSource* source, HostAudioSourceRef hostRef,
                                                const AudioModificationProperties& properties);
    void destroyAudioModification (AudioModification* modification);

    PlaybackRegion* createPlaybackRegion (AudioModification* modification, HostAudioSourceRef hostRef,
                                          const PlaybackRegionProperties& properties);
    void updatePlaybackRegionProperties (PlaybackRegion* region, const PlaybackRegionProperties& properties);
    void destroyPlaybackRegion (PlaybackRegion* region);

    // The roles of a plug-in instance bound to this document controller.
    std::unique_ptr<PlaybackRenderer> createPlaybackRenderer();
    std::unique_ptr<EditorRenderer> createEditorRenderer();
    std::unique_ptr<EditorView> createEditorView();

private:
    DocumentControllerBase& specialisation;
    const PlugInEntry& plugInEntry;
    HostInstance hostInstance;
    std::unique_ptr<Document> document;
    std::atomic<bool> editing { false };

    JUCE_DECLARE_NON_COPYABLE (DocumentController)
};

} // namespace hlc::ara
