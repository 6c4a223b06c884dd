#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hlc::test
{

constexpr bool instrumentBuild = HalcyraAudioProcessor::isInstrumentBuild;

inline const char* buildName() { return instrumentBuild ? "instrument" : "fx"; }

// Renders a component the way it would appear on screen, children included; no display needed.
inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Keeps a rendered window in the build folder so that a person can look at it after a run.
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (HLC_EDITOR_SNAPSHOT_DIR).getChildFile (juce::String (buildName()) + "-" + name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}

inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline juce::String describe (juce::Colour c)
{
    return "(" + juce::String (c.getRed()) + ", " + juce::String (c.getGreen()) + ", " + juce::String (c.getBlue())
           + ", alpha " + juce::String (c.getAlpha()) + ")";
}

#define EXPECT_PIXEL_NEAR(image, x, y, expected, tolerance)                                                       \
    EXPECT_TRUE (hlc::test::coloursClose ((image).getPixelAt ((x), (y)), (expected), (tolerance)))                \
        << "pixel (" << (x) << ", " << (y) << ") is " << hlc::test::describe ((image).getPixelAt ((x), (y)))       \
        << ", expected " << hlc::test::describe (expected)

} // namespace hlc::test
