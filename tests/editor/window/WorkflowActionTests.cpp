// The window's workflow: the automatic DAW capture that the timer arms, starts and finishes, and the handlers
// of the source row, the header and the result panel, on a real processor with the protocol fake as engine.
#include "platform/PluginFolders.h"
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/editor/window/EditorBehaviourTestAccess.h"

#include <functional>
#include <optional>

namespace
{
using hlc::test::EditorRig;
using hlc::test::HostAudioThread;

// Windows opened before the test body; an armed one opens before the host has prepared audio.
using ArmedWindow = hlc::test::OpenWindowTest<false>;
using CaptureButton = hlc::test::OpenWindowTest<>;
using InstrumentWindow = hlc::test::OpenWindowTest<>;
using WorkflowActions = hlc::test::OpenWindowTest<>;

// Compile-time flag for the instrument build, which has no DAW capture; expectations about capture
// are ANDed with its negation, and capture tests skip on it.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;

// Literals with non-ASCII characters are decoded from UTF-8 explicitly so they compare equal to
// the strings the window builds.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The status line a too-short or silent capture leaves; built once through utf8 because of its
// non-ASCII characters.
const juce::String noValidCaptureGerman = utf8 (
    "Keine gültige DAW-Aufnahme (zu kurz, kein Signal oder verlorene Blöcke). Erneut DAW CAPTURE drücken.");

// Blocks of 480 frames at 48 kHz: 100 of them are one second of audio.
constexpr int blocksPerSecond = 100;

// Expands to a bare if statement whose body skips the test, so it must stand as the first
// statement of a test body and takes effect only in the instrument build.
#define SKIP_IN_THE_INSTRUMENT_BUILD()                                                         \
    if (instrument)                                                                            \
        GTEST_SKIP() << "the instrument build has no DAW capture"

// The song the vocal engine was started on.
juce::String sourceArgument (EditorRig& rig)
{
    // Collects the fake engine's recorded command line for the vocal runner, one string per entry
    // of orig_argv.
    juce::StringArray arguments;
    // The record is read after the run, so a test calls this only once the bridge is idle.
    const auto record = rig.engine.readRecord (EditorRig::vocalRunner);

    if (auto* list = record["orig_argv"].getArray())
        for (const auto& a : *list)
            arguments.add (a.toString());

    // Without "--source", indexOf gives -1 and the result is an empty string; a flag with no value
    // after it reads past the end, which a StringArray answers with an empty string as well.
    const auto i = arguments.indexOf ("--source");
    return i >= 0 ? arguments[i + 1] : juce::String();
}

// Records a usable capture (1.5 s of signal) through the processor, without any window.
void recordUsableCapture (EditorRig& rig)
{
    // The capture is started before any block arrives; an ASSERT failure here returns from this
    // helper only, not from the calling test.
    juce::String error;
    ASSERT_TRUE (rig.processor->startCapture (error)) << error;
    // The audio thread lives only for this scope, so blocks stop before stopCapture runs.
    HostAudioThread audio (*rig.processor, rig.head);
    audio.level = 0.5f;
    // 150 blocks of 480 frames at level 0.5, that is 1.5 s of signal, longer than the half second
    // another test shows to be too short.
    ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond * 3 / 2));
    rig.processor->stopCapture();
    // The finished capture becomes the processor's extraction input, which is what makes it
    // usable.
    ASSERT_TRUE (rig.processor->getExtractionInputFile().existsAsFile());
}
} // namespace

// Table-driven: each row prepares a fresh rig, then opens the window and reads whether the timer's
// capture was armed or already started.
TEST (AutomaticCapture, ArmedAtOpeningOnlyWhenThereIsNothingToWorkOn)
{
    // One case: the state set up before the window opens, and the expected armed and started flags
    // for the effect build.
    struct Row
    {
        const char* name;
        std::function<void (EditorRig&)> before;
        bool armed;
        bool started;
        // Rows that record or start a capture are left out of the instrument build.
        bool needsCapture = false;
    };

    // Only the first row, with nothing to work on, arms; a capture started before opening counts
    // as started rather than armed.
    const Row rows[] = {
        { "nothing to work on", [] (EditorRig&) {}, true, false },
        { "a source file", [] (EditorRig& rig) { juce::String e; ASSERT_TRUE (rig.processor->setSourceFile (rig.song, e)) << e; }, false, false },
        { "a usable capture", [] (EditorRig& rig) { recordUsableCapture (rig); }, false, false, true },
        { "the vocal bridge busy",
          [] (EditorRig& rig)
          {
              // The hanging scenario keeps the vocal bridge busy for the rest of the row, so the
              // window sees a job in progress.
              rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
              juce::String e;
              ASSERT_TRUE (rig.processor->engineBridge.startExtraction (rig.song, e)) << e;
          },
          false, false },
        { "a capture running", [] (EditorRig& rig) { juce::String e; ASSERT_TRUE (rig.processor->startCapture (e)) << e; }, false, true, true },
    };

    // Each row builds its own EditorRig, so no capture, source or job carries into the next one.
    for (const auto& row : rows)
    {
        if (row.needsCapture && instrument)
            continue;

        // Names the row in every failure reported inside this iteration.
        SCOPED_TRACE (row.name);
        EditorRig rig;
        row.before (rig);
        // The window opens after the row's setup, so it decides on arming from the state it finds
        // at opening.
        rig.openEditor();
        auto access = rig.access();

        // In the instrument build both flags must be false whatever the row expects.
        EXPECT_EQ (access.autoCaptureArmed(), row.armed && ! instrument);
        EXPECT_EQ (access.autoCaptureStarted(), row.started && ! instrument);
    }
}

