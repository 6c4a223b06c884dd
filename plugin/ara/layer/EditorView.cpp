/*
 * Stores the host's latest selection for an editor view, replacing the previous one each time.
 */
#include "plugin/ara/layer/EditorView.h"

namespace hlc::ara
{

EditorView::EditorView (DocumentController* controller) : documentController (controller) {}

EditorView::~EditorView() = default;

void EditorView::notifySelection (const ViewSelection& selection)
{
    viewSelection = selection;
}

} // namespace hlc::ara
