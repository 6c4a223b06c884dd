/*
 * Supplies the ARA factory settings and brackets each host edit cycle with the write side of the
 * shared edit lock. It stores and restores no document data. Each playback renderer it creates
 * gets that same lock, so rendering can skip blocks while an edit is open.
 */
#include "plugin/ara/AraDocumentController.h"
#include "plugin/ara/AraOriginalRenderer.h"
#include "plugin/ara/layer/DocumentController.h"

namespace hlc
{

AraDocumentController::AraDocumentController (const ara::PlugInEntry& entry, const ara::HostInstance& instance)
    : ara::DocumentControllerBase (entry, instance)
{
}

ara::FactoryConfig AraDocumentController::getFactoryConfig()
{
    ara::FactoryConfig config;
    config.factoryID = "com.mirelow.halcyra.arafactory." HLC_VERSION;
    config.plugInName = "Halcyra FX";
    config.manufacturerName = "Ostrel";
    config.informationURL = {};
    config.version = HLC_VERSION;
    config.documentArchiveID = "com.mirelow.halcyra.aradocumentarchive.1";
    // Zero flags: no playback transformations are offered, so the renderer only ever plays the
    // regions' original audio.
    config.supportedPlaybackTransformationFlags = 0;
    // ARA 2.0 final, and nothing else.
    config.lowestSupportedApiGeneration = 4;
    config.highestSupportedApiGeneration = 4;
    config.supportsStoringAudioFileChunks = false;
    return config;
}

void AraDocumentController::willBeginEditing (ara::Document*)
{
    // Held from here until didEndEditing releases it; a renderer's try-read fails for that whole
    // span and its blocks stay silent.
    editLock.enterWrite();
}

void AraDocumentController::didEndEditing (ara::Document*)
{
    editLock.exitWrite();
}

bool AraDocumentController::doRestoreObjectsFromStream (juce::InputStream&, const ara::RestoreObjectsFilter*)
{
    // Nothing is archived, so a restore reads no data and always reports success.
    return true;
}

bool AraDocumentController::doStoreObjectsToStream (juce::OutputStream&, const ara::StoreObjectsFilter*)
{
    // Likewise nothing is written, and the store always reports success.
    return true;
}

ara::PlaybackRenderer* AraDocumentController::doCreatePlaybackRenderer()
{
    // The lock is passed by reference, so this controller must outlive every renderer it hands
    // out.
    return new AraOriginalRenderer (&getDocumentController(), editLock);
}

} // namespace hlc

const hlc::ara::Factory* JUCE_CALLTYPE createARAFactory()
{
    return hlc::ara::DocumentControllerBase::createARAFactory<hlc::AraDocumentController>();
}
