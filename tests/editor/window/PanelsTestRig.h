/*
 * Sets up the real editor window over a real processor whose vocal, MIDI and voice-clone bridges
 * run scripted fake engines, plus the JSON helpers that write those scripts. A scenario is an
 * object with a list of steps (print a line, write a WAV, write a file of a given size, hang) and
 * an exit code, kept per runner script in the fake engine folder. The fixture's members create the
 * temp folder, the engine folders and the environment variables before the constructor installs
 * the scripts and writes the test audio. SetUp then creates the processor, editor and access in
 * that order, and TearDown cancels every job and destroys them in reverse.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/support/FakeEngineForAllBridges.h"
#include "tests/bridges/support/MidiTestEngine.h"
#include "tests/editor/window/EditorPanelsTestAccess.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hlc::test
{

// Runner script names: they key the scenario a test sets with setScenario and the record read back
// with readRecord.
inline const juce::String vocalRunner = "extract_vocals_roformer.py";
inline const juce::String cloneRunner = "render_direct_singing_voice_conversion.py";
// A progress line at 40 % followed by a hang step, for tests that need a job still running when
// they look.
inline const juce::String hangingScenario = R"({"steps":[{"print":"PROGRESS|40|working"},{"hang":true}]})";

// The true argument asks JUCE for single-line JSON, so a payload embedded in a print step stays
// one output line.
inline juce::String toJson (const juce::var& value) { return juce::JSON::toString (value, true); }

// Wraps one action as a one-property object: step ("print", "PROGRESS|30|rendering") becomes
// {"print":"PROGRESS|30|rendering"}. The var takes over the reference-counted DynamicObject.
inline juce::var step (const char* action, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (action, value);
    return juce::var (object);
}

// Builds an object from name/value pairs in order; a repeated name keeps its last value, since
// setProperty replaces an existing property.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

// The whole script the fake engine reads, {"steps":[...],"exit":exitCode}; the exit code defaults
// to 0 for a successful run.
inline juce::String scenario (const juce::Array<juce::var>& steps, int exitCode = 0)
{
    return toJson (object ({ { "steps", steps }, { "exit", exitCode } }));
}

// What the voice-clone runner reports and writes. The new vocals are a real WAV (mono, 22.05 kHz) so that the
// window's preview can play them; the test's is longer than the six seconds a listener must hear.
struct CloneRun
{
    // True for a system test run, which also writes the raw output file; runCloneJobFromPanel then
    // expects TestReady rather than FullCompleted.
    bool systemTest = true;
    // appliedOctaves is derived by integer division: 12 gives 1, 7 gives 0, -12 gives -1.
    std::optional<int> reportedShift; // a register line with this shift, or none
    // Sent as registerDeltaSemitones on the register line, so it has no effect without a
    // reportedShift.
    double reportedGap = 0.0;
    // Length of the written vocals; the frame count is truncated from seconds * 22050, so 8.0
    // gives 176400 frames.
    double seconds = 8.0;

    // Steps in order: a 30 % progress line, the optional register line, the vocals WAV, ten-byte
    // files for the performance source output and the manifest, and for a system test the raw
    // output.
    juce::String toScenario() const
    {
        juce::Array<juce::var> steps;
        steps.add (step ("print", "PROGRESS|30|rendering"));

        // Printed only when a shift is set, so a run without one shows the window with no register
        // report.
        if (reportedShift)
            steps.add (step ("print", "VOICE_OCTAVE_SELECTION|"
                                          + juce::JSON::toString (object ({ { "appliedOctaves", *reportedShift / 12 },
                                                                            { "semiToneShift", *reportedShift },
                                                                            { "registerDeltaSemitones", reportedGap } }),
                                                                  true)));

        // {arg:--output} names the path the runner was given after --output, so the WAV goes
        // wherever the plug-in told the runner to write it.
        steps.add (step ("wav", object ({ { "path", "{arg:--output}" }, { "rate", 22050 },
                                          { "frames", (int) (seconds * 22050) }, { "channels", 1 } })));

        // Each of the two options gets a ten-byte file at the path that followed it on the command
        // line.
        for (const char* option : { "--performance-source-output", "--manifest" })
            steps.add (step ("file", object ({ { "path", juce::String ("{arg:") + option + "}" }, { "bytes", 10 } })));

        if (systemTest)
            steps.add (step ("file", object ({ { "path", "{arg:--raw-output}" }, { "bytes", 10 } })));

        return scenario (steps);
    }
};

// Recovers the argument list a runner was started with from the "orig_argv" array of its record; a
// record without that array gives an empty list.
inline juce::StringArray commandLine (const juce::var& record)
{
    juce::StringArray arguments;

    if (auto* list = record["orig_argv"].getArray())
        for (const auto& a : *list)
            arguments.add (a.toString());

    return arguments;
}

// Returns the argument after option, or an empty string when the option is absent or last, since
// StringArray gives an empty string for an index past its end.
inline juce::String valueAfter (const juce::StringArray& arguments, const juce::String& option)
{
    const auto i = arguments.indexOf (option);
    return i >= 0 ? arguments[i + 1] : juce::String();
}

// A user's click: a disabled button ignores it.
inline bool click (juce::Button& button)
{
    // Calls onClick directly rather than through the button, so the toggle state and listeners are
    // untouched and the handler has run when click returns; the false return lets ASSERT_TRUE
    // (click (...)) catch a disabled button.
    if (! button.isEnabled() || button.onClick == nullptr)
        return false;

    button.onClick();
    return true;
}

/*  The real window on the real processor, whose three bridges run the protocol fake from one engine folder
    (as the processor's job rules tests set it up). The window's own timer is stopped: tests tick it.
*/
class PanelsTestRig : public ::testing::Test
{
protected:
    // Runs after every member initializer, so the temp folder, both engine folders and the
    // environment variables already exist here. The song is 2 s of stereo 440 Hz at 44.1 kHz
    // (88200 frames) and the reference 1 s of mono 330 Hz at 22.05 kHz, both 16-bit.
    PanelsTestRig()
    {
        // All three bridges get their scripts here; the clone runner gets a default CloneRun: a
        // system test of 8 s with no register line.
        installFakeEngineForAllBridges (engine, midiEngine, stemsScenario(), CloneRun().toScenario());
        EXPECT_TRUE (writeWav (song, makeSine (2, 88200, 44100.0, 440.0, 0.3f), 44100.0, 16));
        EXPECT_TRUE (writeWav (reference, makeSine (1, 22050, 22050.0, 330.0, 0.3f), 22050.0, 16));
    }

