// Identity, parameters, saved state and bus layouts of the processor, for whichever build this executable
// was compiled as (the same file runs once for the effect and once for the instrument).
#include "plugin/PluginProcessor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Fixed at compile time, so each expectation below that depends on the build picks its branch from
// this one constant.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;

// Converts the plain value (dB, or 0/1 for switches) to the normalised 0..1 range before setting
// it; a failed ASSERT_NE here only returns from this helper, and the calling test continues.
void setParameter (HalcyraAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.valueTreeState.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Reads the plain, denormalised value; the id must name an existing parameter, since the returned
// pointer is dereferenced unchecked.
float rawValue (HalcyraAudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

struct ParameterRow
{
    const char* id;
    const char* name;
    bool isFloat;
};

// Rows are in the processor's parameter order: the parameter test compares row i with parameter i,
// and the state tests iterate the ids from here.
const ParameterRow parameterTable[] = {
    { "monitorGainDb", "Monitor Gain", true },
    { "vocalPreviewGainDb", "Vocal Preview Gain", true },
    { "instrumentalPreviewGainDb", "Instrumental Preview Gain", true },
    { "vocalMute", "Vocal Mute", false },
    { "instrumentalMute", "Instrumental Mute", false },
    { "vocalSolo", "Vocal Solo", false },
    { "instrumentalSolo", "Instrumental Solo", false },
    { "followHostTransport", "Follow Host Transport", false },
};
} // namespace

TEST (ProcessorIdentity, NameMidiProgramsAndTail)
{
    HalcyraAudioProcessor p;
    EXPECT_EQ (p.getName(), instrument ? "Halcyra" : "Halcyra FX");
    EXPECT_EQ (p.acceptsMidi(), instrument);
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // With a single program, selecting program 3 and renaming program 0 must both leave the
    // current program at 0 and its name empty.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());

    // The effect has one input bus, while the instrument has no input bus at all rather than a
    // disabled one.
    EXPECT_EQ (p.getBusCount (true), instrument ? 0 : 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    if (! instrument)
    {
        EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    }
}

TEST (ProcessorParameters, EightParametersInOrderWithRangesAndDefaults)
{
    HalcyraAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 8);

    // Checks by position, so reordering either this table or the processor's parameter list fails
    // the test even if the sets of ids still match.
    for (int i = 0; i < 8; ++i)
    {
        const auto& row = parameterTable[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());

        if (row.isFloat)
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
            ASSERT_NE (f, nullptr) << row.id;
            // Each gain runs linearly from -24 to +12 dB in 0.1 dB steps and starts at 0 dB.
            EXPECT_EQ (f->range.start, -24.0f);
            EXPECT_EQ (f->range.end, 12.0f);
            EXPECT_FLOAT_EQ (f->range.interval, 0.1f);
            EXPECT_EQ (f->range.skew, 1.0f);
            EXPECT_FALSE (f->range.symmetricSkew);
            EXPECT_EQ (f->get(), 0.0f);
            EXPECT_EQ (f->getLabel(), "dB");
            EXPECT_EQ (f->getCategory(), juce::AudioProcessorParameter::genericParameter);
        }
        else
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (params[i]);
            ASSERT_NE (b, nullptr) << row.id;
            EXPECT_FALSE (b->get());
        }
    }
}

