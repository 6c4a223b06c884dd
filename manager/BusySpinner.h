#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::manager
{

// A small indeterminate progress indicator: spokes that fade around a circle and turn while visible.
class BusySpinner : public juce::Component, private juce::Timer
{
public:
    BusySpinner();

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;

    int step = 0;
};

} // namespace hlc::manager
