/*
 * Draws twelve spokes round the centre and, while visible, moves the lit spoke on twelve times a
 * second, so it goes round once per second. Each spoke's opacity falls with how many steps ago it
 * was lit.
 */
#include "manager/BusySpinner.h"

#include "manager/ManagerStyle.h"

namespace hlc::manager
{
namespace
{
constexpr int spokes = 12;
}

BusySpinner::BusySpinner()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void BusySpinner::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto centre = area.getCentre();
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;

    for (int i = 0; i < spokes; ++i)
    {
        // Steps since spoke i was lit. With step 3, spoke 3 has age 0 and full opacity, and spoke
        // 4 has age (3 − 4 + 12) % 12 = 11, so its opacity is 1 − 0.77 = 0.23.
        const int age = (step - i + spokes) % spokes;
        const float angle = juce::MathConstants<float>::twoPi * (float) i / (float) spokes;
        const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
        juce::Path spoke;
        spoke.startNewSubPath (centre + direction * radius * 0.45f);
        spoke.lineTo (centre + direction * radius * 0.92f);
        g.setColour (style::secondaryText.withMultipliedAlpha (1.0f - 0.07f * (float) age));
        g.strokePath (spoke, juce::PathStrokeType (radius * 0.16f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void BusySpinner::visibilityChanged()
{
    // The timer runs only while the spinner is visible, so a hidden spinner never repaints.
    if (isVisible())
        startTimerHz (12);
    else
        stopTimer();
}

void BusySpinner::timerCallback()
{
    step = (step + 1) % spokes;
    repaint();
}

} // namespace hlc::manager