TEST (ProcessorState, FreshStateIsTaggedAndRoundTripsAllEightValues)
{
    HalcyraAudioProcessor source;
    juce::MemoryBlock fresh;
    source.getStateInformation (fresh);
    const auto freshXml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());
    ASSERT_NE (freshXml, nullptr);
    EXPECT_TRUE (freshXml->hasTagName ("HLC_STATE"));
    // A fresh state holds one child per parameter, found by its id attribute.
    EXPECT_EQ (freshXml->getNumChildElements(), 8);
    EXPECT_NE (freshXml->getChildByAttribute ("id", "monitorGainDb"), nullptr);

    // The values are chosen away from the defaults: -12.5 lies on the 0.1 grid, -24 is the range
    // start, and every switch is turned on.
    setParameter (source, "monitorGainDb", -12.5f);
    setParameter (source, "vocalPreviewGainDb", 6.0f);
    setParameter (source, "instrumentalPreviewGainDb", -24.0f);
    for (const auto* id : { "vocalMute", "instrumentalMute", "vocalSolo", "instrumentalSolo", "followHostTransport" })
        setParameter (source, id, 1.0f);

    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    HalcyraAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    // Comparing against the source catches any value lost in the round trip; the two explicit
    // checks then confirm the set values themselves came back.
    for (const auto& row : parameterTable)
        EXPECT_EQ (rawValue (restored, row.id), rawValue (source, row.id)) << row.id;

    EXPECT_FLOAT_EQ (rawValue (restored, "monitorGainDb"), -12.5f);
    EXPECT_EQ (rawValue (restored, "followHostTransport"), 1.0f);
}

// Each block is applied to a processor holding non-default values, so both a reset to defaults and
// a partial load would show up as a change.
TEST (ProcessorState, UnreadableOrForeignBlocksChangeNothing)
{
    juce::MemoryBlock foreign;
    juce::XmlElement other ("OTHER_STATE");
    auto* child = other.createNewChildElement ("PARAM");
    child->setAttribute ("id", "monitorGainDb");
    child->setAttribute ("value", 6.0);
    juce::AudioProcessor::copyXmlToBinary (other, foreign);

    // Plain text rather than a binary XML block; sizeof counts the terminating null, so the size
    // passed is 29 bytes.
    const char garbage[] = "definitely not a state block";
    // The foreign block is valid binary XML, and its PARAM child names a real id with an in-range
    // value, so only the root tag can make it be refused.
    const struct { const char* what; const void* data; int size; } blocks[] = {
        { "empty", nullptr, 0 },
        { "garbage", garbage, (int) sizeof (garbage) },
        { "foreign root tag", foreign.getData(), (int) foreign.getSize() },
    };

    for (const auto& block : blocks)
    {
        HalcyraAudioProcessor p;
        setParameter (p, "monitorGainDb", -6.0f);
        setParameter (p, "vocalSolo", 1.0f);
        p.setStateInformation (block.data, block.size);
        EXPECT_FLOAT_EQ (rawValue (p, "monitorGainDb"), -6.0f) << block.what;
        EXPECT_EQ (rawValue (p, "vocalSolo"), 1.0f) << block.what;
    }
}

TEST (ProcessorLayouts, AcceptsOnlyTheLayoutsOfItsBuild)
{
    using Set = juce::AudioChannelSet;
    const auto none = Set::disabled();

    struct Row { Set in; bool hasInputBus; Set out; bool effectAccepts; bool instrumentAccepts; };
    // The effect accepts only matching mono or stereo in and out; the instrument accepts mono or
    // stereo out with either no input bus or a disabled one; 7.1 and a disabled output are refused
    // by both builds.
    const Row rows[] = {
        { Set::mono(), true, Set::mono(), true, false },
        { Set::stereo(), true, Set::stereo(), true, false },
        { Set::mono(), true, Set::stereo(), false, false },
        { Set::stereo(), true, Set::mono(), false, false },
        { Set::create7point1(), true, Set::create7point1(), false, false },
        { none, true, Set::stereo(), false, true },
        { none, false, Set::stereo(), false, true },
        { none, false, Set::mono(), false, true },
        { none, false, Set::create7point1(), false, false },
        { none, false, none, false, false },
    };

    HalcyraAudioProcessor p;

    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;

        // Rows with a disabled input and hasInputBus true add a disabled input bus, which is
        // checked separately from rows that have no input bus at all.
        if (row.hasInputBus)
            layout.inputBuses.add (row.in);

        layout.outputBuses.add (row.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), instrument ? row.instrumentAccepts : row.effectAccepts)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}
