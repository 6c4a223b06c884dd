/*
 * Builds fake engine folders for bridge tests: runtimes whose interpreter is a symbolic link to
 * the system python3, a manifest, sized model files, and copies of the Python protocol fake. Each
 * fake copy gets a scenario file written beside it and leaves a record file there that readRecord
 * parses. installVocalEngine combines these into a complete vocal engine, with manifest component
 * values that match the folder names it creates. ScopedEnvironmentVariable restores an environment
 * variable when it goes, and FunctionThread runs a function on a juce::Thread.
 */
#include "tests/bridges/support/FakeEngineFolder.h"

#include <cstdlib>
#include <unistd.h>

namespace hlc::test
{

// Creating the root here lets writeManifest write its file without creating folders itself.
FakeEngineFolder::FakeEngineFolder (const juce::File& r) : root (r)
{
    root.createDirectory();
}

juce::File FakeEngineFolder::fakeScriptSource()
{
    // The fake script is read from the source tree, whose path is given at build time by
    // HLC_SOURCE_DIR.
    return juce::File (HLC_SOURCE_DIR).getChildFile ("tests/bridges/fake_engine/fake_engine.py");
}

juce::File FakeEngineFolder::pythonInterpreter()
{
    return juce::File ("/usr/bin/python3");
}

void FakeEngineFolder::writeManifest (const juce::String& json) const
{
    root.getChildFile ("engine_manifest.json").replaceWithText (json);
}

juce::File FakeEngineFolder::installRuntime (const juce::String& folderName, const juce::String& venvName,
                                             const juce::String& pythonName) const
{
    // createDirectory makes every missing folder on the way.
    auto bin = root.getChildFile ("runtimes").getChildFile (folderName).getChildFile (venvName).getChildFile ("bin");
    bin.createDirectory();
    auto python = bin.getChildFile (pythonName);
    // The runtime's interpreter becomes a symbolic link to the system python3, replacing any file
    // already there, so no virtual environment has to be built.
    pythonInterpreter().createSymbolicLink (python, true);
    return python;
}

juce::File FakeEngineFolder::writeSizedFile (const juce::String& relativePath, juce::int64 size) const
{
    auto file = root.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ({});
    // Truncating the empty file extends it to exactly `size` bytes without writing any data.
    [[maybe_unused]] const auto r = ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size);
    return file;
}

void FakeEngineFolder::installVocalEngine() const
{
    writeManifest (R"({"engineVersion": "9.9.9-test", "components": {"vocalExtractionRuntime": "2.1.0", "vocalExtractionModel": "melband-roformer-v1"}})");
    // Named from the manifest's vocalExtractionRuntime value "2.1.0", with the default venv and
    // python3 names.
    installRuntime ("vocal-extraction-2.1.0");
    writeSizedFile ("vocal_models/melband-roformer-v1/vocals_mel_band_roformer.ckpt", 64);
}

juce::File FakeEngineFolder::installFakeRunner (const juce::String& relativePath, const juce::String& scenarioJson) const
{
    auto script = root.getChildFile (relativePath);
    script.getParentDirectory().createDirectory();
    // Made executable after the copy so the runner can be started directly, and not only through
    // the interpreter.
    fakeScriptSource().copyFileTo (script);
    script.setExecutePermission (true);
    setScenario (relativePath, scenarioJson);
    return script;
}

void FakeEngineFolder::setScenario (const juce::String& relativePath, const juce::String& scenarioJson) const
{
    auto script = root.getChildFile (relativePath);
    // The scenario sits beside the script, named after it: "extract_vocals_roformer.py" gets
    // "extract_vocals_roformer.scenario.json".
    script.getSiblingFile (script.getFileNameWithoutExtension() + ".scenario.json").replaceWithText (scenarioJson);
}

juce::var FakeEngineFolder::readRecord (const juce::String& relativePath) const
{
    auto script = root.getChildFile (relativePath);
    auto record = script.getSiblingFile (script.getFileNameWithoutExtension() + ".record.json");
    // The record follows the same naming as the scenario; the header documents a void result when
    // no record has been written.
    return juce::JSON::parse (record.loadFileAsString());
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* n, const juce::String& value) : name (n)
{
    if (const char* old = std::getenv (n))
    {
        hadValue = true;
        // Copied into a std::string before setenv below replaces the variable.
        oldValue = old;
    }

    ::setenv (n, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (hadValue)
        ::setenv (name.c_str(), oldValue.c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

FunctionThread::FunctionThread (std::function<void (juce::Thread&)> b) : juce::Thread ("HLC test worker"), body (std::move (b)) {}

FunctionThread::~FunctionThread()
{
    // With -1, stopThread asks the thread to exit and waits without limit, so the body must check
    // threadShouldExit or finish by itself.
    stopThread (-1);
}

void FunctionThread::run()
{
    // The thread itself is handed to the body so it can poll threadShouldExit.
    body (*this);
}

} // namespace hlc::test