// The fixture opens the window before prepareToPlay, so the first tick has no prepared audio to
// capture.
TEST_F (ArmedWindow, StartsOnTheFirstTickAfterTheHostPreparedAudio)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    ASSERT_TRUE (access.autoCaptureArmed());

    // A tick without prepared audio keeps the capture armed and only waits, with the hint telling
    // the user to press Play.
    rig.tick();
    EXPECT_TRUE (access.autoCaptureArmed());
    EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    EXPECT_EQ (rig.status(), "Warte auf DAW-Audioinitialisierung - Play drücken");
    EXPECT_EQ (access.dropHintLabel().getText(), "DAW-Bereit\nSong in der DAW abspielen\nDateiauswahl bleibt optional");
    hlc::test::saveWindowSnapshot (*rig.editor, "behaviour-capture-armed");

    // 48 kHz with 480-frame blocks matches blocksPerSecond.
    rig.processor->prepareToPlay (48000.0, 480);
    // The first tick after preparation turns armed into started and the capture button into its
    // stop state.
    rig.tick();
    EXPECT_FALSE (access.autoCaptureArmed());
    EXPECT_TRUE (access.autoCaptureStarted());
    EXPECT_TRUE (rig.processor->captureWriter.isCapturing());
    EXPECT_EQ (rig.status(), utf8 ("DAW bereit - in der DAW Play drücken"));
    EXPECT_EQ (access.captureButton().getButtonText(), "CAPTURE STOPP");
    EXPECT_TRUE (access.captureButton().getToggleState());

    // useEnglish is a reference into the window; the texts change only with the next tick, which
    // rebuilds them.
    access.useEnglish() = true;
    rig.tick();
    EXPECT_EQ (rig.status(), "DAW ready - press Play in the DAW");
    EXPECT_EQ (access.captureButton().getButtonText(), "STOP CAPTURE");
    EXPECT_EQ (access.dropHintLabel().getText(), "DAW ready\nPlay the song in the DAW\nFile selection remains optional");
}

TEST_F (ArmedWindow, FinishesWhenTheTransportStopsAfterPlayingAndStartsTheExtraction)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    rig.processor->prepareToPlay (48000.0, 480);
    // The host thread feeds blocks to the processor with rig.head as its transport.
    HostAudioThread audio (*rig.processor, rig.head);

    rig.tick();
    ASSERT_TRUE (access.autoCaptureStarted());
    // Level 0.5 while the transport plays gives the capture its signal; 150 blocks are 1.5 s.
    audio.level = 0.5f;
    rig.head.playing = true;
    ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond * 3 / 2));

    // While the transport still plays, a tick keeps the capture going and shows its elapsed time
    // with the way to stop it.
    rig.tick();
    EXPECT_TRUE (rig.processor->captureWriter.isCapturing());
    EXPECT_TRUE (rig.status().startsWith ("DAW-Aufnahme: 0:")) << rig.status();
    EXPECT_TRUE (rig.status().endsWith (" | STOP CAPTURE = Analyse"));
    EXPECT_TRUE (access.dropHintLabel().getText().startsWith ("DAW-Audio wird erfasst\n0:"));
    EXPECT_TRUE (access.dropHintLabel().getText().endsWith ("\nSTOP CAPTURE startet die Analyse"));
    // Choosing a file is blocked while a capture records.
    EXPECT_FALSE (access.chooseFileButton().isEnabled());
    hlc::test::saveWindowSnapshot (*rig.editor, "behaviour-capture-running");

    // The transport stops after playing; three more blocks let the processor see the stop before
    // the tick that ends the capture.
    rig.head.playing = false;
    ASSERT_TRUE (audio.waitForBlocks (3));
    rig.tick();

    // The file just written, which the window must now treat as its source.
    const auto capture = rig.processor->captureWriter.getLastCaptureFile();
    EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    EXPECT_FALSE (access.autoCaptureStarted());
    // A capture that ends this way leaves no message, and the waveform and source label switch to
    // the capture file.
    EXPECT_TRUE (access.captureMessage().isEmpty());
    EXPECT_EQ (access.waveformSourceFile(), capture);
    EXPECT_TRUE (access.sourceLabel().getText().startsWith ("CAPTURE: " + capture.getFileName() + " | 0:"))
        << access.sourceLabel().getText();
    // The extraction started by the finish must complete, and the fake engine's recorded --source
    // must name the capture.
    ASSERT_TRUE (rig.waitIdle());
    EXPECT_EQ (rig.processor->engineBridge.getState(), hlc::EngineState::Completed) << rig.processor->engineBridge.getStatusText();
    EXPECT_EQ (juce::File (sourceArgument (rig)), capture);
}

