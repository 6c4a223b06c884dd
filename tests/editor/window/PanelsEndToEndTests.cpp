// The last two steps of the workflow from the window, with the stand-in engine installed by its installer: after
// a real vocal extraction, the voice clone from reference to previewed full song, and the five MIDI files
// auditioned one after the other. Only the flow and the files are judged here, not the music.
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/editor/window/EditorPanelsTestAccess.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace hlc::test;


// A sung vowel: harmonics of f0 with light vibrato, shaped by two resonances, faded in and out.
juce::AudioBuffer<float> sungVowel (double f0, double seconds, int channels, double rate)
{
    // Length in whole samples. For example, 7 s at 22050 Hz gives 154350 samples.
    const auto samples = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (channels, samples);
    double phase = 0.0;

    for (int n = 0; n < samples; ++n)
    {
        const auto t = n / rate;
        // The phase accumulates the instantaneous frequency, f0 with a 1% swing at 5 Hz, instead
        // of using f0·t. This keeps the waveform continuous while the pitch moves.
        phase += juce::MathConstants<double>::twoPi * f0 * (1.0 + 0.01 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t)) / rate;
        double value = 0.0;

        // Harmonics stop 500 Hz below Nyquist. At 22050 Hz the limit is 10525 Hz, so f0 = 220
        // gives 47 harmonics, the highest at 10340 Hz.
        for (int h = 1; h * f0 < rate / 2 - 500; ++h)
        {
            const auto f = h * f0;
            // Two Gaussian peaks at 700 and 1200 Hz, each 250 Hz wide, plus a floor of 0.02 so
            // that every harmonic sounds a little. For example, 660 Hz weighs about 0.975 + 0.009
            // + 0.02 ≈ 1.0.
            const auto weight = std::exp (-std::pow ((f - 700.0) / 250.0, 2.0)) + std::exp (-std::pow ((f - 1200.0) / 250.0, 2.0)) + 0.02;
            value += weight * std::sin (h * phase);
        }

        // A linear fade of 50 ms at each end, because t·20 reaches 1 at 0.05 s. This avoids clicks
        // at the song's edges.
        const auto edge = std::min ({ 1.0, t * 20.0, (seconds - t) * 20.0 });

        for (int c = 0; c < channels; ++c)
            audio.setSample (c, n, (float) (0.2 * value * edge));
    }

    return audio;
}

// Clicks the way a user can: a disabled or unwired button is refused and returns false, so an
// ASSERT_TRUE on the result fails.
bool click (juce::Button& button)
{
    if (! button.isEnabled() || button.onClick == nullptr)
        return false;

    button.onClick();
    return true;
}

/*  One engine folder for the whole suite, made by the installer; each test gets its own jobs folder, processor
    and window. The window's timer is stopped; the tests tick it.
*/
class PanelsEndToEnd : public ::testing::Test
{
protected:
    // Installs the engine once for the whole suite, in a folder named with a fresh Uuid so that
    // separate runs never share it. Instrument builds skip the installation, and their tests are
    // skipped in SetUp.
    static void SetUpTestSuite()
    {
        if (HalcyraAudioProcessor::isInstrumentBuild)
            return;

        engineFolder = std::make_unique<juce::File> (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                         .getChildFile ("hlc-panels-engine-" + juce::Uuid().toString()));
        installOutput = std::make_unique<juce::String>();
        // The result is only recorded here. Each test asserts it in SetUp and prints the
        // installer's output on failure.
        installed = installStandInEngine (*engineFolder, *installOutput);
    }

    static void TearDownTestSuite()
    {
        if (engineFolder != nullptr)
            engineFolder->deleteRecursively();

        engineFolder.reset();
        installOutput.reset();
    }