    void SetUp() override
    {
        // Created in SetUp, once HLC_ENGINE_ROOT and HLC_PLUGIN_JOBS_ROOT already point into the
        // temp folder.
        processor = std::make_unique<HalcyraAudioProcessor>();
        processor->prepareToPlay (48000.0, 480);
        // ASSERT in SetUp ends the test before its body when a bridge did not come up Ready,
        // printing that bridge's status text.
        ASSERT_EQ (processor->engineBridge.getState(), hlc::EngineState::Ready) << processor->engineBridge.getStatusText();
        ASSERT_EQ (processor->voiceCloneBridge.getState(), hlc::VoiceCloneState::Ready)
            << processor->voiceCloneBridge.getStatusText();
        editor = std::make_unique<HalcyraAudioProcessorEditor> (*processor);
        access = std::make_unique<EditorPanelsTestAccess> (*editor);
        // With the timer stopped, the window changes only when a test calls timerCallback, so each
        // check sees a known number of ticks.
        access->stopTimer();
        // No test here wants the window to capture the host's audio on its own.
        access->autoCaptureArmed() = false;
    }

    void TearDown() override
    {
        // All three jobs are cancelled before the wait, so a job a test left hanging does not keep
        // TearDown waiting until waitIdle gives up.
        processor->cancelExtraction();
        processor->cancelMidiExtraction();
        processor->cancelVoiceClone();
        EXPECT_TRUE (waitIdle());

        {
            // Within this scope the previews are stopped, then the access object and the editor
            // are destroyed. The access wraps the editor and the editor was built on the
            // processor, so each goes before what it refers to.
            AudioThread audio (*processor);
            processor->stopPreview();
            processor->stopMidiPreview();
            access.reset();
            editor.reset();
        }

        processor.reset();
    }

    // The vocal runner's successful script: full progress, then 2 s, 44.1 kHz WAVs for both stems
    // in the project's stems folder.
    static juce::String stemsScenario()
    {
        juce::Array<juce::var> steps;
        steps.add (step ("print", "PROGRESS|100|done"));

        for (const char* name : { "vocals_ai_final.wav", "instrumental.wav" })
            steps.add (step ("wav", object ({ { "path", juce::String ("{arg:--project}/stems/") + name }, { "rate", 44100 },
                                              { "frames", 88200 } })));

        return scenario (steps);
    }

    bool anyBusy() const
    {
        return processor->engineBridge.isBusy() || processor->midiExtractionBridge.isBusy()
            || processor->voiceCloneBridge.isBusy();
    }