TEST (AutomaticCapture, FinishesWhenBlocksStopForMoreThan1500Milliseconds)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    // The silence limit from the test's name; the wait below adds 100 ms on top of it.
    constexpr juce::uint32 silenceLimitMs = 1500;

    // A loaded machine may hold this thread for longer than the limit between the pause and the first look at
    // it. Such a run says nothing about a pause just begun, so it starts over with a fresh window.
    for (int attempt = 1;; ++attempt)
    {
        EditorRig rig;
        rig.openEditor();
        auto access = rig.access();
        // No prepareToPlay and no transport here, so only the gap in blocks can end this capture.
        HostAudioThread audio (*rig.processor, rig.head);

        // A host without a transport: the capture records from the first audible block on.
        rig.tick();
        audio.level = 0.5f;
        ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond * 3 / 2));
        ASSERT_TRUE (audio.pauseAndWait());
        // Taken from the processor's record of its last block, the same millisecond counter
        // sinceSilence reads.
        const auto silenceBegan = rig.processor->getLastProcessBlockMs();

        rig.tick();
        const auto sinceSilence = [&] { return juce::Time::getMillisecondCounter() - silenceBegan; };

        // If the tick came after the limit had already passed, the next check would not test a
        // fresh pause; the first two attempts start over, the third proceeds anyway.
        if (sinceSilence() >= silenceLimitMs && attempt < 3)
            continue;

        // A tick shortly after blocks stop must leave the capture running.
        EXPECT_TRUE (access.autoCaptureStarted()) << "a pause just begun is no silence";

        // Waits until 1.6 s have passed since the last block, with a 10 s cap, so the next tick is
        // clearly past the limit.
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return sinceSilence() > silenceLimitMs + 100; }, 10000));
        // This tick ends the capture and hands it on as the extraction input.
        rig.tick();
        EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
        EXPECT_FALSE (access.autoCaptureStarted());
        EXPECT_TRUE (rig.processor->getExtractionInputFile().existsAsFile());
        // Lets the extraction the finish started run out before the rig is destroyed.
        EXPECT_TRUE (rig.waitIdle());
        return;
    }
}

TEST_F (ArmedWindow, NothingEndsTheCaptureBeforeASignal)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    // Audio is prepared, so the first tick starts the capture.
    rig.processor->prepareToPlay (48000.0, 480);
    HostAudioThread audio (*rig.processor, rig.head);
    rig.tick();

    // Silence while the transport plays and stops, then no blocks at all.
    rig.head.playing = true;
    // The level is left at its default here, so the transport plays 20 blocks with no signal.
    ASSERT_TRUE (audio.waitForBlocks (20));
    rig.head.playing = false;
    ASSERT_TRUE (audio.waitForBlocks (5));
    // A stop after silent playback must not end the capture.
    rig.tick();
    // No blocks for 1.6 s, longer than the 1500 ms that ends a capture that has had signal.
    audio.paused = true;
    hlc::test::pumpMessages (1600);
    rig.tick();

    // Without any signal the capture keeps running and the status stays on the ready text.
    EXPECT_TRUE (rig.processor->captureWriter.isCapturing());
    EXPECT_TRUE (access.autoCaptureStarted());
    EXPECT_EQ (rig.status(), utf8 ("DAW bereit - in der DAW Play drücken"));
    EXPECT_EQ (access.dropHintLabel().getText(), "DAW-Bereit\nSong in der DAW abspielen\nDateiauswahl bleibt optional");
}

