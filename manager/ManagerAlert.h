#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace hlc::manager
{

/*  An alert attached to the window's content: it covers the whole content, so nothing below it can be
    used while it shows, and presents a title, a message and its buttons in a panel. Escape presses the
    button with the cancel role. A long message scrolls inside the panel and can be selected and copied.
*/
class ManagerAlert : public juce::Component
{
public:
    enum class Role
    {
        cancel,
        destructive
    };

    struct Choice
    {
        juce::String text;
        Role role;
    };

    ManagerAlert (const juce::String& title, const juce::String& message, std::vector<Choice> choices,
                  std::function<void (int choiceIndex)> onChoice);

    const juce::String& getTitle() const noexcept { return title; }
    juce::String getMessage() const { return message.getText(); }
    juce::TextButton* getButton (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentSizeChanged() override;
    void visibilityChanged() override;

private:
    juce::Rectangle<int> panelBounds() const;
    int messageHeight() const;
    void choose (int index);

    juce::String title;
    juce::TextEditor message;
    std::vector<Choice> choices;
    juce::OwnedArray<juce::TextButton> buttons;
    std::function<void (int)> onChoice;
};

} // namespace hlc::manager