    void SetUp() override
    {
        if (HalcyraAudioProcessor::isInstrumentBuild)
            GTEST_SKIP() << "the flows are the same in both builds; the effect build runs them";

        ASSERT_TRUE (installed) << *installOutput;
        // Points the processor at the installed engine, and is in place before the processor
        // exists.
        rootVariable = std::make_unique<ScopedEnvironmentVariable> ("HLC_ENGINE_ROOT", engineFolder->getFullPathName());
        processor = std::make_unique<HalcyraAudioProcessor>();
        processor->prepareToPlay (48000.0, 480);
    }

    // Cancels all three jobs and waits for them before anything is destroyed. The previews are
    // stopped while audio still runs. The access object goes before the window it reads, and the
    // window before its processor.
    void TearDown() override
    {
        if (processor == nullptr)
            return;

        processor->cancelExtraction();
        processor->cancelMidiExtraction();
        processor->cancelVoiceClone();
        EXPECT_TRUE (waitIdle (20000));

        {
            AudioThread audio (*processor);
            processor->stopPreview();
            processor->stopMidiPreview();
            access.reset();
            editor.reset();
        }

        processor.reset();
    }

    // Idle means none of the three bridges is busy. The timeout is set per call, because the
    // stages differ widely in duration.
    bool waitIdle (int timeoutMs) const
    {
        return waitUntil ([this]
        {
            return ! processor->engineBridge.isBusy() && ! processor->midiExtractionBridge.isBusy()
                && ! processor->voiceCloneBridge.isBusy();
        }, timeoutMs);
    }

    // The song as the source, separated by the stand-in, then the window opened on the result.
    void extractAndOpenWindow (const juce::File& song)
    {
        juce::String error;
        ASSERT_TRUE (processor->setSourceFile (song, error)) << error;
        ASSERT_TRUE (processor->startExtraction (error)) << error;
        ASSERT_TRUE (waitIdle (60000));
        ASSERT_EQ (processor->engineBridge.getState(), hlc::EngineState::Completed) << processor->engineBridge.getStatusText();

        editor = std::make_unique<HalcyraAudioProcessorEditor> (*processor);
        access = std::make_unique<EditorPanelsTestAccess> (*editor);
        // Stops the window's own timer so each refresh happens only when a test calls it.
        // Auto-capture is disarmed, and one tick then brings the panels up to date.
        access->stopTimer();
        access->autoCaptureArmed() = false;
        access->timerCallback();
    }

    void saveSnapshot (const juce::String& name, juce::Rectangle<int> area)
    {
        // Progress bars show a new value on their own timer.
        pumpMessages (300);
        // Adds a 12-pixel margin around the area, clipped to the window, so that edges and
        // outlines are captured.
        const auto image = editor->createComponentSnapshot (area.expanded (12).getIntersection (editor->getLocalBounds()), true, 1.0f);
        const auto file = juce::File (HLC_EDITOR_SNAPSHOT_DIR).getChildFile ("fx/panels").getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // Deletes the old image, because the output stream would otherwise append to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out));
    }

    inline static std::unique_ptr<juce::File> engineFolder;
    inline static std::unique_ptr<juce::String> installOutput;
    inline static bool installed = false;

    TempFolder temp;
    // Members are initialised in declaration order, so the temp folder exists before its jobs path
    // is handed to the environment.
    ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
    std::unique_ptr<ScopedEnvironmentVariable> rootVariable;
    std::unique_ptr<HalcyraAudioProcessor> processor;
    std::unique_ptr<HalcyraAudioProcessorEditor> editor;
    std::unique_ptr<EditorPanelsTestAccess> access;
};

