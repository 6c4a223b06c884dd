// The allocation counter behind every "allocates nothing" test must see the allocations real-time code is
// likeliest to make: JUCE's containers and buffers growing (malloc/realloc), standard containers (operator new)
// and string building. A counter that missed them would let those tests pass whatever the code does.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
struct CounterCase
{
    const char* name;
    std::function<void()> operation;
    bool mallocOnly; // JUCE's own storage: seen only where the C allocation functions are counted
    bool mustBeSeen;

    friend void PrintTo (const CounterCase& c, std::ostream* os) { *os << c.name; }
};

class AllocationCounterSees : public testing::TestWithParam<CounterCase> {};

TEST_P (AllocationCounterSees, TheOperation)
{
    const auto& c = GetParam();

    if (c.mallocOnly && ! hlc::test::ScopedAllocationCounter::seesCAllocations())
        GTEST_SKIP() << "the sanitiser's allocator is not counted";

    hlc::test::ScopedAllocationCounter counter;
    c.operation();

    if (c.mustBeSeen)
        EXPECT_GT (counter.count(), 0);
    else
        EXPECT_EQ (counter.count(), 0);
}

// Keeps the compiler from dropping an allocation whose memory is never used.
void* volatile kept = nullptr;
void keep (void* p) { kept = p; }

// Storage prepared beforehand, so that reusing it touches no heap.
juce::MidiBuffer reservedMidi;
juce::AudioBuffer<float> preparedAudio (2, 4096);

INSTANTIATE_TEST_SUITE_P (
    Cases, AllocationCounterSees,
    testing::Values (
        CounterCase { "GrowingMidiBuffer", []
        {
            juce::MidiBuffer midi;
            for (int i = 0; i < 200; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);
        }, true, true },
        CounterCase { "LargeAudioBuffer", [] { juce::AudioBuffer<float> big (2, 100000); big.clear(); }, true, true },
        CounterCase { "GrowingJuceArray", []
        {
            juce::Array<int> values;
            for (int i = 0; i < 10000; ++i)
                values.add (i);
        }, true, true },
        CounterCase { "HeapBlock", [] { juce::HeapBlock<float> block (4096, true); keep (block.get()); }, true, true },
        CounterCase { "CMallocAndFree", [] { void* p = std::malloc (64); keep (p); std::free (p); }, true, true },
        CounterCase { "FreeOnly", []
        {
            // Memory handed over from elsewhere and released here still counts: a free can take the
            // allocator's lock as well.
            static void* handedOver = nullptr;
            handedOver = std::malloc (32);
            hlc::test::ScopedAllocationCounter inner;
            std::free (handedOver);
            EXPECT_EQ (inner.count(), 1);
        }, true, true },
        CounterCase { "GrowingStdVector", []
        {
            std::vector<double> values;
            for (int i = 0; i < 1000; ++i)
                values.push_back (i);
        }, false, true },
        CounterCase { "JuceStringConcatenation", []
        {
            juce::String text ("block ");
            text << juce::String (12345) << " of a long enough text to leave any small-string storage";
        }, false, true },
        CounterCase { "ReusingReservedStorage", []
        {
            reservedMidi.clear();
            for (int i = 0; i < 100; ++i)
                reservedMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);
            preparedAudio.setSize (2, 512, false, false, true);
            preparedAudio.clear();
        }, false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct PrepareReservedMidi
{
    PrepareReservedMidi() { reservedMidi.ensureSize (4096); }
} prepareReservedMidi;

} // namespace
