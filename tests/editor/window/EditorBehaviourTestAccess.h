#pragma once

#include "editor/EditorPolledState.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/support/MidiTestEngine.h"
#include "tests/editor/window/EditorTestAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// The timer's and the actions' private helpers, for tests; the members themselves are reached through
// EditorTestAccess.
struct EditorBehaviourTestAccess
{
    using PolledState = HalcyraAudioProcessorEditor::PolledState;

    explicit EditorBehaviourTestAccess (HalcyraAudioProcessorEditor& e) : editor (e) {}

    HalcyraAudioProcessorEditor& editor;

    PolledState pollState() { return editor.pollState(); }
    juce::String chooseStatusText (const PolledState& s) { return editor.chooseStatusText (s); }
    std::pair<juce::String, juce::Colour> chooseResultLine (const PolledState& s) { return editor.chooseResultLine (s); }
    std::pair<juce::String, juce::Colour> composeTempoLine (bool inputExists, const hlc::BpmAnalysisSnapshot& t)
    {
        return editor.composeTempoLine (inputExists, t);
    }
    juce::String composeTelemetryLine (const hlc::SystemActivitySnapshot& a, const juce::String& gpu, bool busy, double seconds)
    {
        return editor.composeTelemetryLine (a, gpu, busy, seconds);
    }
    void showUpdateState (const hlc::PluginUpdateState& state) { editor.showUpdateState (state); }
    static bool isCaptureSilent (juce::uint32 now, juce::uint32 last) { return HalcyraAudioProcessorEditor::isCaptureSilent (now, last); }
    static void finishSourceChoice (juce::Component::SafePointer<HalcyraAudioProcessorEditor> e, const juce::File& f)
    {
        HalcyraAudioProcessorEditor::finishSourceChoice (e, f);
    }
};

namespace hlc::test
{

// The host's transport as the test sets it.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        return info;
    }

    std::atomic<bool> playing { false };
};

// A host's audio thread: calls processBlock with a constant input level and the test's play head until it is
// paused or destroyed. Runs faster than real time unless told otherwise.
class HostAudioThread
{
public:
    HostAudioThread (HalcyraAudioProcessor& p, TestPlayHead& head, int blockSize = 480) : processor (p)
    {
        processor.setPlayHead (&head);
        thread = std::thread ([this, blockSize]
        {
            juce::AudioBuffer<float> block (2, blockSize);

            while (! stopRequested.load())
            {
                const bool holding = paused.load();
                idle.store (holding);

                if (! holding)
                {
                    for (int ch = 0; ch < block.getNumChannels(); ++ch)
                        juce::FloatVectorOperations::fill (block.getWritePointer (ch), level.load(), blockSize);

                    juce::MidiBuffer midi;
                    processor.processBlock (block, midi);
                    blocks.fetch_add (1);
                }

                std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds.load()));
            }
        });
    }

    ~HostAudioThread()
    {
        stopRequested.store (true);
        thread.join();
        processor.setPlayHead (nullptr);
    }

    // Waits until the audio thread has processed `count` more blocks.
    bool waitForBlocks (int count)
    {
        const int target = blocks.load() + count;
        return waitUntil ([&] { return blocks.load() >= target; }, 10000);
    }

    // Pauses and waits until no block is under way any more, so that the processor's last block time is the
    // instant the silence began.
    bool pauseAndWait()
    {
        paused.store (true);
        return waitUntil ([&] { return idle.load(); }, 10000);
    }

    std::atomic<float> level { 0.0f };
    std::atomic<bool> paused { false };
    // Between blocks; 10000 plays a 480-frame block at 48 kHz about in real time.
    std::atomic<int> pauseMicroseconds { 500 };
    std::atomic<int> blocks { 0 };

private:
    HalcyraAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> idle { false };
    std::thread thread;
};

// A processor whose vocal bridge runs the protocol fake from a test engine folder, and its window. The
// processor is made after the environment points at the engine; the editor only when the test asks for it,
// since its construction decides about the automatic capture.
class EditorRig
{
public:
    static inline const juce::String vocalRunner = "extract_vocals_roformer.py";
    static inline const juce::String hangs = R"({"steps":[{"hang":true}]})";

    // A finished extraction whose two stems are copies of the song, so they last exactly as long.
    static juce::String stemsScenario()
    {
        const auto copy = [] (const char* name)
        {
            return R"({"copy":{"from":"{arg:--source}","to":"{arg:--project}/stems/)" + juce::String (name) + R"("}})";
        };

        return R"({"steps":[{"print":"PROGRESS|100|done"},)" + copy ("vocals_ai_final.wav") + "," + copy ("instrumental.wav")
             + R"(],"exit":0})";
    }

    static inline const juce::String cloneRunner = "render_direct_singing_voice_conversion.py";

    // With allEngines the same folder also serves the voice-clone runner (a finished 12-second test of
    // `cloneSeconds`) and the four MIDI stages.
    // The voice-clone runner writes every file of a 12-second test; its vocals last `seconds`.
    static juce::String cloneTestScenario (double seconds)
    {
        return R"({"steps":[{"wav":{"path":"{arg:--output}","rate":44100,"frames":)" + juce::String ((int) (seconds * 44100.0))
             + R"(}},{"file":{"path":"{arg:--performance-source-output}","bytes":10}},)"
               R"({"file":{"path":"{arg:--manifest}","bytes":10}},{"file":{"path":"{arg:--raw-output}","bytes":10}}],"exit":0})";
    }

