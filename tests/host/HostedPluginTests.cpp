// Hosts both bundles through JUCE's VST3 hosting: what a DAW sees of parameters and audio.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Sample rate and block size used both for creating the instance and for playing it.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Climbs three levels from the shared library to the bundle folder, which the VST3 format scans.
juce::File bundleOf (const char* binary)
{
    // <Name>.vst3/Contents/x86_64-linux/<Name>.so
    return juce::File (binary).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> host (const char* binary)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The bundle must describe exactly one plug-in; anything else returns nullptr, which the tests
    // assert against.
    format.findAllTypesForFile (types, bundleOf (binary).getFullPathName());

    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    // A non-empty error fails the test but still returns whatever instance was made.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Linear scan comparing names truncated to 100 characters; returns the first match, or nullptr
// when none matches.
juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}
} // namespace

TEST (HostedPlugin, EffectExposesItsParametersPlusTheWrappersBypass)
{
    auto plugin = host (HLC_FX_VST3_BINARY);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Halcyra FX");

    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));

    // The count must be exactly 9, with the wrapper's Bypass included and no Program parameter.
    EXPECT_EQ (names.size(), 9) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("Monitor Gain"));
    EXPECT_TRUE (names.contains ("Follow Host Transport"));
    EXPECT_TRUE (names.contains ("Bypass"));
    EXPECT_FALSE (names.contains ("Program"));
    EXPECT_NE (plugin->getBypassParameter(), nullptr);
}

TEST (HostedPlugin, InstrumentAddsMidiControllerParameters)
{
    auto plugin = host (HLC_INSTRUMENT_VST3_BINARY);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Halcyra");
    // The instrument takes MIDI and has no audio inputs.
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);

    int midiControllerParameters = 0;
    for (auto* p : plugin->getParameters())
        if (p->getName (100).startsWith ("MIDI CC "))
            ++midiControllerParameters;

    EXPECT_GT (midiControllerParameters, 0);
    // A controller parameter with this exact name must exist alongside Bypass.
    EXPECT_NE (findByName (*plugin, "MIDI CC 0|7"), nullptr);
    EXPECT_NE (findByName (*plugin, "Bypass"), nullptr);
    EXPECT_EQ (findByName (*plugin, "Program"), nullptr);
}

TEST (HostedPlugin, MonitorGainAppliesThroughTheWrapper)
{
    auto plugin = host (HLC_FX_VST3_BINARY);
    ASSERT_NE (plugin, nullptr);

    auto* gain = findByName (*plugin, "Monitor Gain");
    ASSERT_NE (gain, nullptr);
    // Normalized 0 is the bottom of the gain range.
    gain->setValueNotifyingHost (0.0f); // -24 dB, the bottom of the range

    // Two inputs and two outputs, then prepared at the creation rate and block size.
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // 0.5 scaled by -24 dB, that is 0.5 × 10^(-24/20) = 0.5 × 10^-1.2 ≈ 0.0315.
    const float expected = 0.5f * std::pow (10.0f, -1.2f);

    // Parameter changes reach the plug-in with the next processed block.
    for (int round = 0; round < 3; ++round)
    {
        // The block is refilled each round because processing writes into it in place.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, blockSize);

        plugin->processBlock (block, midi);
    }

    // The middle and last samples of the third block must both carry the full attenuation.
    EXPECT_NEAR (block.getSample (0, blockSize / 2), expected, 1.0e-5f);
    EXPECT_NEAR (block.getSample (1, blockSize - 1), expected, 1.0e-5f);
    plugin->releaseResources();
}
