#pragma once

#include "plugin/ara/layer/AraHostInterface.h"
#include "plugin/ara/layer/FactoryConfig.h"

#include <atomic>

namespace hlc::ara
{

class DocumentController;
class DocumentControllerBase;

// The table a host receives for the plug-in's ARA side: its identity and the entry's dispatcher functions.
struct Factory
{
    const FactoryConfig* config = nullptr;
    void (*initializeARAWithConfiguration) (const InterfaceConfiguration&) = nullptr;
    void (*uninitializeARA)() = nullptr;
    DocumentController* (*createDocumentControllerWithDocument) (const HostInstance&, const DocumentProperties&) = nullptr;
    void (*destroyDocumentController) (DocumentController*) = nullptr;
};

// The one ARA entry of the module: its configuration, whether a host has initialised it, and the creation of
// document controllers for it.
class PlugInEntry
{
public:
    using CreateSpecialisation = DocumentControllerBase* (*) (const PlugInEntry&, const HostInstance&);

    PlugInEntry (FactoryConfig config, CreateSpecialisation create, Factory dispatch);

    const Factory& getFactory() const noexcept { return factory; }
    const FactoryConfig& getFactoryConfig() const noexcept { return factoryConfig; }

    void initializeARA (const InterfaceConfiguration& configuration);
    void uninitializeARA();
    bool isInitialized() const noexcept { return initializedGeneration.load() != 0; }

    // Null when no host has initialised the entry with a supported API generation.
    DocumentController* createDocumentController (const HostInstance& instance, const DocumentProperties& properties) const;
    void destroyDocumentController (DocumentController* controller) const;

private:
    FactoryConfig factoryConfig;
    CreateSpecialisation createSpecialisation;
    Factory factory;
    std::atomic<int> initializedGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (PlugInEntry)
};

} // namespace hlc::ara