    explicit EditorRig (bool prepare = true, bool allEngines = false, double cloneSeconds = 12.0)
    {
        engine.installVocalEngine();
        engine.installFakeRunner (vocalRunner, stemsScenario());

        if (allEngines)
        {
            MidiTestEngine midi (engine.getRoot());
            engine.writeManifest (juce::String (R"({"engineVersion":")") + MidiTestEngine::version
                                  + R"(","components":{"vocalExtractionRuntime":"2.1.0","vocalExtractionModel":"melband-roformer-v1",)"
                                    R"("cloneEngine":"seed-vc","singerReplacementOctaveSelectionContract":"user-selectable-octave-register-v1"}})");
            engine.installFakeRunner (cloneRunner, cloneTestScenario (cloneSeconds));
            engine.writeSizedFile (".seed-vc-venv/bin/python3", 1);
            midi.installRuntime();
            midi.installAllStages();
        }

        EXPECT_TRUE (writeWav (song, makeSine (2, songFrames, 44100.0, 440.0, 0.3f), 44100.0, 16));
        processor = std::make_unique<HalcyraAudioProcessor>();

        if (prepare)
            processor->prepareToPlay (48000.0, 480);
    }

    ~EditorRig()
    {
        editor.reset();
        processor->cancelExtraction();
        processor->cancelMidiExtraction();
        processor->cancelVoiceClone();
        waitUntil ([this] { return ! anyBusy(); }, 20000);

        {
            HostAudioThread audio (*processor, head);
            processor->stopPreview();
            processor->stopMidiPreview();
            processor->stopCapture();
        }

        processor.reset();
    }

    HalcyraAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<HalcyraAudioProcessorEditor> (*processor);
        return *editor;
    }

    bool anyBusy() const
    {
        return processor->engineBridge.isBusy() || processor->midiExtractionBridge.isBusy() || processor->voiceCloneBridge.isBusy();
    }

    bool waitIdle() const { return waitUntil ([this] { return ! anyBusy(); }, 20000); }

    EditorTestAccess access() { return EditorTestAccess (*editor); }
    EditorBehaviourTestAccess behaviour() { return EditorBehaviourTestAccess (*editor); }
    void tick() { access().timerCallback(); }

    juce::String status() { return access().statusLabel().getText(); }

    static constexpr int songFrames = 88200; // 2 s at 44.1 kHz

    TempFolder temp;
    FakeEngineFolder engine { temp.file ("engine") };
    ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
    juce::File song = temp.file ("song one.wav");
    TestPlayHead head;
    std::unique_ptr<HalcyraAudioProcessor> processor;
    std::unique_ptr<HalcyraAudioProcessorEditor> editor;
};

/*  A window opened on a fresh rig before the test body runs: where most window tests start. The arguments are
    the rig's: whether the host has prepared audio, and whether the engine folder also serves the voice-clone
    and MIDI jobs. A test that arranges something before the window opens (what the window finds then decides
    about its automatic capture) makes its own EditorRig.
*/
template <bool preparedByHost = true, bool allEngines = false>
class OpenWindowTest : public ::testing::Test
{
protected:
    EditorRig rig { preparedByHost, allEngines };
    EditorTestAccess access { rig.openEditor() };
    EditorBehaviourTestAccess behaviour { *rig.editor };
};

// xdg-open replaced, for as long as the object lives, by a script that appends its arguments to a file: what
// the window asked the file manager to show.
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const auto script = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.getFullPathName() + "'\n";
        folder.get().getChildFile ("xdg-open").replaceWithText (script, false, false, "\n");
        folder.get().getChildFile ("xdg-open").setExecutePermission (true);
    }

    // Each line one argument of one call; waits a little for the detached opener.
    juce::StringArray calls (int expected) const
    {
        waitUntil ([&] { return read().size() >= expected; }, 3000);
        return read();
    }

private:
    juce::StringArray read() const
    {
        const auto text = log.loadFileAsString().trimEnd();
        return text.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (text);
    }

    TempFolder folder;
    juce::File log = folder.file ("calls.txt");
    ScopedEnvironmentVariable path { "PATH", folder.get().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin") };
};

} // namespace hlc::test

namespace hlc::test
{

// The window as it would be drawn, saved for a person to look at: <build>/snapshots/editor/<name>.png.
inline void saveWindowSnapshot (juce::Component& window, const juce::String& name)
{
    const auto folder = juce::File (HLC_EDITOR_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + (HalcyraAudioProcessor::isInstrumentBuild ? "-instrument" : "-fx") + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (window.createComponentSnapshot (window.getLocalBounds()), out))
        << file.getFullPathName();
}

// The platform drag of the drag-out buttons replaced: records each request and answers as the test says.
struct DragRecorder
{
    struct Request
    {
        juce::StringArray files;
        bool canMoveFiles;
        juce::Component* source;
    };

    DragRecorder()
    {
        saved = StemDragButton::externalFileDrag();
        StemDragButton::externalFileDrag() = [this] (const juce::StringArray& files, bool canMove, juce::Component* source)
        {
            requests.push_back ({ files, canMove, source });
            return platformAccepts;
        };
    }

    ~DragRecorder() { StemDragButton::externalFileDrag() = saved; }

    StemDragButton::ExternalFileDrag saved;
    std::vector<Request> requests;
    bool platformAccepts = true;
};

// A mouse event on the button at `position`, for a press that began at `pressedAt`.
inline juce::MouseEvent mouseOn (juce::Component& button, juce::Point<float> position, juce::Point<float> pressedAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &button, &button, now, pressedAt, now, 1, dragged);
}

} // namespace hlc::test
