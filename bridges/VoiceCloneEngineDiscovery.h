#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// What the engine check found. Paths are filled as far as the check got, so a failed check still tells
// which file it looked for.
struct VoiceCloneEngine
{
    juce::File engineRoot;
    juce::File mainInterpreter;
    juce::File runner;
    juce::File seedVcInterpreter;
    juce::String engineVersion;
    juce::String cloneEngine;
};

// Finds the voice-clone parts of the shared engine folder: manifest values, the main Python runtime that
// runs the singer-replacement runner, the runner itself and the Seed-VC environment the runner relies on.
class VoiceCloneEngineDiscovery
{
public:
    static constexpr const char* octaveContract = "user-selectable-octave-register-v1";

    // HLC_ENGINE_ROOT (trimmed) when set, otherwise the default engine folder.
    static juce::File resolveEngineRoot();

    // Version text as a folder name: trimmed, blanks and + : / \ turned into underscores.
    static juce::String sanitizeVersion (const juce::String& version);

    // Checks the engine under `root`; returns false with the reason in `error`.
    static bool discover (const juce::File& root, VoiceCloneEngine& engine, juce::String& error);

    // One-line description of a found engine.
    static juce::String describe (const VoiceCloneEngine& engine);
};

} // namespace hlc
