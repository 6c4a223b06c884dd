/*
 * Checks how EngineBridge finds and judges the vocal engine that HLC_ENGINE_ROOT names, which it
 * does as soon as it is constructed. Each case builds a fresh fake engine through
 * DiscoveryFixture, changes one thing on disk, then creates a bridge and reads its state, status
 * text and backend description. The missing-piece cases pin the message for each gap. The choice
 * cases show when the scnet files replace roformer and how manifest values are read. The last test
 * covers a blank root variable and refreshAvailability following later disk changes.
 */
#include "bridges/EngineBridge.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using hlc::EngineBridge;
using hlc::EngineState;
using hlc::test::FakeEngineFolder;
using hlc::test::ScopedEnvironmentVariable;

// scnet is chosen only when its checkpoint has exactly this many bytes; the cases write one fewer,
// exactly this and one more.
constexpr juce::int64 scnetBytes = 168852258;

// A complete RoFormer engine; each case then breaks or adds one thing.
struct DiscoveryFixture
{
    // Members are built in order: the temporary folder, the engine folder inside it, then the root
    // variable pointing at it, which is restored when the fixture is destroyed.
    hlc::test::TempFolder temp;
    FakeEngineFolder engine { temp.file ("engine root") };
    ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };

    DiscoveryFixture()
    {
        engine.installVocalEngine();
        engine.writeSizedFile ("extract_vocals_roformer.py", 10);
    }

    juce::String path (const juce::String& relative) const { return engine.getRoot().getChildFile (relative).getFullPathName(); }

    // Writes every file the scnet backend needs: the checkpoint at the given size and the rest as
    // 10-byte placeholders, with the interpreter under venv-arm64.
    void installScnet (juce::int64 checkpointBytes) const
    {
        engine.writeSizedFile ("extract_vocals_scnet.py", 10);
        engine.writeSizedFile ("models/scnet/SCNet-large_brenlow_fixed.ckpt", checkpointBytes);
        engine.writeSizedFile ("models/scnet/config_musdb18_scnet_large_brenlow.yaml", 10);
        engine.writeSizedFile ("runtimes/scnet-quorrin-e12ab12/source/inference.py", 10);
        engine.writeSizedFile ("runtimes/scnet-quorrin-e12ab12/QLN_SCNET_SOURCE_COMMIT.txt", 10);
        engine.writeSizedFile ("runtimes/scnet-quorrin-e12ab12/venv-arm64/bin/python3", 10);
    }
};

// Expected backend description; only the engine version, runtime version and model vary.
const juce::String description (const char* version, const char* runtime, const char* model)
{
    return juce::String ("macOS plugin engine ") + version + " | vocal runtime " + runtime + " | model " + model
         + " | external process | hlc.plugin-engine/1";
}

TEST (VocalEngineDiscovery, CompleteEngineIsReady)
{
    DiscoveryFixture f;
    EngineBridge bridge;
    EXPECT_EQ (bridge.getState(), EngineState::Ready);
    EXPECT_TRUE (bridge.canExtract());
    EXPECT_EQ (bridge.getStatusText(), "AI engine ready - load/drop a song; analysis starts automatically");
    // The manifest supplies 9.9.9-test; the no-engine-version case below shows "unknown" without
    // it.
    EXPECT_EQ (bridge.getBackendDescription(), description ("9.9.9-test", "2.1.0", "melband-roformer-v1"));
    EXPECT_EQ (bridge.getEngineRootPath(), f.engine.getRoot().getFullPathName());
    EXPECT_EQ (bridge.getEngineVersion(), "9.9.9-test");
    EXPECT_EQ (bridge.getVocalRuntimeVersion(), "2.1.0");
}