TEST_F (CaptureButton, StartsAndStopsAndReportsAnUnusableCaptureUntilCleared)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    HostAudioThread audio (*rig.processor, rig.head);

    // Half a second of signal is too short.
    access.handleCaptureClicked();
    EXPECT_FALSE (access.autoCaptureArmed());
    EXPECT_TRUE (access.autoCaptureStarted());
    EXPECT_TRUE (rig.processor->captureWriter.isCapturing());
    audio.level = 0.5f;
    // 50 blocks, half a second of signal, too short to be usable.
    ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond / 2));
    // The second click stops the capture; an unusable one starts no extraction.
    access.handleCaptureClicked();

    EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    EXPECT_FALSE (access.autoCaptureStarted());
    EXPECT_FALSE (rig.processor->engineBridge.isBusy());

    // Ticks must not overwrite the message; it stands until something clears it.
    for (int i = 0; i < 3; ++i)
    {
        rig.tick();
        EXPECT_EQ (rig.status(), noValidCaptureGerman);
    }

    EXPECT_EQ (access.captureButton().getButtonText(), "DAW CAPTURE");

    // A long enough capture starts the extraction on it at once.
    access.handleCaptureClicked();
    EXPECT_TRUE (access.captureMessage().isEmpty());
    // The host thread still plays at level 0.5, so these 150 blocks give 1.5 s of signal.
    ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond * 3 / 2));
    access.handleCaptureClicked();
    // The fake engine may already have finished by the time this runs, so either state is
    // accepted.
    EXPECT_TRUE (rig.processor->engineBridge.isBusy() || rig.processor->engineBridge.getState() == hlc::EngineState::Completed);
    EXPECT_EQ (access.waveformSourceFile(), rig.processor->captureWriter.getLastCaptureFile());
    EXPECT_TRUE (access.captureMessage().isEmpty());
    EXPECT_TRUE (rig.waitIdle());
}

TEST_F (CaptureButton, ACaptureWhoseExtractionCannotStartKeepsTheReason)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    HostAudioThread audio (*rig.processor, rig.head);

    // The engine disappears while the capture runs.
    access.handleCaptureClicked();
    audio.level = 0.5f;
    ASSERT_TRUE (audio.waitForBlocks (blocksPerSecond * 3 / 2));
    // Deleting the manifest and refreshing makes the engine unavailable after the capture has
    // recorded, so stopping cannot start the extraction.
    rig.engine.getRoot().getChildFile ("engine_manifest.json").deleteFile();
    rig.processor->engineBridge.refreshAvailability();
    access.handleCaptureClicked();

    // The message carries the bridge's reason after a fixed prefix.
    EXPECT_TRUE (access.captureMessage().startsWith ("Automatische Analyse konnte nicht starten: ")) << access.captureMessage();
    rig.tick();
    // The next tick shows the kept reason as the status.
    EXPECT_EQ (rig.status(), access.captureMessage());
}

TEST_F (ArmedWindow, ASourceFileDropsTheWindowsCapture)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();
    ASSERT_TRUE (access.autoCaptureArmed());
    // A message planted so the test can see the source file clear it.
    access.captureMessage() = "earlier failure";

    // Set from outside the window, as the ARA clip import does.
    juce::String error;
    ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error)) << error;
    // Audio is prepared before this tick, so only the source file can stop the armed capture from
    // starting.
    rig.processor->prepareToPlay (48000.0, 480);
    rig.tick();

    // The tick drops both armed and started and the old message together.
    EXPECT_FALSE (access.autoCaptureArmed());
    EXPECT_FALSE (access.autoCaptureStarted());
    EXPECT_TRUE (access.captureMessage().isEmpty());
    EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    EXPECT_EQ (access.waveformSourceFile(), rig.song) << "the next tick shows the new source";
}

TEST_F (InstrumentWindow, NeverCapturesOnItsOwn)
{
    // Only the instrument build runs this test.
    if (! instrument)
        GTEST_SKIP() << "the effect build captures";

    rig.tick();
    EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    // Without capture the status only asks for a file, and the capture button is hidden.
    EXPECT_EQ (rig.status(), "Song in das Plugin ziehen oder DATEI AUSWÄHLEN klicken");
    EXPECT_FALSE (access.captureButton().isVisible());
}

TEST_F (WorkflowActions, StartingWhileTheExtractionRunsChangesNothing)
{
    // The hanging scenario keeps this extraction running for the whole test.
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
    juce::String error;
    ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error));
    ASSERT_TRUE (rig.processor->startExtraction (error)) << error;
    // Planted values: the call below must leave both as they are.
    access.setStatus ("untouched");
    access.previewAutoLoadAttempted() = true;

    // With a job already running, the call returns true without starting anything or writing
    // status.
    EXPECT_TRUE (access.startAutomaticExtraction());
    EXPECT_EQ (rig.status(), "untouched");
    EXPECT_TRUE (access.previewAutoLoadAttempted());
}

