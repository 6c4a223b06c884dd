/*
 * Holds the document's properties and its owning list of audio sources, which DocumentController
 * fills.
 */
#include "plugin/ara/layer/Document.h"
#include "plugin/ara/layer/AudioSource.h"

namespace hlc::ara
{

Document::Document (DocumentController& controller, const DocumentProperties& props)
    : documentController (controller), properties (props)
{
}

Document::~Document() = default;

} // namespace hlc::ara
