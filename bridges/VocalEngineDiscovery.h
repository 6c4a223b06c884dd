#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// What the vocal engine discovery found. The manifest values keep their last successfully read content when
// discovery stops before reading the manifest.
struct VocalEngineDiscovery
{
    juce::File engineRoot;
    juce::File pythonExecutable;
    juce::File runnerScript;
    juce::String engineVersion;
    juce::String vocalRuntimeVersion;
    juce::String modelName;

    // Looks at the engine folder (HLC_ENGINE_ROOT, else the platform's default) and fills in the members.
    // Returns availability; when unavailable, `error` holds the sentence the user sees.
    bool discover (juce::String& error);

    // /opt/halcyra/engine on Linux, /Library/Application Support/Halcyra/engine on macOS.
    static juce::File defaultEngineRoot();
    // HLC_ENGINE_ROOT when set (relative to the working folder), else the default folder. Every bridge finds
    // the engine through this one rule.
    static juce::File resolveEngineRoot();

    static constexpr juce::int64 scnetCheckpointBytes = 168852258;
    static constexpr const char* scnetRunnerName = "extract_vocals_scnet.py";
    static constexpr const char* roformerRunnerName = "extract_vocals_roformer.py";
};

} // namespace hlc