TEST_F (WorkflowActions, RefreshEngineRediscoversStartsOrCancels)
{
    // No input: only the discovery.
    access.handleRefreshEngineClicked();
    EXPECT_EQ (rig.status(), utf8 ("AI-Engine wurde neu geprüft."));
    access.useEnglish() = true;
    access.handleRefreshEngineClicked();
    EXPECT_EQ (rig.status(), "AI engine availability refreshed.");

    // An input but no engine.
    juce::String error;
    ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error));
    // The manifest text is kept so it can be restored later in the test; deleting it makes the
    // engine unavailable.
    const auto manifest = rig.engine.getRoot().getChildFile ("engine_manifest.json");
    const auto manifestText = manifest.loadFileAsString();
    manifest.deleteFile();
    // A leftover capture message that the click must clear.
    access.captureMessage() = "old";
    access.handleRefreshEngineClicked();
    // With an input but no engine, the click reports the bridge's own status text and starts
    // nothing.
    EXPECT_EQ (rig.status(), "AI engine is not ready: " + rig.processor->engineBridge.getStatusText());
    EXPECT_TRUE (access.captureMessage().isEmpty());
    EXPECT_FALSE (rig.processor->engineBridge.isBusy());

    // The engine is back: the extraction starts; a second click cancels it.
    manifest.replaceWithText (manifestText);
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
    // With an input and an engine, the click starts the extraction and the button turns into a
    // cancel button.
    access.handleRefreshEngineClicked();
    EXPECT_TRUE (rig.processor->engineBridge.isBusy());
    EXPECT_EQ (rig.status(), "Analysis started automatically. The waveform changes from grey to colour with real engine progress.");
    EXPECT_EQ (access.refreshEngineButton().getButtonText(), "CANCEL ANALYSIS");

    // The second click on the same button cancels the running job.
    access.handleRefreshEngineClicked();
    EXPECT_EQ (rig.status(), "Cancelling analysis...");
    EXPECT_TRUE (rig.waitIdle());
    // A cancelled run must end in some state other than Completed.
    EXPECT_NE (rig.processor->engineBridge.getState(), hlc::EngineState::Completed);
}

// The window opens on the capture, so that it does not arm a capture of its own.
TEST (ClearButton, ForgetsTheSourceButNotAUsableCapture)
{
    EditorRig rig;

    // Only the effect build can record a capture.
    if (! instrument)
        recordUsableCapture (rig);

    rig.openEditor();
    auto access = rig.access();
    // Loading starts an extraction; waiting for it and one tick enable the clear button.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.waitIdle());
    rig.tick();
    ASSERT_TRUE (access.clearButton().isEnabled());

    // Clearing drops the source, the waveform's file and the preview flag, and disables the button
    // again.
    access.handleClearClicked();
    EXPECT_FALSE (rig.processor->hasSourceFile());
    EXPECT_EQ (access.waveformSourceFile(), juce::File());
    EXPECT_FALSE (access.previewAutoLoadAttempted());
    EXPECT_EQ (rig.status(), "Quelldatei entfernt. Ziehe oder lade einen neuen Song.");
    EXPECT_FALSE (access.clearButton().isEnabled());

    // The next tick decides what replaces the cleared source.
    rig.tick();

    if (instrument)
    {
        EXPECT_EQ (access.sourceLabel().getText(), "Noch keine Quelle geladen");
        EXPECT_EQ (access.waveformSourceFile(), juce::File());
        EXPECT_TRUE (access.dropHintLabel().isVisible());
    }
    else
    {
        // In the effect build the usable capture outlives clearing and comes back as the shown
        // source on the tick.
        const auto capture = rig.processor->captureWriter.getLastCaptureFile();
        EXPECT_TRUE (access.sourceLabel().getText().startsWith ("CAPTURE: " + capture.getFileName()));
        EXPECT_EQ (access.waveformSourceFile(), capture);
        EXPECT_FALSE (access.dropHintLabel().isVisible());
    }
}

TEST_F (WorkflowActions, ClearDoesNothingWhileAJobRuns)
{
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
    // The hanging scenario keeps the extraction that loading starts running.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.processor->engineBridge.isBusy());
    access.setStatus ("untouched");

    // While a job runs, clearing changes neither the source, the waveform nor the status.
    access.handleClearClicked();
    EXPECT_TRUE (rig.processor->hasSourceFile());
    EXPECT_EQ (access.waveformSourceFile(), rig.song);
    EXPECT_EQ (rig.status(), "untouched");
}

