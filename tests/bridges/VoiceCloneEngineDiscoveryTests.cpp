/*
 * Runs VoiceCloneEngineDiscovery::discover against throw-away engine folders and checks the exact
 * error text for each missing or malformed piece, along with the paths and names it fills in. It
 * also covers version sanitising and the engine-root environment override. Each case begins from a
 * complete EngineFolder built by the constructor, and only the case's change lambda alters it
 * before discovery runs.
 */
#include "bridges/VoiceCloneEngineDiscovery.h"
#include "bridges/VocalEngineDiscovery.h"
#include "tests/bridges/VoiceCloneTestFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace hlc
{
namespace
{

// A complete voice-clone engine folder; each case breaks or changes one piece of it.
struct EngineFolder
{
    // A uniquely named temporary folder, deleted with everything in it when the EngineFolder goes;
    // the engine root sits one level below it and has a space in its name, so every expected path
    // contains a blank.
    test::VoiceCloneTestFolder temp;
    juce::File root = temp.get().getChildFile ("engine root");

    // Builds a folder that discovery accepts as-is: a manifest declaring this version, the clone
    // engine and the v1 octave contract inside "components", a python3 in the version's runtime,
    // the runner script and a python3 in the Seed-VC runtime.
    explicit EngineFolder (const juce::String& version = "2.6.80")
    {
        writeManifest (R"({"engineVersion": ")" + version + R"(", "components": {"cloneEngine": "seed-vc-v2",)"
                       R"( "singerReplacementOctaveSelectionContract": "user-selectable-octave-register-v1"}})");
        // The runtime folder is named by the sanitised version, so a version such as "2.6
        // beta:1/arm" lands in runtimes/2.6_beta_1_arm rather than in nested folders.
        touch ("runtimes/" + VoiceCloneEngineDiscovery::sanitizeVersion (version) + "/venv/bin/python3");
        touch ("render_direct_singing_voice_conversion.py");
        touch (".seed-vc-venv/bin/python3");
    }

    void writeManifest (const juce::String& text) const
    {
        // The root must exist before the file is written; cases that first delete parts of the
        // folder still call this afterwards.
        root.createDirectory();
        root.getChildFile ("engine_manifest.json").replaceWithText (text);
    }

    void touch (const juce::String& path) const
    {
        const auto file = root.getChildFile (path);
        // Creates the parent chain, so deep paths such as runtimes/2.6.80/venv/bin work in one
        // call.
        file.getParentDirectory().createDirectory();
        // Placeholder content; the cases only rely on the file being present.
        file.replaceWithText ("#");
    }

    // Deletes recursively, so removing "runtimes" or ".seed-vc-venv" also removes every
    // interpreter beneath it.
    void remove (const juce::String& path) const { root.getChildFile (path).deleteRecursively(); }
};

struct DiscoveryCase
{
    const char* name;
    // Applied to a fresh complete folder before discovery; an empty lambda leaves the complete
    // engine.
    std::function<void (const EngineFolder&)> change;
    // Empty means discovery must succeed.
    juce::String expectedError; // "<root>" stands for the engine root's full path
};

TEST (VoiceCloneEngineDiscovery, reportsEveryMissingPieceWithItsText)
{
    // Shared by the three manifest cases that have a version but lack the exact v1 contract in the
    // expected place.
    const juce::String tooOld = "The bundled macOS Voice Clone engine is too old for the octave-register selector. "
                                "Reinstall the current Halcyra Plugin package (Engine 2.6.75 or newer).";
    const std::vector<DiscoveryCase> cases {
        { "complete engine", [] (const EngineFolder&) {}, {} },
        { "no folder", [] (const EngineFolder& e) { e.root.deleteRecursively(); },
          "Shared Halcyra engine folder was not found." },
        { "no manifest", [] (const EngineFolder& e) { e.remove ("engine_manifest.json"); },
          "Engine manifest is missing: <root>/engine_manifest.json" },
        { "manifest not an object", [] (const EngineFolder& e) { e.writeManifest ("[1, 2]"); },
          "Engine manifest does not declare engineVersion." },
        { "manifest not JSON", [] (const EngineFolder& e) { e.writeManifest ("engineVersion = 2"); },
          "Engine manifest does not declare engineVersion." },
        { "blank engineVersion",
          [] (const EngineFolder& e) { e.writeManifest (R"({"engineVersion": "  ", "components": {}})"); },
          "Engine manifest does not declare engineVersion." },
        { "no contract",
          [] (const EngineFolder& e) { e.writeManifest (R"({"engineVersion": "2.6.80", "components": {}})"); },
          tooOld },
        { "components not an object",
          [] (const EngineFolder& e) {
              // The contract sits at the top level instead of inside "components"; the expectation
              // shows it only counts there.
              e.writeManifest (R"({"engineVersion": "2.6.80", "singerReplacementOctaveSelectionContract": )"
                               R"("user-selectable-octave-register-v1", "components": "x"})");
          },
          tooOld },
        { "later contract",
          [] (const EngineFolder& e) {
              // A newer contract name is rejected as well, so only an exact match with the v1 name
              // passes.
              e.writeManifest (R"({"engineVersion": "2.6.80", "components": )"
                               R"({"singerReplacementOctaveSelectionContract": "user-selectable-octave-register-v2"}})");
          },
          tooOld },
        { "no main runtime", [] (const EngineFolder& e) { e.remove ("runtimes"); },
          "Main AI runtime for Voice Clone is missing: <root>/runtimes/2.6.80/venv/bin/python" },
        { "arm64 runtime folder without interpreter wins over the plain one",
          [] (const EngineFolder& e) { e.root.getChildFile ("runtimes/2.6.80/venv-arm64").createDirectory(); },
          "Main AI runtime for Voice Clone is missing: <root>/runtimes/2.6.80/venv-arm64/bin/python" },
        { "arm64 runtime with plain python",
          [] (const EngineFolder& e) { e.remove ("runtimes"); e.touch ("runtimes/2.6.80/venv-arm64/bin/python"); },
          {} },
        { "version climbing out of runtimes, with an interpreter where it leads",
          [] (const EngineFolder& e) {
              // The trimmed version climbs out of runtimes, and an interpreter really exists where
              // it leads; discovery must still report the runtime missing, with the unsanitised
              // path in the message.
              e.writeManifest (R"({"engineVersion": " .. ", "components": {"singerReplacementOctaveSelectionContract": )"
                               R"("user-selectable-octave-register-v1"}})");
              e.touch ("venv/bin/python3");
          },
          "Main AI runtime for Voice Clone is missing: <root>/runtimes/../venv/bin/python" },
        { "version naming the home folder",
          [] (const EngineFolder& e) {
              // "~" is not taken as a usable runtime folder name even though runtimes/~ holds an
              // interpreter.
              e.writeManifest (R"({"engineVersion": "~", "components": {"singerReplacementOctaveSelectionContract": )"
                               R"("user-selectable-octave-register-v1"}})");
              e.touch ("runtimes/~/venv/bin/python3");
          },
          "Main AI runtime for Voice Clone is missing: <root>/runtimes/~/venv/bin/python" },
        { "no runner", [] (const EngineFolder& e) { e.remove ("render_direct_singing_voice_conversion.py"); },
          "Singer replacement runner is missing: <root>/render_direct_singing_voice_conversion.py" },
        { "no Seed-VC runtime", [] (const EngineFolder& e) { e.remove (".seed-vc-venv"); },
          "Seed-VC Voice Clone runtime is not installed. Run the Halcyra VST installer again to install/repair "
          "the plugin engine." },
        { "empty arm64 Seed-VC folder hides the plain one",
          [] (const EngineFolder& e) { e.root.getChildFile (".seed-vc-venv-arm64").createDirectory(); },
          "Seed-VC Voice Clone runtime is not installed. Run the Halcyra VST installer again to install/repair "
          "the plugin engine." },
        { "arm64 Seed-VC with plain python",
          [] (const EngineFolder& e) { e.remove (".seed-vc-venv"); e.touch (".seed-vc-venv-arm64/bin/python"); },
          {} },
    };

    // Each case gets its own EngineFolder, so no change leaks into the next case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFolder engine;
        c.change (engine);

        VoiceCloneEngine found;
        // Preset to a non-empty value to prove discover overwrites it, including clearing it on
        // success.
        juce::String error = "stale";
        const auto ok = VoiceCloneEngineDiscovery::discover (engine.root, found, error);

        EXPECT_EQ (ok, c.expectedError.isEmpty());
        // Expected texts use "<root>" because the real root lies under a random temporary folder.
        EXPECT_EQ (error, c.expectedError.replace ("<root>", engine.root.getFullPathName()));
        EXPECT_EQ (found.engineRoot, engine.root); // kept even when the check fails
    }
}

// When both python and python3 exist, the expected main interpreter is python3; describe falls
// back to "unknown" for an empty clone engine name.
TEST (VoiceCloneEngineDiscovery, findsThePathsAndNamesOfACompleteEngine)
{
    EngineFolder engine;
    // Adds a plain python beside the python3 written by the constructor, to show which of the two
    // is preferred.
    engine.touch ("runtimes/2.6.80/venv/bin/python");

    VoiceCloneEngine found;
    juce::String error;
    ASSERT_TRUE (VoiceCloneEngineDiscovery::discover (engine.root, found, error));

    EXPECT_EQ (found.mainInterpreter, engine.root.getChildFile ("runtimes/2.6.80/venv/bin/python3"));
    EXPECT_EQ (found.seedVcInterpreter, engine.root.getChildFile (".seed-vc-venv/bin/python3"));
    EXPECT_EQ (found.runner, engine.root.getChildFile ("render_direct_singing_voice_conversion.py"));
    EXPECT_EQ (found.engineVersion, "2.6.80");
    EXPECT_EQ (found.cloneEngine, "seed-vc-v2");
    EXPECT_EQ (VoiceCloneEngineDiscovery::describe (found),
               "macOS plugin Voice Clone engine seed-vc-v2 | engine 2.6.80 | Seed-VC");

    // Only the clone engine name is cleared, so the remaining parts of the description stay the
    // same.
    found.cloneEngine.clear();
    EXPECT_EQ (VoiceCloneEngineDiscovery::describe (found),
               "macOS plugin Voice Clone engine unknown | engine 2.6.80 | Seed-VC");
}

TEST (VoiceCloneEngineDiscovery, versionWithBlanksAndSeparatorsSelectsTheCleanedRuntimeFolder)
{
    // Surrounding blanks and tabs are trimmed, then each space, colon, slash, backslash and plus
    // becomes an underscore: "2.6 beta:1/arm\x+y" gives "2.6_beta_1_arm_x_y".
    EXPECT_EQ (VoiceCloneEngineDiscovery::sanitizeVersion ("  2.6 beta:1/arm\\x+y \t"), "2.6_beta_1_arm_x_y");

    // The constructor places the runtime under the sanitised name; discovery must find it there
    // while keeping the raw version in engineVersion.
    EngineFolder engine ("2.6 beta:1/arm");
    VoiceCloneEngine found;
    juce::String error;
    ASSERT_TRUE (VoiceCloneEngineDiscovery::discover (engine.root, found, error)) << error;
    EXPECT_EQ (found.engineVersion, "2.6 beta:1/arm");
    EXPECT_EQ (found.mainInterpreter, engine.root.getChildFile ("runtimes/2.6_beta_1_arm/venv/bin/python3"));
}

TEST (VoiceCloneEngineDiscovery, engineRootComesFromTheEnvironmentWhenSet)
{
    // Surrounding blanks are trimmed from the variable, while the inner blank of the path is kept.
    setenv ("HLC_ENGINE_ROOT", "  /tmp/some engine  ", 1);
    EXPECT_EQ (VoiceCloneEngineDiscovery::resolveEngineRoot(), juce::File ("/tmp/some engine"));
    // A value of blanks only counts as unset and falls back to the default root.
    setenv ("HLC_ENGINE_ROOT", "   ", 1);
    // The same default folder as the vocal engine's.
    EXPECT_EQ (VoiceCloneEngineDiscovery::resolveEngineRoot(), VocalEngineDiscovery::defaultEngineRoot());
    // Unset so later tests in the same process see no override.
    unsetenv ("HLC_ENGINE_ROOT");
}

} // namespace
} // namespace hlc