TEST (VocalEngineDiscovery, MissingPiecesAndTheirTexts)
{
    struct Case
    {
        const char* name;
        std::function<void (DiscoveryFixture&)> change;
        // A function of the fixture, since most texts hold absolute paths under that case's own
        // temporary root.
        std::function<juce::String (const DiscoveryFixture&)> expectedText;
    };

    // A non-JSON manifest, one without components and one whose components is a string all give
    // the same text. A missing interpreter is reported by its plain python path, though python3
    // was removed. A runtime version leading out of runtimes or holding a backslash is refused and
    // shown unresolved. An scnet set failing the size check does not replace the roformer runner.
    const Case cases[] = {
        { "no engine folder", [] (DiscoveryFixture& f) { f.engine.getRoot().deleteRecursively(); },
          [] (const DiscoveryFixture&) { return juce::String ("AI engine folder was not found. Reinstall the Halcyra macOS Plugin package to install/repair the bundled engine, or set HLC_ENGINE_ROOT for diagnostics."); } },
        { "no manifest", [] (DiscoveryFixture& f) { f.engine.getRoot().getChildFile ("engine_manifest.json").deleteFile(); },
          [] (const DiscoveryFixture& f) { return "Engine manifest is missing: " + f.path ("engine_manifest.json"); } },
        { "manifest without components", [] (DiscoveryFixture& f) { f.engine.writeManifest (R"({"engineVersion":"1"})"); },
          [] (const DiscoveryFixture&) { return juce::String ("Engine manifest does not contain components.vocalExtractionRuntime."); } },
        { "components not an object", [] (DiscoveryFixture& f) { f.engine.writeManifest (R"({"components":"2.1.0"})"); },
          [] (const DiscoveryFixture&) { return juce::String ("Engine manifest does not contain components.vocalExtractionRuntime."); } },
        { "manifest not JSON", [] (DiscoveryFixture& f) { f.engine.writeManifest ("components: vocalExtractionRuntime"); },
          [] (const DiscoveryFixture&) { return juce::String ("Engine manifest does not contain components.vocalExtractionRuntime."); } },
        { "no interpreter at all", [] (DiscoveryFixture& f) { f.engine.getRoot().getChildFile ("runtimes/vocal-extraction-2.1.0/venv/bin/python3").deleteFile(); },
          [] (const DiscoveryFixture& f) { return "Private vocal-extraction Python runtime is missing: " + f.path ("runtimes/vocal-extraction-2.1.0/venv/bin/python"); } },
        { "runtime version leading out of runtimes", [] (DiscoveryFixture& f)
          {
              // A usable interpreter really exists where the name points; it must not be chosen.
              f.engine.installRuntime ("../../escape");
              // Under runtimes this becomes "vocal-extraction-x/../../../escape", which climbs
              // past the engine root.
              f.engine.writeManifest (R"({"components":{"vocalExtractionRuntime":"x/../../../escape"}})");
          },
          [] (const DiscoveryFixture& f) { return "Private vocal-extraction Python runtime is missing: " + f.path ("runtimes") + "/vocal-extraction-x/../../../escape/venv/bin/python"; } },
        { "runtime version with a backslash", [] (DiscoveryFixture& f) { f.engine.writeManifest (R"({"components":{"vocalExtractionRuntime":"2.1.0\\x"}})"); },
          [] (const DiscoveryFixture& f) { return "Private vocal-extraction Python runtime is missing: " + f.path ("runtimes") + "/vocal-extraction-2.1.0\\x/venv/bin/python"; } },
        { "no runner", [] (DiscoveryFixture& f) { f.engine.getRoot().getChildFile ("extract_vocals_roformer.py").deleteFile(); },
          [] (const DiscoveryFixture& f) { return "AI extraction runner is missing: " + f.path ("extract_vocals_roformer.py"); } },
        { "scnet one byte short and no roformer runner", [] (DiscoveryFixture& f)
          {
              f.installScnet (scnetBytes - 1);
              f.engine.getRoot().getChildFile ("extract_vocals_roformer.py").deleteFile();
          },
          [] (const DiscoveryFixture& f) { return "AI extraction runner is missing: " + f.path ("extract_vocals_roformer.py"); } },
        { "no model checkpoint", [] (DiscoveryFixture& f) { f.engine.getRoot().getChildFile ("vocal_models").deleteRecursively(); },
          [] (const DiscoveryFixture& f) { return "Production vocal model is missing: " + f.path ("vocal_models/melband-roformer-v1/vocals_mel_band_roformer.ckpt"); } },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, because each change breaks the folder. The bridge comes after
        // the change because discovery runs at construction.
        DiscoveryFixture f;
        c.change (f);
        EngineBridge bridge;
        EXPECT_EQ (bridge.getState(), EngineState::Unavailable) << c.name;
        EXPECT_FALSE (bridge.canExtract()) << c.name;
        EXPECT_EQ (bridge.getStatusText(), c.expectedText (f)) << c.name;
        // Every unavailable case reports the same fixed backend description.
        EXPECT_EQ (bridge.getBackendDescription(), "No compatible external engine found") << c.name;
    }
}