    // Polls until no bridge is busy, with 20000 as waitUntil's limit; false means a job was still
    // running.
    bool waitIdle() const { return waitUntil ([this] { return ! anyBusy(); }, 20000); }

    // The song as the source and a finished vocal extraction of it.
    void extractStems()
    {
        juce::String error;
        engine.setScenario (vocalRunner, stemsScenario());
        ASSERT_TRUE (processor->setSourceFile (song, error)) << error;
        ASSERT_TRUE (processor->startExtraction (error)) << error;
        ASSERT_TRUE (waitIdle());
        ASSERT_EQ (processor->engineBridge.getState(), hlc::EngineState::Completed) << processor->engineBridge.getStatusText();
        // One tick after completion lets the window notice the finished stems, as its next real
        // tick would.
        access->timerCallback();
    }

    // The clone runner's command line as recorded, for checks with valueAfter.
    juce::StringArray lastCloneCommandLine() const { return commandLine (engine.readRecord (cloneRunner)); }
    // Deletes the clone runner's record, so a test can tell whether a later action ran the clone
    // runner again.
    void forgetCloneRecord() const { engine.getRoot().getChildFile ("render_direct_singing_voice_conversion.record.json").deleteFile(); }

    // The reference as the dialog would hand it over, then the consent box ticked.
    void chooseReferenceAndConsent()
    {
        access->handleVoiceCloneTargetChosen (reference);
        ASSERT_EQ (access->voiceCloneReference(), reference);
        // The toggle is set without notification and its handler is then called by hand: state
        // first, then onClick, as a real click gives them.
        access->consentToggle().setToggleState (true, juce::dontSendNotification);
        access->consentToggle().onClick();
        ASSERT_TRUE (access->consentGiven());
    }

    // One clone job started by the action button, run to its end.
    void runCloneJobFromPanel (const CloneRun& run)
    {
        engine.setScenario (cloneRunner, run.toScenario());
        // click fails the test when the action button is disabled; right after it the job must be
        // busy, with the status label printed otherwise.
        ASSERT_TRUE (click (access->voiceCloneActionButton()));
        ASSERT_TRUE (processor->voiceCloneBridge.isBusy()) << access->statusLabel().getText();
        ASSERT_TRUE (waitIdle());
        ASSERT_EQ (processor->voiceCloneBridge.getState(),
                   run.systemTest ? hlc::VoiceCloneState::TestReady : hlc::VoiceCloneState::FullCompleted)
            << processor->voiceCloneBridge.getStatusText();
        // Brings the clone panel up to date with the finished job without a full timer tick.
        access->updateVoiceCloneUi();
    }

    // The area of the given controls, with a margin, as a PNG in the build's snapshot folder.
    void saveSnapshot (const juce::String& name, std::initializer_list<juce::Component*> controls)
    {
        // Starts empty; the first counted control replaces it, so the union is never stretched to
        // the origin.
        juce::Rectangle<int> area;

        // Controls with zero width are left out of the area.
        for (auto* c : controls)
            if (c->getWidth() > 0)
                area = area.isEmpty() ? c->getBounds() : area.getUnion (c->getBounds());

        // If no control counted, the empty area at the origin expands to (-12, -12, 24, 24) and is
        // clipped to the 12 by 12 corner of the editor.
        area = area.expanded (12).getIntersection (editor->getLocalBounds());
        // Progress bars show a new value on their own timer.
        pumpMessages (300);
        const auto image = editor->createComponentSnapshot (area, true, 1.0f);
        // HLC_EDITOR_SNAPSHOT_DIR comes from the build; the file goes into instrument/panels or
        // fx/panels according to the build type.
        const auto file = juce::File (HLC_EDITOR_SNAPSHOT_DIR)
                              .getChildFile (HalcyraAudioProcessor::isInstrumentBuild ? "instrument" : "fx")
                              .getChildFile ("panels").getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so the old snapshot is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    TempFolder temp;
    // Both engine helpers use the temp folder's engine directory, so one root serves the vocal,
    // MIDI and voice-clone runners.
    MidiTestEngine midiEngine { temp.file ("engine") };
    FakeEngineFolder engine { temp.file ("engine") };
    // Declared after engine, so engine.getRoot() is available when the variable is set; it holds
    // for the life of the fixture.
    ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
    juce::File song = temp.file ("song one.wav");
    juce::File reference = temp.file ("reference voice.wav");
    // Created in SetUp and reset in TearDown in the reverse order of creation.
    std::unique_ptr<HalcyraAudioProcessor> processor;
    std::unique_ptr<HalcyraAudioProcessorEditor> editor;
    std::unique_ptr<EditorPanelsTestAccess> access;
};

} // namespace hlc::test
