/*
 * Checks a shared engine folder in a fixed order and fills a VoiceCloneEngine as it goes. The
 * order is the folder, then the manifest's engineVersion and octave-selection contract, then the
 * versioned runtime folder, then the main interpreter, the runner and the Seed-VC interpreter. The
 * first failed step returns false with its reason in the error text. Any paths found up to that
 * point stay in the engine value. On success the error text is cleared, and describe turns the
 * found values into one display line.
 */
#include "bridges/VoiceCloneEngineDiscovery.h"
#include "bridges/VocalEngineDiscovery.h"

namespace hlc
{

namespace
{
// Prefers bin/python3 and otherwise returns bin/python without checking that it exists, so a
// missing interpreter surfaces later in discover with this exact path in the message.
juce::File pythonIn (const juce::File& environment)
{
    const auto bin = environment.getChildFile ("bin");
    const auto python3 = bin.getChildFile ("python3");
    return python3.existsAsFile() ? python3 : bin.getChildFile ("python");
}

// The arm-named environment wins only if it is a directory; the plain name is returned unchecked.
juce::File environmentIn (const juce::File& folder, const juce::String& armName, const juce::String& plainName)
{
    const auto arm = folder.getChildFile (armName);
    return arm.isDirectory() ? arm : folder.getChildFile (plainName);
}
} // namespace

juce::File VoiceCloneEngineDiscovery::resolveEngineRoot()
{
    // Voice Clone looks in the same root folder as VocalEngineDiscovery uses.
    return VocalEngineDiscovery::resolveEngineRoot();
}

juce::String VoiceCloneEngineDiscovery::sanitizeVersion (const juce::String& version)
{
    // Trimming comes first so outer blanks are dropped rather than turned into underscores; for
    // example, " a b+c " becomes "a_b_c".
    auto text = version.trim();

    for (auto* character : { " ", "+", ":", "/", "\\" })
        text = text.replace (character, "_");

    return text;
}

bool VoiceCloneEngineDiscovery::discover (const juce::File& root, VoiceCloneEngine& engine, juce::String& error)
{
    // Resetting first keeps values from an earlier call out of a failed check; the root is kept
    // even when the check fails.
    engine = {};
    engine.engineRoot = root;

    if (! root.isDirectory())
    {
        error = "Shared Halcyra engine folder was not found.";
        return false;
    }

    const auto manifestFile = root.getChildFile ("engine_manifest.json");

    if (! manifestFile.existsAsFile())
    {
        error = "Engine manifest is missing: " + manifestFile.getFullPathName();
        return false;
    }

    juce::String contract;
    // An unreadable manifest or one that is not a JSON object leaves the version empty, so it
    // fails at the next check.
    const auto manifest = juce::JSON::parse (manifestFile.loadFileAsString());

    if (manifest.getDynamicObject() != nullptr) // juce::var counts arrays as objects too
    {
        engine.engineVersion = manifest.getProperty ("engineVersion", {}).toString().trim();
        const auto components = manifest.getProperty ("components", {});

        if (components.getDynamicObject() != nullptr)
        {
            engine.cloneEngine = components.getProperty ("cloneEngine", {}).toString().trim();
            contract = components.getProperty ("singerReplacementOctaveSelectionContract", {}).toString().trim();
        }
    }

    if (engine.engineVersion.isEmpty())
    {
        error = "Engine manifest does not declare engineVersion.";
        return false;
    }

    // The contract must match exactly after trimming; a manifest without it yields an empty string
    // and fails here too.
    if (contract != octaveContract)
    {
        error = "The bundled macOS Voice Clone engine is too old for the octave-register selector. Reinstall the "
                "current Halcyra Plugin package (Engine 2.6.75 or newer).";
        return false;
    }

    const auto runtimes = root.getChildFile ("runtimes");
    const auto cleanedVersion = sanitizeVersion (engine.engineVersion);
    const auto runtime = runtimes.getChildFile (cleanedVersion);

    // The cleaned version has no separators left, but ".." (or a leading "~") still names a folder outside
    // runtimes; it is reported as written, never resolved.
    if (runtime.getParentDirectory() != runtimes)
    {
        error = "Main AI runtime for Voice Clone is missing: " + runtimes.getFullPathName() + "/" + cleanedVersion
              + "/venv/bin/python";
        return false;
    }

    // The main interpreter lives inside the versioned runtime, while the Seed-VC environment sits
    // directly under the root.
    engine.mainInterpreter = pythonIn (environmentIn (runtime, "venv-arm64", "venv"));
    engine.seedVcInterpreter = pythonIn (environmentIn (root, ".seed-vc-venv-arm64", ".seed-vc-venv"));
    engine.runner = root.getChildFile ("render_direct_singing_voice_conversion.py");

    if (! engine.mainInterpreter.existsAsFile())
    {
        error = "Main AI runtime for Voice Clone is missing: " + engine.mainInterpreter.getFullPathName();
        return false;
    }

    if (! engine.runner.existsAsFile())
    {
        error = "Singer replacement runner is missing: " + engine.runner.getFullPathName();
        return false;
    }

    if (! engine.seedVcInterpreter.existsAsFile())
    {
        error = "Seed-VC Voice Clone runtime is not installed. Run the Halcyra VST installer again to "
                "install/repair the plugin engine.";
        return false;
    }

    // Clearing the error on success keeps the caller from showing stale text from an earlier
    // failure.
    error.clear();
    return true;
}

juce::String VoiceCloneEngineDiscovery::describe (const VoiceCloneEngine& engine)
{
    // "unknown" stands in when the manifest named no clone engine.
    return "macOS plugin Voice Clone engine "
         + (engine.cloneEngine.isNotEmpty() ? engine.cloneEngine : juce::String ("unknown"))
         + " | engine " + engine.engineVersion + " | Seed-VC";
}

} // namespace hlc
