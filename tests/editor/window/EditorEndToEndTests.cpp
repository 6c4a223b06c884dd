// The window as a user meets it, with the real stand-in engine: a song goes in, the stems come back into the
// preview and out through the drag-out buttons.
#include "tests/editor/window/EditorBehaviourTestAccess.h"
#include "tests/editor/window/TestPen.h"
#include "tests/support/StandInEngine.h"

namespace
{
using hlc::test::EditorRig;
using hlc::test::ScopedEnvironmentVariable;
} // namespace

TEST (EditorEndToEnd, ASongLoadedInTheWindowComesBackAsStemsToPreviewAndDrag)
{
    if (HalcyraAudioProcessor::isInstrumentBuild)
        GTEST_SKIP() << "the window's song path is the same in both builds; the effect build runs it";

    hlc::test::TempFolder temp;
    const auto root = temp.file ("engine folder");
    juce::String installOutput;
    ASSERT_TRUE (hlc::test::installStandInEngine (root, installOutput)) << installOutput;

    ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", root.getFullPathName());
    ScopedEnvironmentVariable jobsRoot ("HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName());

    // Three seconds of a centred harmonic "voice" with noise on the left only.
    const int frames = 44100 * 3;
    const auto song = temp.file ("my song.wav");
    ASSERT_TRUE (hlc::test::writeWav (song, hlc::test::makeVoiceOverNoiseSong (frames, 220.0f, 4, 11), 44100.0, 24));

    HalcyraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    ASSERT_EQ (processor.engineBridge.getState(), hlc::EngineState::Ready) << processor.engineBridge.getStatusText();

    hlc::test::TestPlayHead head;
    auto editor = std::make_unique<HalcyraAudioProcessorEditor> (processor);
    EditorTestAccess access (*editor);

    {
        hlc::test::HostAudioThread audio (processor, head);

        // The window opens waiting for the DAW and starts capturing; a song loaded in the window wins.
        access.timerCallback();
        ASSERT_TRUE (processor.captureWriter.isCapturing());
        access.loadSourceFile (song);

        EXPECT_FALSE (processor.captureWriter.isCapturing());
        EXPECT_EQ (access.waveformSourceFile(), song);
        EXPECT_TRUE (processor.engineBridge.isBusy());
        EXPECT_EQ (access.statusLabel().getText(),
                   "Analyse automatisch gestartet. Die Wellenform wird mit dem echten Fortschritt von grau zu bunt.");

        access.timerCallback();
        EXPECT_EQ (access.resultLabel().getText(), juce::String::fromUTF8 ("Extraktion läuft - Stems werden danach automatisch geladen"));
        EXPECT_TRUE (access.sourceLabel().getText().startsWith ("QUELLE: my song.wav | 0:03"));
        hlc::test::waitUntil ([&] { return access.waveformView().getLoadedFile() == song; });
        hlc::test::saveWindowSnapshot (*editor, "behaviour-extraction-running");

        // The timer alone carries the job to the preview.
        float highest = 0.0f;
        ASSERT_TRUE (hlc::test::waitUntil ([&]
        {
            access.timerCallback();
            highest = juce::jmax (highest, (float) access.overallProgress());
            return ! processor.engineBridge.isBusy();
        }, 60000));
        access.timerCallback();

        const auto artifacts = processor.engineBridge.getArtifacts();
        ASSERT_EQ (processor.engineBridge.getState(), hlc::EngineState::Completed)
            << processor.engineBridge.getStatusText() << "\n" << artifacts.engineLogFile.loadFileAsString();
        EXPECT_GT (highest, 0.0f);
        EXPECT_TRUE (processor.stemPreviewPlayer.isLoaded());
        EXPECT_EQ (processor.stemPreviewPlayer.getVocalsFile(), artifacts.vocalsFile);
        EXPECT_EQ (access.resultLabel().getText(),
                   "ERGEBNIS BEREIT | Vocals + Instrumental | 0:03 | Vorschau oder fertige Dateien in die DAW ziehen");
        EXPECT_EQ (access.waveformView().getLoadedFile(), song);
        EXPECT_EQ (access.overallProgress(), 1.0);
        EXPECT_EQ (access.statusLabel().getText(), processor.engineBridge.getStatusText());

        access.handleLanguageClicked();
        access.timerCallback();
        EXPECT_EQ (access.resultLabel().getText(),
                   "RESULTS READY | Vocals + Instrumental | 0:03 | Preview or drag finished files into the DAW");
        hlc::test::saveWindowSnapshot (*editor, "behaviour-results-ready");

        // Play, pause, seek and stop act on the preview, played about in real time so it does not end first.
        audio.pauseMicroseconds = 10000;
        access.handlePlayClicked();
        EXPECT_TRUE (processor.stemPreviewPlayer.isPlaying());
        EXPECT_TRUE (hlc::test::waitUntil ([&] { return processor.stemPreviewPlayer.getPositionSeconds() > 0.05; }));
        // The host holds still while the window is looked at, so the short preview cannot play to its end (and
        // stop by itself) before the test pauses it, however slowly this machine renders the snapshot.
        ASSERT_TRUE (audio.pauseAndWait());
        access.timerCallback();
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE PREVIEW");
        EXPECT_EQ (access.statusLabel().getText(), "Preview is playing through the plug-in output");
        hlc::test::saveWindowSnapshot (*editor, "behaviour-preview-playing");

        access.handlePlayClicked();
        EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
        audio.paused = false;
        access.positionSlider().setValue (2.0, juce::sendNotificationSync);
        EXPECT_NEAR (processor.stemPreviewPlayer.getPositionSeconds(), 2.0, 0.05);
        access.timerCallback();
        EXPECT_EQ (access.previewTimeLabel().getText(), "0:02 / 0:03");
        access.handleStopClicked();
        EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
        EXPECT_EQ (processor.stemPreviewPlayer.getPositionSeconds(), 0.0);

        // The drag-out buttons offer the two stems, as copies. A drag released over its button is also a click,
        // which shows the stem's folder in the file manager.
        {
            hlc::test::DragRecorder drags;
            hlc::test::RecordingOpener fileManager;
            hlc::test::TestPen pen (*editor);
            ASSERT_TRUE (access.vocalsDragButton().isEnabled());
            pen.drag (pen.centreOf (access.vocalsDragButton()), 10.0f);
            pen.drag (pen.centreOf (access.instrumentalDragButton()), 10.0f);
            ASSERT_EQ (drags.requests.size(), 2u);
            EXPECT_EQ (drags.requests[0].files, juce::StringArray (artifacts.vocalsFile.getFullPathName()));
            EXPECT_EQ (drags.requests[1].files, juce::StringArray (artifacts.instrumentalFile.getFullPathName()));
            EXPECT_FALSE (drags.requests[0].canMoveFiles || drags.requests[1].canMoveFiles);
            EXPECT_TRUE (artifacts.vocalsFile.existsAsFile());

            const auto vocalsFolder = artifacts.vocalsFile.getParentDirectory().getFullPathName();
            const auto instrumentalFolder = artifacts.instrumentalFile.getParentDirectory().getFullPathName();
            EXPECT_EQ (fileManager.calls (2), juce::StringArray (juce::Array<juce::String> { vocalsFolder, instrumentalFolder }));
        }

        editor.reset();
        processor.stopPreview();
    }
}
