#include "editor/SystemActivityMonitor.h"

namespace hlc
{

SystemActivityMonitor::SystemActivityMonitor() = default;
SystemActivityMonitor::~SystemActivityMonitor() = default;

SystemActivitySnapshot SystemActivityMonitor::getSnapshot() const
{
    const juce::ScopedLock sl (snapshotLock);
    return snapshot;
}

} // namespace hlc
