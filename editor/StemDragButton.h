#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A text button that also hands its file to the host: dragging it at least 6 pixels starts an external,
// copy-only file drag of the file its provider returns at that moment.
class StemDragButton : public juce::TextButton
{
public:
    explicit StemDragButton (const juce::String& buttonText);
    ~StemDragButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<juce::File()> fileProvider;
    // True from the start of an external drag until the end of the release, so that an onClick handler
    // running during the release can tell a click from the end of a drag.
    bool dragStarted = false;

    // How an external file drag reaches the platform: juce::DragAndDropContainer's by default. Returns
    // whether the platform started the drag. Replaceable, so that a test can see what would be dragged.
    using ExternalFileDrag = std::function<bool (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)>;
    static ExternalFileDrag& externalFileDrag();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemDragButton)
};
