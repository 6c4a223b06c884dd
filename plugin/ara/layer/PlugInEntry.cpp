/*
 * Implements the module's ARA entry. The constructor points the dispatch table at the entry's own
 * copy of the configuration. initializeARA records the host's requested API generation only when
 * it lies within the configured range. Document controllers are created through the specialisation
 * callback and released by deleting that specialisation.
 */
#include "plugin/ara/layer/PlugInEntry.h"
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/DocumentControllerBase.h"

namespace hlc::ara
{

PlugInEntry::PlugInEntry (FactoryConfig config, CreateSpecialisation create, Factory dispatch)
    : factoryConfig (std::move (config)), createSpecialisation (create), factory (dispatch)
{
    // The table must point at this object's copy, not at the constructor argument, which is gone
    // after construction; the entry is non-copyable, so the pointer stays valid.
    factory.config = &factoryConfig;
}

void PlugInEntry::initializeARA (const InterfaceConfiguration& configuration)
{
    const bool supported = configuration.desiredApiGeneration >= factoryConfig.lowestSupportedApiGeneration
                        && configuration.desiredApiGeneration <= factoryConfig.highestSupportedApiGeneration;
    // Zero means not initialised, so an unsupported request leaves isInitialized false: with a
    // range of 1 to 2, a request for 3 stores 0.
    initializedGeneration.store (supported ? configuration.desiredApiGeneration : 0);
}

void PlugInEntry::uninitializeARA()
{
    initializedGeneration.store (0);
}

DocumentController* PlugInEntry::createDocumentController (const HostInstance& instance,
                                                           const DocumentProperties& properties) const
{
    if (! isInitialized())
        return nullptr;

    auto* spec = createSpecialisation (*this, instance);
    auto& controller = spec->getDocumentController();
    controller.updateDocumentProperties (properties);
    // The controller is reached through the specialisation just created; destroyDocumentController
    // releases it by deleting that specialisation.
    return &controller;
}

void PlugInEntry::destroyDocumentController (DocumentController* controller) const
{
    // A null controller is ignored; otherwise the specialisation it belongs to is deleted.
    if (controller != nullptr)
        delete &controller->getSpecialisation();
}

} // namespace hlc::ara
