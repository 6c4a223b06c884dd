#include "editor/StemDragButton.h"

namespace
{
// Below this distance from the press point a press is still a click.
constexpr int dragThresholdPixels = 6;
} // namespace

StemDragButton::StemDragButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

StemDragButton::~StemDragButton() = default;

StemDragButton::ExternalFileDrag& StemDragButton::externalFileDrag()
{
    static ExternalFileDrag drag = [] (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source);
    };
    return drag;
}

void StemDragButton::mouseDown (const juce::MouseEvent& event)
{
    dragStarted = false;
    juce::TextButton::mouseDown (event);
}

void StemDragButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);

    if (dragStarted || event.getDistanceFromDragStart() < dragThresholdPixels || ! isEnabled())
        return;

    const auto file = fileProvider ? fileProvider() : juce::File();

    // A missing file starts nothing; the next drag event of the same press asks again. The host gets a copy:
    // the result stays where the job wrote it.
    if (file.existsAsFile())
        dragStarted = externalFileDrag() (juce::StringArray (file.getFullPathName()), false, this);
}

void StemDragButton::mouseUp (const juce::MouseEvent& event)
{
    juce::TextButton::mouseUp (event);
    dragStarted = false;
}
