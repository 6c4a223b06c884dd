#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// Machine activity behind the window's telemetry line; a negative number means "not measured".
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

// Stand-in with the final interface: measures nothing yet.
class SystemActivityMonitor
{
public:
    SystemActivityMonitor();
    ~SystemActivityMonitor();

    SystemActivitySnapshot getSnapshot() const;

private:
    juce::CriticalSection snapshotLock;
    SystemActivitySnapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE (SystemActivityMonitor)
};

} // namespace hlc
