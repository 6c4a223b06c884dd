#include "editor/StemDragButton.h"

StemDragButton::StemDragButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

StemDragButton::~StemDragButton() = default;

void StemDragButton::mouseDown (const juce::MouseEvent& event)
{
    dragStarted = false;
    juce::TextButton::mouseDown (event);
}

void StemDragButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);

    if (dragStarted || event.getDistanceFromDragStart() < 6 || ! isEnabled())
        return;

    const auto file = fileProvider ? fileProvider() : juce::File();

    if (file.existsAsFile())
        dragStarted = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
}

void StemDragButton::mouseUp (const juce::MouseEvent& event)
{
    juce::TextButton::mouseUp (event);
    dragStarted = false;
}