TEST (VocalEngineDiscovery, BackendChoiceAndFallbacks)
{
    struct Case
    {
        const char* name;
        std::function<void (DiscoveryFixture&)> change;
        juce::String expectedDescription;
    };

    // Exactly scnetBytes with the arm64 interpreter selects scnet, and the roformer model may then
    // be absent. One byte off either way, or no venv-arm64, keeps roformer. A missing
    // engineVersion reads as "unknown" and a padded one is trimmed. An integer runtime version is
    // read as its digits, so folder vocal-extraction-7 is used.
    const Case cases[] = {
        { "scnet checkpoint one byte short: roformer", [] (DiscoveryFixture& f) { f.installScnet (scnetBytes - 1); },
          description ("9.9.9-test", "2.1.0", "melband-roformer-v1") },
        { "scnet checkpoint exact: scnet, no roformer model needed", [] (DiscoveryFixture& f)
          {
              f.installScnet (scnetBytes);
              f.engine.getRoot().getChildFile ("vocal_models").deleteRecursively();
          },
          description ("9.9.9-test", "2.1.0", "scnet-large") },
        { "scnet checkpoint one byte long: roformer", [] (DiscoveryFixture& f) { f.installScnet (scnetBytes + 1); },
          description ("9.9.9-test", "2.1.0", "melband-roformer-v1") },
        { "scnet without its runtime interpreter: roformer", [] (DiscoveryFixture& f)
          {
              f.installScnet (scnetBytes);
              f.engine.getRoot().getChildFile ("runtimes/scnet-quorrin-e12ab12/venv-arm64").deleteRecursively();
          },
          description ("9.9.9-test", "2.1.0", "melband-roformer-v1") },
        { "no engine version", [] (DiscoveryFixture& f) { f.engine.writeManifest (R"({"components":{"vocalExtractionRuntime":"2.1.0"}})"); },
          description ("unknown", "2.1.0", "melband-roformer-v1") },
        { "runtime version as a JSON integer", [] (DiscoveryFixture& f)
          {
              f.engine.writeManifest (R"({"engineVersion":" 3 ","components":{"vocalExtractionRuntime":7}})");
              f.engine.installRuntime ("vocal-extraction-7");
          },
          description ("3", "7", "melband-roformer-v1") },
        { "only venv/bin/python", [] (DiscoveryFixture& f)
          {
              f.engine.getRoot().getChildFile ("runtimes").deleteRecursively();
              // With runtimes rebuilt to hold only venv/bin/python, that interpreter is still
              // accepted.
              f.engine.installRuntime ("vocal-extraction-2.1.0", "venv", "python");
          },
          description ("9.9.9-test", "2.1.0", "melband-roformer-v1") },
        { "model folder without checkpoint, shared checkpoint present", [] (DiscoveryFixture& f)
          {
              // custom-v2 has no checkpoint of its own, but one directly under vocal_models is
              // accepted, and the description names custom-v2.
              f.engine.writeManifest (R"({"engineVersion":"9.9.9-test","components":{"vocalExtractionRuntime":"2.1.0","vocalExtractionModel":"custom-v2"}})");
              f.engine.writeSizedFile ("vocal_models/vocals_mel_band_roformer.ckpt", 10);
          },
          description ("9.9.9-test", "2.1.0", "custom-v2") },
    };

    for (const auto& c : cases)
    {
        DiscoveryFixture f;
        c.change (f);
        EngineBridge bridge;
        EXPECT_EQ (bridge.getState(), EngineState::Ready) << c.name << ": " << bridge.getStatusText();
        EXPECT_EQ (bridge.getBackendDescription(), c.expectedDescription) << c.name;
    }
}

TEST (VocalEngineDiscovery, BlankRootVariableMeansTheDefaultFolderAndRefreshFollowsTheDisk)
{
    {
        // Whitespace-only counts as unset, so the default root is used instead of a path of
        // spaces.
        ScopedEnvironmentVariable blank ("HLC_ENGINE_ROOT", "   ");
        EngineBridge bridge;
        EXPECT_EQ (bridge.getEngineRootPath(), hlc::VocalEngineDiscovery::defaultEngineRoot().getFullPathName());
    }

    DiscoveryFixture f;
    EngineBridge bridge;
    ASSERT_EQ (bridge.getState(), EngineState::Ready);

    f.engine.getRoot().getChildFile ("engine_manifest.json").deleteFile();
    // Discovery reruns on the current disk without a new bridge.
    bridge.refreshAvailability();
    EXPECT_EQ (bridge.getState(), EngineState::Unavailable);
    // The manifest values of the last successful read stay.
    EXPECT_EQ (bridge.getEngineVersion(), "9.9.9-test");

    // Reinstalling writes the manifest again, so the next refresh finds a ready engine.
    f.engine.installVocalEngine();
    bridge.refreshAvailability();
    EXPECT_EQ (bridge.getState(), EngineState::Ready);
}

} // namespace