TEST_F (PanelsEndToEnd, VoiceCloneFromReferenceToThePreviewedFullSong)
{
    // Seven seconds, so that the test result can be heard past six.
    constexpr double rate = 22050.0;
    const auto song = temp.file ("sung song.wav");
    const auto reference = temp.file ("reference voice.wav");
    // The song is a stereo 220 Hz vowel lasting 7 s. The reference is a mono vowel an octave
    // higher, lasting 2 s.
    ASSERT_TRUE (writeWav (song, sungVowel (220.0, 7.0, 2, rate), rate));
    ASSERT_TRUE (writeWav (reference, sungVowel (440.0, 2.0, 1, rate), rate));
    extractAndOpenWindow (song);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (processor->voiceCloneBridge.isAvailable()) << processor->voiceCloneBridge.getStatusText();

    auto& action = access->voiceCloneActionButton();
    const auto clone = [&] { return processor->voiceCloneBridge.getArtifacts(); };
    access->handleLanguageClicked(); // English
    access->handleVoiceCloneTargetChosen (reference);
    // The toggle is set silently and its handler is then called once, so consent is registered
    // exactly one time.
    access->consentToggle().setToggleState (true, juce::dontSendNotification);
    access->consentToggle().onClick();
    ASSERT_EQ (access->voiceRegisterBox().getSelectedId(), 1);
    ASSERT_EQ (action.getButtonText(), "START 12s TEST");

    // The 12-second test with the automatic register.
    ASSERT_TRUE (click (action));
    ASSERT_TRUE (processor->voiceCloneBridge.isBusy()) << access->statusLabel().getText();
    access->updateVoiceCloneUi();
    EXPECT_EQ (action.getButtonText(), "CANCEL VOICE CLONE");
    ASSERT_TRUE (waitIdle (120000));
    ASSERT_EQ (processor->voiceCloneBridge.getState(), hlc::VoiceCloneState::TestReady) << processor->voiceCloneBridge.getStatusText();
    // The value 999 is also the manifest default used below. A missing shift can therefore never
    // match a real one.
    const auto applied = processor->voiceCloneBridge.getAppliedSemitoneShift();
    ASSERT_NE (applied, 999) << "the automatic register reports the shift it applied";
    access->updateVoiceCloneUi();
    EXPECT_TRUE (access->voiceRegisterInfoLabel().getText().startsWith ("AUTO: ")) << access->voiceRegisterInfoLabel().getText();
    ASSERT_EQ (action.getButtonText(), "PLAY 12s TEST");

    // Played, and sought past six seconds.
    AudioThread audio (*processor);
    ASSERT_TRUE (click (action));
    ASSERT_EQ (processor->stemPreviewPlayer.getVocalsFile(), clone().systemTestVocals) << access->statusLabel().getText();
    ASSERT_GT (processor->stemPreviewPlayer.getDurationSeconds(), 6.0);
    // Pauses and seeks to 6.3 s, then ticks the window, which marks the test as heard and offers
    // approval.
    processor->stemPreviewPlayer.pause();
    processor->setPreviewPositionSeconds (6.3);
    access->timerCallback();
    ASSERT_TRUE (access->voiceCloneTestHeard());
    ASSERT_EQ (action.getButtonText(), "EXPLICITLY APPROVE TEST");
    ASSERT_TRUE (click (action));
    ASSERT_EQ (action.getButtonText(), "START FULL SONG");

    // The whole song, in the register the test applied.
    ASSERT_TRUE (click (action));
    EXPECT_EQ (access->statusLabel().getText(), "Full-song Voice Clone started.");
    ASSERT_TRUE (waitIdle (120000));
    ASSERT_EQ (processor->voiceCloneBridge.getState(), hlc::VoiceCloneState::FullCompleted) << processor->voiceCloneBridge.getStatusText();
    const auto full = clone();
    ASSERT_TRUE (full.fullVocals.existsAsFile());
    // The full-song manifest must record the shift the test applied and the English interface
    // language.
    const auto manifest = juce::JSON::parse (full.fullManifest.loadFileAsString());
    EXPECT_EQ ((int) manifest.getProperty ("semiToneShift", 999), applied);
    EXPECT_EQ (manifest.getProperty ("uiLanguage", {}).toString(), "en");

    access->updateVoiceCloneUi();
    EXPECT_EQ (action.getButtonText(), "PREVIEW NEW VOICE");
    auto& drag = access->voiceCloneDragButton();
    EXPECT_TRUE (drag.isVisible());
    EXPECT_TRUE (drag.isEnabled());
    // Checked first, so that a missing provider fails here instead of crashing on the call.
    ASSERT_NE (drag.fileProvider, nullptr);
    EXPECT_EQ (drag.fileProvider(), full.fullVocals);

    ASSERT_TRUE (click (action));
    EXPECT_EQ (access->statusLabel().getText(), "Previewing the new voice with the instrumental.");
    EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), full.fullVocals);
    EXPECT_EQ (processor->stemPreviewPlayer.getInstrumentalFile(), processor->engineBridge.getArtifacts().instrumentalFile);
    EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());

    access->timerCallback();
    saveSnapshot ("voice-clone-end-to-end-finished",
                  access->voiceCloneReferenceLabel().getBounds().getUnion (access->consentToggle().getBounds())
                      .getUnion (action.getBounds()).getUnion (drag.getBounds()));
}

