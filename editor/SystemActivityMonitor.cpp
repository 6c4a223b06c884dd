#include "editor/SystemActivityMonitor.h"

namespace hlc
{

SystemActivityMonitor::SystemActivityMonitor() : juce::Thread ("HLC system activity monitor")
{
    startThread (juce::Thread::Priority::low);
}

SystemActivityMonitor::~SystemActivityMonitor()
{
    // Without a time-out: JUCE kills a thread whose time-out runs out. The loop looks at the exit request
    // every 100 ms and stopThread wakes its wait at once.
    stopThread (-1);
}

SystemActivitySnapshot SystemActivityMonitor::getSnapshot() const
{
    const juce::ScopedLock sl (snapshotLock);
    return snapshot;
}

void SystemActivityMonitor::sampleCpuAndRam (SystemActivitySnapshot& target)
{
    const int megabytes = juce::SystemStats::getMemorySizeInMegabytes();

    if (megabytes > 0)
        target.ramTotalGb = megabytes / 1024.0;
}

void SystemActivityMonitor::sampleGpu (SystemActivitySnapshot& target)
{
    // No portable source for the graphics processor's figures.
    target.gpuPercent = -1.0;
    target.vramUsedGb = -1.0;
    target.vramTotalGb = -1.0;
    target.gpuName.clear();
}

void SystemActivityMonitor::run()
{
    SystemActivitySnapshot working;
    int cyclesUntilGpu = 0;

    for (;;)
    {
        sampleCpuAndRam (working);

        if (cyclesUntilGpu <= 0)
        {
            sampleGpu (working);
            cyclesUntilGpu = 2;
        }
        else
        {
            --cyclesUntilGpu;
        }

        {
            const juce::ScopedLock sl (snapshotLock);
            snapshot = working;
        }

        for (int i = 0; i < 10; ++i)
        {
            if (threadShouldExit())
                return;

            wait (100);
        }
    }
}

} // namespace hlc
