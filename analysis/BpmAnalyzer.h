#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

enum class BpmState : int
{
    Idle = 0,
    Analysing = 1,
    Ready = 2,
    Failed = 3
};

struct BpmAnalysisSnapshot
{
    BpmState state = BpmState::Idle;
    double bpm = 0.0;
    double confidence = 0.0;
    double deviation = 0.0;
    bool variableTempo = false;
    int windowCount = 0;
    juce::String message;
};

// Tempo analyser. Unfinished: remembers nothing and stays idle.
class BpmAnalyzer
{
public:
    BpmAnalyzer() = default;

    void analyseFile (const juce::File&) {}
    void clear() {}
    BpmAnalysisSnapshot getSnapshot() const { return {}; }

private:
    JUCE_DECLARE_NON_COPYABLE (BpmAnalyzer)
};

} // namespace hlc