TEST_F (PanelsEndToEnd, MidiFromThePanelToEachFileAuditioned)
{
    // The rendered song of the stand-in's MIDI tests: a few seconds, so that the stages stay quick.
    const auto song = temp.file ("song.wav");
    juce::String output;
    // Rendering the short song needs fluidsynth and the General MIDI soundfont, and the output
    // explains any failure.
    ASSERT_TRUE (renderShortSong (song, output)) << "fluidsynth and fluid-soundfont-gm are needed: " << output;
    extractAndOpenWindow (song);
    ASSERT_FALSE (HasFatalFailure());

    // The window starts in German, so the German status texts are expected.
    access->midiStartButton().onClick();
    EXPECT_EQ (access->statusLabel().getText(), "MIDI-Extraktion gestartet.");
    access->updateMidiUi();
    EXPECT_EQ (access->midiStartButton().getButtonText(), "MIDI ABBRECHEN");
    ASSERT_TRUE (waitIdle (180000));
    const auto midi = processor->midiExtractionBridge.getArtifacts();
    ASSERT_EQ (processor->midiExtractionBridge.getState(), hlc::MidiExtractionState::Completed)
        << processor->midiExtractionBridge.getStatusText() << "\n" << midi.logFile.loadFileAsString();

    access->updateMidiUi();
    EXPECT_EQ (access->midiStatusLabel().getText(),
               juce::String::fromUTF8 ("5 MIDI-Dateien bereit \xc2\xb7 Klick = anh\xc3\xb6ren \xc2\xb7 Ziehen = Export"));
    saveSnapshot ("midi-end-to-end-ready", access->midiStatusLabel().getBounds().getUnion (access->fullMidiButton().getBounds()));

    const std::pair<StemDragButton*, juce::File> rows[] = {
        { &access->drumsMidiButton(), midi.drumsMidiFile },       { &access->bassMidiButton(), midi.bassMidiFile },
        { &access->melodyMidiButton(), midi.vocalMelodyMidiFile }, { &access->chordsMidiButton(), midi.chordsMidiFile },
        { &access->fullMidiButton(), midi.completeMidiFile },
    };

    AudioThread audio (*processor);

    for (const auto& [button, file] : rows)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (button->isEnabled());
        EXPECT_EQ (button->fileProvider(), file);
        ASSERT_TRUE (click (*button));
        EXPECT_EQ (access->statusLabel().getText(),
                   "MIDI-Vorschau: " + file.getFileNameWithoutExtension() + juce::String::fromUTF8 (" \xc2\xb7 Ziehen = DAW-Export"));
        EXPECT_EQ (processor->midiPreviewPlayer.getLoadedFile(), file);
        // A short file may already have finished, so a position past 0 also counts as played.
        EXPECT_TRUE (processor->midiPreviewPlayer.isPlaying() || processor->midiPreviewPlayer.getPositionSeconds() > 0.0);
    }
}

} // namespace
