#include "plugin/PluginProcessor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, Smoke)
{
    HalcyraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), HalcyraAudioProcessor::isInstrumentBuild ? "Halcyra" : "Halcyra FX");
}
