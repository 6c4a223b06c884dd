/*
 * Declares the base that a plug-in's document controller derives from, and the factory glue that
 * connects the host's entry points to it. The base owns one DocumentController, which calls the
 * protected virtual hooks back through its friend access. createARAFactory builds one static
 * PlugInEntry per Specialisation type. That entry holds the factory config, a creator that
 * constructs a Specialisation, and a Factory table of static functions that forward to it.
 */
#pragma once

#include "plugin/ara/layer/PlugInEntry.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace hlc::ara
{

class Document;
class DocumentController;
class PlaybackRenderer;

struct RestoreObjectsFilter {};
struct StoreObjectsFilter {};

// The plug-in's own document controller derives from this and overrides the hooks it needs; the host talks
// to the DocumentController that this base creates and owns.
class DocumentControllerBase
{
public:
    DocumentControllerBase (const PlugInEntry& entry, const HostInstance& instance);
    virtual ~DocumentControllerBase();

    DocumentController& getDocumentController() const noexcept { return *documentController; }

    // The factory of the one entry made for Specialisation, which provides a static getFactoryConfig().
    template <typename Specialisation>
    static const Factory* createARAFactory()
    {
        // A local struct supplies plain static functions, usable as function pointers in the
        // Factory table, with one set per Specialisation.
        struct Dispatch
        {
            static PlugInEntry& entry()
            {
                // A function-local static is built on the first call and shared by every later
                // call and table function of the same Specialisation.
                static PlugInEntry instance (
                    Specialisation::getFactoryConfig(),
                    [] (const PlugInEntry& e, const HostInstance& h) -> DocumentControllerBase*
                    { return new Specialisation (e, h); },
                    Factory { nullptr, &initialise, &uninitialise, &create, &destroy });
                return instance;
            }

            // Each table function fetches the same entry, so initialisation, creation and
            // destruction all go through one PlugInEntry.
            static void initialise (const InterfaceConfiguration& c) { entry().initializeARA (c); }
            static void uninitialise() { entry().uninitializeARA(); }
            static DocumentController* create (const HostInstance& h, const DocumentProperties& p)
            {
                return entry().createDocumentController (h, p);
            }
            static void destroy (DocumentController* c) { entry().destroyDocumentController (c); }
        };

        // The pointer refers into the static entry, so it stays valid for the rest of the program.
        return &Dispatch::entry().getFactory();
    }

protected:
    virtual void willBeginEditing (Document* document);
    virtual void didEndEditing (Document* document);
    virtual bool doRestoreObjectsFromStream (juce::InputStream& input, const RestoreObjectsFilter* filter);
    virtual bool doStoreObjectsToStream (juce::OutputStream& output, const StoreObjectsFilter* filter);
    virtual PlaybackRenderer* doCreatePlaybackRenderer();

private:
    friend class DocumentController;

    // The controller is destroyed in the base destructor, after the derived part's destructor has
    // already run.
    std::unique_ptr<DocumentController> documentController;

    JUCE_DECLARE_NON_COPYABLE (DocumentControllerBase)
};

} // namespace hlc::ara
