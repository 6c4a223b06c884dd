/*
 * Finds the vocal extraction engine and checks that it can run: resolves the engine folder, reads
 * the manifest's engine version, runtime version and model name, picks that runtime's private
 * interpreter, then chooses the scnet runner when all of its files are present and the roformer
 * runner otherwise. Each step either fills members or writes the user-facing sentence into `error`
 * and returns false, so members set by earlier steps stay filled after a failure. Success needs
 * the interpreter, the chosen runner and, for the roformer runner, a checkpoint file.
 */
#include "bridges/VocalEngineDiscovery.h"

namespace hlc
{
namespace
{
// A missing key, a void value or an undefined value gives an empty string; any other value becomes
// its trimmed text, so a number 2 gives "2".
juce::String manifestText (const juce::var& object, const char* key)
{
    const auto* o = object.getDynamicObject();

    if (o == nullptr || ! o->hasProperty (key))
        return {};

    const auto& value = o->getProperty (key);

    if (value.isVoid() || value.isUndefined())
        return {};

    return value.toString().trim();
}

// A runtime version names a folder below <root>/runtimes; anything that could lead out of it is refused.
bool isSafeRuntimeVersion (const juce::String& version)
{
    // For example "3.1" and "2.6 beta" pass, while "a/b", "..\\x" and even "1..2" fail, because
    // any ".." anywhere is refused.
    return ! (version.containsChar ('/') || version.containsChar ('\\') || version.contains ("..")
              || version.containsChar (0));
}
} // namespace

juce::File VocalEngineDiscovery::defaultEngineRoot()
{
   #if JUCE_MAC
    return juce::File ("/Library/Application Support/Halcyra/engine");
   #else
    return juce::File ("/opt/halcyra/engine");
   #endif
}

juce::File VocalEngineDiscovery::resolveEngineRoot()
{
    // The setting is trimmed; a relative value is resolved against the current working folder, and
    // an absolute one is taken as written.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("HLC_ENGINE_ROOT", {}).trim();
    return configured.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (configured)
                                   : defaultEngineRoot();
}

bool VocalEngineDiscovery::discover (juce::String& error)
{
    engineRoot = resolveEngineRoot();

    if (! engineRoot.isDirectory())
    {
        error = "AI engine folder was not found. Reinstall the Halcyra macOS Plugin package to install/repair the "
                "bundled engine, or set HLC_ENGINE_ROOT for diagnostics.";
        return false;
    }

    const auto manifest = engineRoot.getChildFile ("engine_manifest.json");

    if (! manifest.existsAsFile())
    {
        error = "Engine manifest is missing: " + manifest.getFullPathName();
        return false;
    }

    // Cleared only once the manifest file exists, so earlier values survive a missing folder or
    // manifest.
    engineVersion.clear();
    vocalRuntimeVersion.clear();
    modelName.clear();

    juce::var parsed;

    // A manifest that does not parse or is not an object leaves all three values empty, which the
    // runtime check below reports.
    if (juce::JSON::parse (manifest.loadFileAsString(), parsed).wasOk() && parsed.isObject())
    {
        engineVersion = manifestText (parsed, "engineVersion");
        const auto components = parsed.getProperty ("components", {});

        if (components.isObject())
        {
            vocalRuntimeVersion = manifestText (components, "vocalExtractionRuntime");
            modelName = manifestText (components, "vocalExtractionModel");
        }
    }

    if (vocalRuntimeVersion.isEmpty())
    {
        error = "Engine manifest does not contain components.vocalExtractionRuntime.";
        return false;
    }

    const auto runtimes = engineRoot.getChildFile ("runtimes");
    // For example version "3.1" gives the folder runtimes/vocal-extraction-3.1.
    const auto runtimeName = "vocal-extraction-" + vocalRuntimeVersion;
    bool runtimeNameSafe = isSafeRuntimeVersion (vocalRuntimeVersion);

    if (runtimeNameSafe)
    {
        // The venv-arm64 environment is preferred; venv is used only when venv-arm64 is not a
        // folder.
        auto environment = runtimes.getChildFile (runtimeName).getChildFile ("venv-arm64");

        if (! environment.isDirectory())
            environment = runtimes.getChildFile (runtimeName).getChildFile ("venv");

        pythonExecutable = environment.getChildFile ("bin/python3");

        if (! pythonExecutable.existsAsFile())
            pythonExecutable = environment.getChildFile ("bin/python");
    }
    else
    {
        // An empty File never exists, so the check below reports the runtime as missing without
        // touching the unsafe path.
        pythonExecutable = juce::File();
    }

    const auto scnetRuntime = runtimes.getChildFile ("scnet-quorrin-e12ab12");
    // All six checks must hold; the checkpoint must match scnetCheckpointBytes exactly, and a
    // missing checkpoint has size 0, which fails.
    const bool scnetEligible = engineRoot.getChildFile (scnetRunnerName).existsAsFile()
        && engineRoot.getChildFile ("models/scnet/SCNet-large_brenlow_fixed.ckpt").getSize() == scnetCheckpointBytes
        && engineRoot.getChildFile ("models/scnet/config_musdb18_scnet_large_brenlow.yaml").existsAsFile()
        && scnetRuntime.getChildFile ("source/inference.py").existsAsFile()
        && scnetRuntime.getChildFile ("QLN_SCNET_SOURCE_COMMIT.txt").existsAsFile()
        && scnetRuntime.getChildFile ("venv-arm64/bin/python3").existsAsFile();

    // The runner is chosen before the interpreter check, so runnerScript is set even when
    // discovery then fails.
    runnerScript = engineRoot.getChildFile (scnetEligible ? scnetRunnerName : roformerRunnerName);

    if (! runtimeNameSafe || ! pythonExecutable.existsAsFile())
    {
        // The unsafe name is shown as written, never resolved.
        const auto shown = runtimeNameSafe ? pythonExecutable.getFullPathName()
                                           : runtimes.getFullPathName() + "/" + runtimeName + "/venv/bin/python";
        error = "Private vocal-extraction Python runtime is missing: " + shown;
        return false;
    }

    if (! runnerScript.existsAsFile())
    {
        error = "AI extraction runner is missing: " + runnerScript.getFullPathName();
        return false;
    }

    // A manifest without a model name falls back to this folder name below vocal_models.
    if (modelName.isEmpty())
        modelName = "melband-roformer-v1";

    auto checkpoint = engineRoot.getChildFile ("vocal_models").getChildFile (modelName)
                          .getChildFile ("vocals_mel_band_roformer.ckpt");
    const auto fallbackCheckpoint = engineRoot.getChildFile ("vocal_models/vocals_mel_band_roformer.ckpt");

    // The shared checkpoint directly in vocal_models is used only when the per-model one is
    // missing and the shared one exists.
    if (! checkpoint.existsAsFile() && fallbackCheckpoint.existsAsFile())
        checkpoint = fallbackCheckpoint;

    // The scnet path succeeds without any roformer checkpoint and reports its own model name in
    // place of the manifest's.
    if (scnetEligible)
    {
        modelName = "scnet-large";
        error.clear();
        return true;
    }

    if (checkpoint.existsAsFile())
    {
        error.clear();
        return true;
    }

    // Reached only on the roformer path when neither checkpoint exists; the path shown is the
    // shared one if that was tried, otherwise the per-model one.
    error = "Production vocal model is missing: " + checkpoint.getFullPathName();
    return false;
}

} // namespace hlc
