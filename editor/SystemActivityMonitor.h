#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// Machine activity behind the window's telemetry line. A negative number means "not measured", an empty
// name "unknown".
struct SystemActivitySnapshot
{
    double cpuPercent = -1.0;
    double ramUsedGb = -1.0;
    double ramTotalGb = -1.0;
    double gpuPercent = -1.0;
    double vramUsedGb = -1.0;
    double vramTotalGb = -1.0;
    juce::String gpuName;
};

// Refreshes a snapshot about once per second on its own low-priority thread and hands out copies of it.
// Only the installed memory is measured; the other figures stay unmeasured.
class SystemActivityMonitor : private juce::Thread
{
public:
    SystemActivityMonitor();
    ~SystemActivityMonitor() override;

    // Any thread: one consistent copy.
    SystemActivitySnapshot getSnapshot() const;

    // Monitor thread: fill in what each source can tell; a figure the source cannot give is left alone.
    void sampleCpuAndRam (SystemActivitySnapshot& target);
    void sampleGpu (SystemActivitySnapshot& target);

private:
    void run() override;

    juce::CriticalSection snapshotLock;
    SystemActivitySnapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemActivityMonitor)
};

} // namespace hlc
