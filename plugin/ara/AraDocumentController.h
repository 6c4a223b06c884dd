#pragma once

#include "plugin/ara/layer/DocumentControllerBase.h"

#include <juce_core/juce_core.h>

namespace hlc
{

// The effect build's ARA document controller. It keeps no document data of its own; its edit lock is held
// for writing for the whole of each host edit cycle, so the renderers never read a half-changed document.
class AraDocumentController final : public ara::DocumentControllerBase
{
public:
    AraDocumentController (const ara::PlugInEntry& entry, const ara::HostInstance& instance);

    static ara::FactoryConfig getFactoryConfig();

    juce::ReadWriteLock editLock;

protected:
    void willBeginEditing (ara::Document* document) override;
    void didEndEditing (ara::Document* document) override;
    bool doRestoreObjectsFromStream (juce::InputStream& input, const ara::RestoreObjectsFilter* filter) override;
    bool doStoreObjectsToStream (juce::OutputStream& output, const ara::StoreObjectsFilter* filter) override;
    ara::PlaybackRenderer* doCreatePlaybackRenderer() override;

private:
    JUCE_DECLARE_NON_COPYABLE (AraDocumentController)
};

} // namespace hlc

// The module's ARA factory: one entry, made on first use and kept until the module unloads.
const hlc::ara::Factory* JUCE_CALLTYPE createARAFactory();
