#pragma once

#include <juce_core/juce_core.h>

namespace hlc::test
{

/*  A temporary engine folder for tests, laid out as the bridges expect, with the protocol fake
    (tests/bridges/fake_engine/fake_engine.py, standard library only) installed under any runner name.

        FakeEngineFolder engine (temp.file ("engine"));
        engine.installVocalEngine();                                  // manifest, runtime, model file
        engine.installFakeRunner ("extract_vocals_roformer.py", R"({"steps":[{"print":"PROGRESS|50|half"}],"exit":0})");
        ScopedEnvironmentVariable root ("HLC_ENGINE_ROOT", engine.getRoot().getFullPathName());
        ... run the bridge ...
        auto record = engine.readRecord ("extract_vocals_roformer.py"); // argv, orig_argv, cwd, env, pgid, fds
*/
class FakeEngineFolder
{
public:
    explicit FakeEngineFolder (const juce::File& root);

    const juce::File& getRoot() const noexcept { return root; }

    // <root>/engine_manifest.json with this text.
    void writeManifest (const juce::String& json) const;

    // <root>/runtimes/vocal-extraction-<version>/<venvName>/bin/<pythonName>, a link to Debian's python3.
    juce::File installRuntime (const juce::String& folderName, const juce::String& venvName = "venv",
                               const juce::String& pythonName = "python3") const;

    // A file of exactly `size` bytes (sparse when large) at <root>/<relativePath>.
    juce::File writeSizedFile (const juce::String& relativePath, juce::int64 size) const;

    // The manifest, the vocal runtime and the RoFormer model file of a complete RoFormer engine
    // (engine "9.9.9-test", runtime "2.1.0", model "melband-roformer-v1"); no runner.
    void installVocalEngine() const;

    // The fake as <root>/<relativePath> with its scenario beside it.
    juce::File installFakeRunner (const juce::String& relativePath, const juce::String& scenarioJson) const;

    // Replaces the scenario of an installed fake.
    void setScenario (const juce::String& relativePath, const juce::String& scenarioJson) const;

    // What the fake installed at relativePath recorded at its start (a JSON object), or void.
    juce::var readRecord (const juce::String& relativePath) const;

    static juce::File fakeScriptSource();
    static juce::File pythonInterpreter();

private:
    juce::File root;
};

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};

// A juce::Thread that runs a function, for driving worker-side code from tests.
class FunctionThread : public juce::Thread
{
public:
    explicit FunctionThread (std::function<void (juce::Thread&)> body);
    ~FunctionThread() override;
    void run() override;

private:
    std::function<void (juce::Thread&)> body;
};

} // namespace hlc::test
