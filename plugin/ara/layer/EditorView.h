#pragma once

#include "plugin/ara/layer/ViewSelection.h"

#include <juce_core/juce_core.h>

namespace hlc::ara
{

class DocumentController;

// The role of a plug-in instance whose window accompanies the host's editor: it learns the host's
// selection. Used on the message thread only.
class EditorView
{
public:
    explicit EditorView (DocumentController* documentController);
    ~EditorView();

    DocumentController* getDocumentController() const noexcept { return documentController; }
    const ViewSelection& getViewSelection() const noexcept { return viewSelection; }

    // Host side.
    void notifySelection (const ViewSelection& selection);

private:
    DocumentController* documentController;
    ViewSelection viewSelection;

    JUCE_DECLARE_NON_COPYABLE (EditorView)
};

} // namespace hlc::ara