TEST_F (WorkflowActions, PreviewTransportAndSlider)
{
    // Nothing to play yet.
    access.handlePlayClicked();
    EXPECT_TRUE (rig.status().startsWith ("Preview could not start: ")) << rig.status();
    EXPECT_GT (rig.status().length(), juce::String ("Preview could not start: ").length());

    // Moving the slider without a loaded preview seeks nothing.
    access.positionSlider().setValue (0.7, juce::sendNotificationSync);
    EXPECT_FALSE (rig.processor->stemPreviewPlayer.isLoaded());
    EXPECT_EQ (rig.processor->stemPreviewPlayer.getPositionSeconds(), 0.0);

    // Loading, waiting for the extraction and one tick leave the preview player loaded.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.waitIdle());
    rig.tick();
    ASSERT_TRUE (rig.processor->stemPreviewPlayer.isLoaded());

    // A value set by the refresher is no seek; one set by the user is.
    access.updatingPositionSlider() = true;
    access.positionSlider().setValue (1.5, juce::sendNotificationSync);
    EXPECT_EQ (rig.processor->stemPreviewPlayer.getPositionSeconds(), 0.0);
    access.updatingPositionSlider() = false;
    // With the flag cleared the same slider seeks, here to 1.25 s within 10 ms.
    access.positionSlider().setValue (1.25, juce::sendNotificationSync);
    EXPECT_NEAR (rig.processor->stemPreviewPlayer.getPositionSeconds(), 1.25, 0.01);

    HostAudioThread audio (*rig.processor, rig.head);
    audio.pauseMicroseconds = 10000;
    access.handlePlayClicked();
    // Held from here on, the host cannot play the preview to its end before the test pauses it.
    ASSERT_TRUE (audio.pauseAndWait());
    // Play toggles: the first click plays, the second pauses, and the button text follows.
    EXPECT_TRUE (rig.processor->stemPreviewPlayer.isPlaying());
    EXPECT_EQ (access.playButton().getButtonText(), "VORSCHAU PAUSE");
    access.handlePlayClicked();
    EXPECT_FALSE (rig.processor->stemPreviewPlayer.isPlaying());
    EXPECT_EQ (access.playButton().getButtonText(), "VORSCHAU START");
    // Stop rewinds to 0; the label shows position over length, and this song shows a length of
    // 0:02.
    access.handleStopClicked();
    EXPECT_EQ (rig.processor->stemPreviewPlayer.getPositionSeconds(), 0.0);
    EXPECT_EQ (access.previewTimeLabel().getText(), "0:00 / 0:02");
}

TEST_F (WorkflowActions, UpdateButtonAsksForACheckWhenNoUpdateIsKnown)
{
    // With no update known, the click asks for a check and says so in the status line.
    access.handleUpdateClicked();
    EXPECT_EQ (rig.status(), "Suche nach Plugin- und AI-Engine-Updates...");
    access.useEnglish() = true;
    access.handleUpdateClicked();
    EXPECT_EQ (rig.status(), "Checking for plug-in and AI-engine updates...");
}

