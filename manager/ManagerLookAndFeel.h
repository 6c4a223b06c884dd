#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::manager
{

// Push buttons as the desktop draws them in its light appearance: white face, thin border, dark text;
// a destructive button has red text. The window's content uses it for every button.
class ManagerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ManagerLookAndFeel();

    // Marks a button as destructive (red text).
    static void setDestructive (juce::Button& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

} // namespace hlc::manager
