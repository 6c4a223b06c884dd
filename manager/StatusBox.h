#pragma once

#include "manager/InstallLayout.h"
#include "manager/SymbolIcon.h"
#include "manager/TextBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::manager
{

// One row of the status box: icon, title, and the status text at the trailing edge. The path is tested
// once, when the row is built.
class StatusRow : public juce::Component
{
public:
    explicit StatusRow (const StatusItem& item);

    const StatusItem& getItem() const noexcept { return item; }
    const ItemStatus& getStatus() const noexcept { return status; }
    const SymbolIcon& getIcon() const noexcept { return icon; }

    int getPreferredHeight() const;
    void resized() override;

private:
    const StatusItem item;
    const ItemStatus status;
    SymbolIcon icon;
    TextBlock title;
    TextBlock statusText;
};

// The box of installation rows with its heading, filled with the control background and rounded. It is
// built anew for every value of the window's refresh counter, so every row tests its path again.
class StatusBox : public juce::Component
{
public:
    explicit StatusBox (const InstallLayout& layout);

    int getPreferredHeight() const;
    const StatusRow* findRow (const juce::String& id) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TextBlock heading;
    juce::OwnedArray<StatusRow> rows;
};

} // namespace hlc::manager