/*  With an update known (a plug-in or only an engine update), the button hands the published download page to
    the browser as one argument. When the checker cannot open it, its own sentence stands in the status line as
    it is, in either language. The known update comes from the checker's cache, as after an earlier check.
*/
TEST_F (WorkflowActions, UpdateButtonOpensTheDownloadOrShowsTheCheckersReason)
{
    auto& checker = rig.processor->updateChecker;
    // The checker's cache file, which each row rewrites to make an update known.
    const auto stateFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Halcyra/Plugin/update_state_macos.json");
    const auto opened = utf8 ("Update-Download geöffnet. DAW vor dem Installer schließen.");
    const juce::String openedEnglish ("Update download opened. Close the DAW before running the installer.");

    // One cache content: versions and download address to write, the status expected in each
    // language, whether the browser gets the address, and whether an opener can be found at all.
    struct Row
    {
        const char* name;
        const char* latestPlugin;
        const char* latestEngine;
        const char* url;
        juce::String german, english; // the checker's sentence is the same in both
        bool opens;
        bool openerInstalled = true;
    };

    // In the second row the latest plug-in version equals the installed one, so only the engine
    // update is known.
    const Row rows[] = {
        { "a plug-in update", "12.0.0", "", "https://downloads.example.com/Halcyra.pkg", opened, openedEnglish, true },
        { "an engine update only", hlc::PluginUpdateChecker::installedPluginVersion, "99.0",
          "https://downloads.example.com/Engine.pkg", opened, openedEnglish, true },
        { "no download address", "12.0.0", "", "", "No update download URL is available.",
          "No update download URL is available.", false },
        { "an address the browser must not get", "12.0.0", "", "https://downloads.example.com/a b.pkg",
          "The update download could not be opened.", "The update download could not be opened.", false },
        { "a machine without a browser opener", "12.0.0", "", "https://downloads.example.com/Halcyra.pkg",
          "The update download could not be opened.", "The update download could not be opened.", false, false },
    };

    // The check the window asked for when it opened writes the same file: it is let finish first.
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return ! checker.getState().checking; }, 10000));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The folder may not exist yet on a clean machine.
        ASSERT_TRUE (stateFile.getParentDirectory().createDirectory());
        // Both timestamps are the current time and the cached version is the installed one.
        const auto now = juce::String (juce::Time::currentTimeMillis());
        // The JSON is built by plain concatenation; none of the row values holds a quote or
        // backslash.
        ASSERT_TRUE (stateFile.replaceWithText (R"({"lastAttemptMs":)" + now + R"(,"lastSuccessMs":)" + now
                                                    + R"(,"cachedForPluginVersion":")" + hlc::PluginUpdateChecker::installedPluginVersion
                                                    + R"(","latestPluginVersion":")" + row.latestPlugin + R"(","latestEngineVersion":")"
                                                    + row.latestEngine + R"(","downloadUrl":")" + row.url + R"("})",
                                                false, false, "\n"));

        // An automatic check answers from the cache.
        const auto restored = [&]
        {
            // Taken as restored only when no check is running and the state carries this row's
            // version and address.
            const auto state = checker.getState();
            return ! state.checking && state.latestPluginVersion == row.latestPlugin && state.downloadUrl == row.url;
        };
        // Each poll that still sees older state asks for an automatic check, which picks up the
        // rewritten file; the wait gives up after 10 s.
        ASSERT_TRUE (hlc::test::waitUntil ([&]
        {
            if (! restored())
                rig.processor->checkForUpdates (false);

            return restored();
        }, 10000));
        // The button only opens a download when some update is known.
        ASSERT_TRUE (checker.getState().pluginUpdateAvailable || checker.getState().engineUpdateAvailable);

        // Records what is handed to the opener during this row.
        hlc::test::RecordingOpener browser;
        hlc::test::TempFolder nothingToRun;
        std::optional<hlc::test::ScopedEnvironmentVariable> withoutOpener;

        // PATH pointed at an empty folder leaves no opener program to find; the optional undoes
        // this at the end of the row.
        if (! row.openerInstalled)
            withoutOpener.emplace ("PATH", nothingToRun.get().getFullPathName());

        // Both languages in turn; the status is reset so each click has to write its own sentence.
        for (const bool english : { false, true })
        {
            access.useEnglish() = english;
            access.setStatus ("untouched");
            access.handleUpdateClicked();
            EXPECT_EQ (rig.status(), english ? row.english : row.german);
        }

        // Clicking with an update known must not start another check.
        EXPECT_FALSE (checker.getState().checking) << "a known update is opened, not checked again";

        if (row.opens)
            EXPECT_EQ (browser.calls (2), juce::StringArray (juce::Array<juce::String> { row.url, row.url }));
        else
        {
            // Gives any launch that might still be on its way time to arrive before checking that
            // none came.
            hlc::test::pumpMessages (200);
            EXPECT_TRUE (browser.calls (0).isEmpty());
        }
    }

    // Removes the cache file so later tests start without a known update.
    stateFile.deleteFile();
}

// What the automatic start tells the waveform view. Each row first sets the view to the opposite, so only the
// start can bring it where the row expects.
TEST_F (WorkflowActions, AutomaticStartHandsTheEngineStateToTheWaveform)
{
    // Reads back the progress and busy flag the window hands the view.
    hlc::AnalysisWaveformTestAccess view (access.waveformView());
    juce::String error;

    // One case: setup, the busy flag given to the view beforehand, the expected return and bridge
    // state, and what the view must show afterwards.
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        bool busyBefore;
        bool runs;
        float progress;
        bool busy;
    };

    // The third row has no setup of its own: it relies on the hung extraction the second row
    // started.
    const Row rows[] = {
        // Nothing to work on: the refusal leaves the view idle.
        { "refused", [] {}, true, false, 0.0f, false },
        { "started",
          [&]
          {
              rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
              ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error)) << error;
          },
          false, true, 0.0f, true },
        // Already running: the view keeps what the timer gave it.
        { "already running", [] {}, false, true, 0.7f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.arrange();
        // An ASSERT inside the arrange lambda returns only from the lambda, so a failed setup is
        // caught here.
        ASSERT_FALSE (HasFatalFailure());
        // Progress 0.7 and the row's busy flag are set first, so any change must come from the
        // call below.
        access.waveformView().setEngineProgress (0.7f);
        access.waveformView().setEngineBusy (row.busyBefore);

        // The return says whether a job runs afterwards, matching the bridge state.
        EXPECT_EQ (access.startAutomaticExtraction(), row.runs);
        EXPECT_EQ (rig.processor->engineBridge.isBusy(), row.runs);
        EXPECT_FLOAT_EQ (view.engineProgress(), row.progress);
        EXPECT_EQ (view.engineBusy(), row.busy);
    }
}

