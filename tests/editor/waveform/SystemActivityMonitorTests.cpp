#include "editor/SystemActivityMonitor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace hlc::test
{
namespace
{
bool onlyMemoryMeasured (const SystemActivitySnapshot& s)
{
    return s.cpuPercent == -1.0 && s.ramUsedGb == -1.0 && s.gpuPercent == -1.0 && s.vramUsedGb == -1.0
        && s.vramTotalGb == -1.0 && s.gpuName.isEmpty();
}
} // namespace

TEST (SystemActivityMonitor, DefaultSnapshotMeasuresNothing)
{
    const SystemActivitySnapshot snapshot;
    EXPECT_TRUE (onlyMemoryMeasured (snapshot));
    EXPECT_EQ (snapshot.ramTotalGb, -1.0);
}

TEST (SystemActivityMonitor, MeasuresInstalledMemoryOnly)
{
    SystemActivityMonitor monitor;
    const auto megabytes = juce::SystemStats::getMemorySizeInMegabytes();
    ASSERT_GT (megabytes, 0) << "this machine does not report its memory";

    ASSERT_TRUE (waitUntil ([&monitor] { return monitor.getSnapshot().ramTotalGb > 0.0; }, 3000));
    const auto snapshot = monitor.getSnapshot();
    EXPECT_DOUBLE_EQ (snapshot.ramTotalGb, megabytes / 1024.0);
    EXPECT_TRUE (onlyMemoryMeasured (snapshot));
}

// Each sampler fills only its own figures; what it cannot measure goes back to "not measured".
TEST (SystemActivityMonitor, SamplersTouchOnlyTheirFigures)
{
    SystemActivityMonitor monitor;
    const SystemActivitySnapshot filled { 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, "Some GPU" };

    auto memory = filled;
    monitor.sampleCpuAndRam (memory);
    EXPECT_DOUBLE_EQ (memory.ramTotalGb, juce::SystemStats::getMemorySizeInMegabytes() / 1024.0);
    EXPECT_EQ (memory.cpuPercent, 11.0);
    EXPECT_EQ (memory.ramUsedGb, 12.0);
    EXPECT_EQ (memory.gpuPercent, 14.0);
    EXPECT_EQ (memory.vramTotalGb, 16.0);
    EXPECT_EQ (memory.gpuName, "Some GPU");

    auto gpu = filled;
    monitor.sampleGpu (gpu);
    EXPECT_EQ (gpu.gpuPercent, -1.0);
    EXPECT_EQ (gpu.vramUsedGb, -1.0);
    EXPECT_EQ (gpu.vramTotalGb, -1.0);
    EXPECT_TRUE (gpu.gpuName.isEmpty());
    EXPECT_EQ (gpu.cpuPercent, 11.0);
    EXPECT_EQ (gpu.ramUsedGb, 12.0);
    EXPECT_EQ (gpu.ramTotalGb, 13.0);
}

// The monitor publishes the same figures on every cycle, so a torn copy would look like a whole one here:
// this is a data-race check, which only the ThreadSanitizer build can fail: an unguarded copy in
// getSnapshot() or in the monitor's publishing is reported there.
TEST (SystemActivityMonitor, ReadingWhileItPublishesIsFreeOfDataRaces)
{
    SystemActivityMonitor monitor;
    std::atomic<bool> stop { false };
    std::atomic<int> inconsistent { 0 };

    std::thread reader ([&]
    {
        while (! stop)
        {
            const auto s = monitor.getSnapshot();
            if (! onlyMemoryMeasured (s) || (s.ramTotalGb != -1.0 && s.ramTotalGb <= 0.0))
                ++inconsistent;
        }
    });

    juce::Thread::sleep (200);
    stop = true;
    reader.join();
    EXPECT_EQ (inconsistent.load(), 0);
}

// Destroyed while it waits between cycles, it ends at once instead of finishing its second.
TEST (SystemActivityMonitor, DestroyedWhileWaitingReturnsPromptly)
{
    auto monitor = std::make_unique<SystemActivityMonitor>();
    ASSERT_TRUE (waitUntil ([&monitor] { return monitor->getSnapshot().ramTotalGb > 0.0; }, 3000));
    juce::Thread::sleep (150);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    monitor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

} // namespace hlc::test