// "Show in the file manager" opens the folder through xdg-open with the path as one argument, never through a
// shell: a song named like a command stays a name.
TEST_F (WorkflowActions, OpenSourceAndStemClicksShowTheFolderInTheFileManager)
{
    // A folder name with shell separators and a quote.
    const auto folder = rig.temp.file ("a;touch pwned;'x");
    ASSERT_TRUE (folder.createDirectory());
    // A file name with command substitution syntax.
    const auto song = folder.getChildFile ("song $(id).wav");
    ASSERT_TRUE (rig.song.copyFileTo (song));
    hlc::test::RecordingOpener opener;

    // Without an input the click opens nothing; pumping 200 ms lets any launch arrive before the
    // check.
    access.handleOpenSourceClicked();
    hlc::test::pumpMessages (200);
    EXPECT_TRUE (opener.calls (0).isEmpty()) << "no input, nothing to show";

    // Loading the oddly named song must work and its extraction must complete, or the stems
    // checked below would not exist.
    access.loadSourceFile (song);
    ASSERT_TRUE (rig.waitIdle());
    ASSERT_EQ (rig.processor->getSourceFile(), song) << rig.status();
    ASSERT_EQ (rig.processor->engineBridge.getState(), hlc::EngineState::Completed) << rig.processor->engineBridge.getStatusText();
    // One call whose single argument is the folder path exactly as written.
    access.handleOpenSourceClicked();
    EXPECT_EQ (opener.calls (1), juce::StringArray (folder.getFullPathName()));

    // The tick gives the drag buttons the finished stems.
    rig.tick();
    // Calling onClick directly runs each button's handler; both open the folder that holds the
    // stems.
    access.vocalsDragButton().onClick();
    access.instrumentalDragButton().onClick();
    // The stems folder is the parent of the vocals artifact.
    const auto stems = rig.processor->engineBridge.getArtifacts().vocalsFile.getParentDirectory().getFullPathName();
    EXPECT_EQ (opener.calls (3), juce::StringArray (juce::Array<juce::String> { folder.getFullPathName(), stems, stems }));
    // No "pwned" file in the temp folder or the working directory: the names were never run as
    // commands.
    EXPECT_FALSE (rig.temp.file ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (AutomaticCapture, AFailedStartIsReportedAndNotRetried)
{
    SKIP_IN_THE_INSTRUMENT_BUILD();

    // A file where the captures folder belongs: no capture file can be made.
    const auto captures = hlc::PluginFolders::getCapturesFolder();
    const auto aside = captures.getSiblingFile ("Captures of other tests");
    const bool hadFolder = captures.isDirectory();

    if (hadFolder)
    {
        ASSERT_TRUE (captures.moveFileTo (aside));
    }

    ASSERT_TRUE (captures.getParentDirectory().createDirectory());
    // With a file at that path, no capture file can be created.
    ASSERT_TRUE (captures.replaceWithText ("in the way"));

    {
        EditorRig rig;
        rig.openEditor();
        auto access = rig.access();
        // Nothing to work on, so the window arms.
        ASSERT_TRUE (access.autoCaptureArmed());

        // The failed start clears both flags and records the reason with a prefix.
        rig.tick();
        EXPECT_FALSE (access.autoCaptureArmed());
        EXPECT_FALSE (access.autoCaptureStarted());
        EXPECT_EQ (access.captureMessage(), "DAW-Aufnahme fehlgeschlagen: The capture file could not be opened for writing.");

        // The failed start is not retried: later ticks keep showing the same message.
        for (int i = 0; i < 3; ++i)
        {
            rig.tick();
            EXPECT_EQ (rig.status(), access.captureMessage());
        }

        // The button reports the same way, in the current language.
        access.useEnglish() = true;
        // The button tries again and reports its failure in the current language, still without
        // capturing.
        access.handleCaptureClicked();
        EXPECT_FALSE (access.autoCaptureStarted());
        EXPECT_EQ (access.captureMessage(), "DAW capture failed: The capture file could not be opened for writing.");
        EXPECT_FALSE (rig.processor->captureWriter.isCapturing());
    }

    // Removes the planted file before restoring the moved folder.
    EXPECT_TRUE (captures.deleteFile());

    if (hadFolder)
    {
        EXPECT_TRUE (aside.moveFileTo (captures));
    }
}
