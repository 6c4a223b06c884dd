// The MIDI panel of the window on the real processor, whose MIDI bridge runs the protocol fake's stages: the
// status line through the bridge's states, the start/cancel button, and auditioning the five files by click.
#include "tests/editor/window/EditorBehaviourTestAccess.h"
#include "tests/editor/window/PanelsTestRig.h"
#include "tests/editor/window/TestPen.h"

#include <cmath>
#include <functional>
#include <string_view>

namespace
{
using namespace hlc::test;
using hlc::MidiExtractionState;

// Builds the expected texts from their UTF-8 bytes, so the multibyte sequences in the literals
// compare equal to the label texts as juce::String holds them.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// One note of the given length at 120 BPM.
juce::File writeNote (const juce::File& file, int noteNumber, double seconds)
{
    // At 960 ticks per quarter note and the MIDI default of 120 BPM, which applies because no
    // tempo event is written, two quarters pass per second, so one second is 1920 ticks. For
    // example, 600 s puts the note-off at 1,152,000 ticks and 0.05 s puts it at 96 ticks. This
    // must agree with the resolution set on the file below.
    constexpr double ticksPerSecond = 960.0 * 2.0;
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), 0.0);
    sequence.addEvent (juce::MidiMessage::noteOff (1, noteNumber), seconds * ticksPerSecond);
    // Links the note-on to its note-off so the sequence carries the note as one matched pair
    // before it is copied into the file.
    sequence.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (sequence);
    // Removes any earlier file first, because juce::FileOutputStream appends to an existing file.
    // Without this, the new track would land after the stage's old content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

// Fixture for the MIDI panel. It relies on the rig's processor, window access, protocol fake,
// click and wait helpers, and adds language switching and panel checks that read both the labels
// and the MIDI bridge.
class MidiPanel : public PanelsTestRig
{
protected:
    // The language control toggles, so it is clicked only when the current language differs. An
    // unconditional click would flip a language that already matches.
    void setLanguage (bool english)
    {
        if (access->useEnglish() != english)
            access->handleLanguageClicked();
    }

    // Asks the bridge on every call, so the files returned are those of its current job.
    hlc::MidiExtractionArtifacts midi() const { return processor->midiExtractionBridge.getArtifacts(); }

    // The same order is used wherever the five buttons are paired with the five files.
    std::vector<StemDragButton*> midiButtons()
    {
        return { &access->drumsMidiButton(), &access->bassMidiButton(), &access->melodyMidiButton(),
                 &access->chordsMidiButton(), &access->fullMidiButton() };
    }

    // Needs extracted stems and a stage that succeeds. It starts the job the way a user does,
    // waits for every bridge to go idle, and refreshes the panel explicitly so that the callers
    // inspect the completed state. On failure, the bridge's status text explains why.
    void runExtractionFromPanel()
    {
        ASSERT_TRUE (click (access->midiStartButton()));
        ASSERT_TRUE (waitIdle());
        ASSERT_EQ (processor->midiExtractionBridge.getState(), MidiExtractionState::Completed)
            << processor->midiExtractionBridge.getStatusText();
        access->updateMidiUi();
    }

    // Checks the text and colour in German first, then in English, so the window is always left in
    // English afterwards. The steps that follow rely on that language.
    void expectStatusLine (const char* german, const char* english, juce::Colour colour)
    {
        for (bool e : { false, true })
        {
            setLanguage (e);
            access->updateMidiUi();
            EXPECT_EQ (access->midiStatusLabel().getText(), utf8 (e ? english : german));
            EXPECT_EQ (access->midiStatusLabel().findColour (juce::Label::textColourId), colour);
        }
    }
};

// The status line in the order its cases are tried, each reached the way a user gets there. The start button's
// enabling belongs to the window's stage refresher; its handler is called as the button calls it.
TEST_F (MidiPanel, TheStatusLineAndTheStartButtonFollowTheExtraction)
{
    // One colour per kind of state: grey for unavailable or ready, blue while running, red on
    // failure, and green when files are ready or playing.
    const juce::Colour blue (155, 211, 255), green (126, 220, 176), red (255, 145, 145), grey (155, 178, 205);
    auto& start = access->midiStartButton();

    // Nothing to work on: the start is refused with the processor's reason.
    expectStatusLine ("Nach Vocal Extraction verf\xc3\xbc" "gbar", "Available after Vocal Extraction", grey);
    setLanguage (false);
    // The handler is called directly, bypassing any enabled check, because this test covers the
    // handler's refusal and not the button's enabling.
    start.onClick();
    // Only the prefix is translated. The processor's reason appears unchanged in both languages.
    EXPECT_EQ (access->statusLabel().getText(), "MIDI-Extraktion konnte nicht gestartet werden: Run Vocal Extraction first. "
                                                "MIDI Extraction uses the current song and job workspace.");
    setLanguage (true);
    start.onClick();
    EXPECT_EQ (access->statusLabel().getText(), "MIDI extraction could not start: Run Vocal Extraction first. "
                                                "MIDI Extraction uses the current song and job workspace.");
    EXPECT_EQ (start.getButtonText(), "START MIDI EXTRACTION");

    // The MIDI job works on the song and job workspace that the stem extraction leaves behind.
    extractStems();
    expectStatusLine ("Bereit \xc2\xb7 erzeugt Drums, Bass, Vocal Melody, Akkorde + Komplett",
                      "Ready \xc2\xb7 creates drums, bass, vocal melody, chords + complete", grey);

    // Running: the stage hangs after reporting half of its share.
    midiEngine.installStage ("separate.py", hangingScenario);
    setLanguage (false);
    start.onClick();
    EXPECT_EQ (access->statusLabel().getText(), "MIDI-Extraktion gestartet.");
    // The stage's own report, not just the queued job's first step.
    ASSERT_TRUE (waitUntil ([&] { return processor->midiExtractionBridge.getProgress() >= 0.05f; }));

    for (bool english : { false, true })
    {
        setLanguage (english);
        access->updateMidiUi();
        const auto shown = access->midiProgress();
        EXPECT_NEAR (shown, processor->midiExtractionBridge.getProgress(), 1.0e-6);
        // The label rounds to whole percent, halves away from zero. For example, 0.125 gives 12.5,
        // which std::lround turns into "13%".
        const auto percent = juce::String (std::lround (shown * 100.0)) + "%";
        EXPECT_EQ (access->midiStatusLabel().getText(),
                   utf8 (english ? "MIDI analysis running \xc2\xb7 " : "MIDI-Analyse l\xc3\xa4uft \xc2\xb7 ") + percent);
        EXPECT_EQ (access->midiStatusLabel().findColour (juce::Label::textColourId), blue);
    }

    // The loop above left the window in English, so this is the English text of the cancel state.
    EXPECT_EQ (start.getButtonText(), "CANCEL MIDI");
    // While the job runs, none of the five file buttons may be pressed.
    for (auto* button : midiButtons())
        EXPECT_FALSE (button->isEnabled());
    setLanguage (false);
    EXPECT_EQ (start.getButtonText(), "MIDI ABBRECHEN");
    saveSnapshot ("midi-running-de", { &access->midiStatusLabel(), &start, &access->fullMidiButton() });

    // A click during the run cancels the job instead of starting one.
    start.onClick();
    EXPECT_EQ (access->statusLabel().getText(), "MIDI-Extraktion wird abgebrochen...");
    ASSERT_TRUE (waitIdle());
    setLanguage (true);
    // A second hanging run makes the cancel message reachable in English as well.
    midiEngine.installStage ("separate.py", hangingScenario);
    start.onClick();
    // The job must be busy before the next click, or that click would start a job instead of
    // cancelling one.
    ASSERT_TRUE (processor->midiExtractionBridge.isBusy());
    start.onClick();
    EXPECT_EQ (access->statusLabel().getText(), "Cancelling MIDI extraction...");
    ASSERT_TRUE (waitIdle());

    // A stage that fails: the panel points at the status line, which carries the reason.
    midiEngine.installStage ("separate.py", R"({"steps":[{"print":"PROGRESS|10|separating"}],"exit":1})");
    start.onClick();
    ASSERT_TRUE (waitIdle());
    ASSERT_EQ (processor->midiExtractionBridge.getState(), MidiExtractionState::Failed);
    expectStatusLine ("MIDI fehlgeschlagen \xc2\xb7 siehe Bearbeitungsstatus", "MIDI failed \xc2\xb7 see processing status", red);

    midiEngine.installStage ("separate.py", MidiTestEngine::successScenario ("separate.py"));
    runExtractionFromPanel();
    expectStatusLine ("5 MIDI-Dateien bereit \xc2\xb7 Klick = anh\xc3\xb6ren \xc2\xb7 Ziehen = Export",
                      "5 MIDI files ready \xc2\xb7 click = preview \xc2\xb7 drag = export", green);
    // Progress is exactly 1.0 on completion, not a value rounded to 100%.
    EXPECT_EQ (access->midiProgress(), 1.0);
    EXPECT_EQ (start.getButtonText(), "START MIDI EXTRACTION");
    for (auto* button : midiButtons())
        EXPECT_TRUE (button->isEnabled());
    saveSnapshot ("midi-ready-en", { &access->midiStatusLabel(), &start, &access->fullMidiButton() });

    // Clicking a ready file starts its preview, which turns the status line to the playing
    // message.
    ASSERT_TRUE (click (access->drumsMidiButton()));
    expectStatusLine ("MIDI-Vorschau l\xc3\xa4uft \xc2\xb7 erneut klicken = Stopp", "MIDI preview playing \xc2\xb7 click again = stop", green);
    saveSnapshot ("midi-playing-en", { &access->midiStatusLabel(), &start, &access->fullMidiButton() });
}

// The job reports Completed, but one of its five files is gone. The panel then falls back to the
// ready-to-start line and disables all five buttons, not only the chords button.
TEST_F (MidiPanel, ACompletedJobWithAFileMissingIsNotReady)
{
    extractStems();
    runExtractionFromPanel();
    ASSERT_TRUE (midi().chordsMidiFile.deleteFile());

    expectStatusLine ("Bereit \xc2\xb7 erzeugt Drums, Bass, Vocal Melody, Akkorde + Komplett",
                      "Ready \xc2\xb7 creates drums, bass, vocal melody, chords + complete", juce::Colour (155, 178, 205));

    for (auto* button : midiButtons())
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
}

// Each button's drag must hand over its own file, and every button must show the raised colour
// once the files exist.
TEST_F (MidiPanel, EachButtonGivesItsOwnFileToTheDrag)
{
    extractStems();
    runExtractionFromPanel();
    const auto files = midi();
    const std::pair<StemDragButton*, juce::File> rows[] = {
        { &access->drumsMidiButton(), files.drumsMidiFile },   { &access->bassMidiButton(), files.bassMidiFile },
        { &access->melodyMidiButton(), files.vocalMelodyMidiFile }, { &access->chordsMidiButton(), files.chordsMidiFile },
        { &access->fullMidiButton(), files.completeMidiFile },
    };

    for (const auto& [button, file] : rows)
    {
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (button->fileProvider(), file) << button->getButtonText();
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), PluginLookAndFeel::elevatedColour());
    }
}

/*  A click auditions its file through the MIDI preview and a click on the sounding file stops it. The rows run
    in order, each in the language it names, with the host's audio thread running; the drums and bass files
    are long enough to be playing when clicked, the complete file ends quickly.
*/
TEST_F (MidiPanel, AClickAuditionsOrStopsTheButtonsFile)
{
    extractStems();
    runExtractionFromPanel();
    const auto files = midi();
    // Replaces the stage's output with single notes of known length. The drums and bass play for
    // 600 s, so they are still sounding when clicked, while the complete file ends after 0.05 s.
    writeNote (files.drumsMidiFile, 36, 600.0);
    writeNote (files.bassMidiFile, 40, 600.0);
    writeNote (files.completeMidiFile, 60, 0.05);
    // Keeps the processor's audio running for the rest of the test, so preview positions advance
    // and files can play to their end.
    AudioThread audio (*processor);

    auto& preview = processor->midiPreviewPlayer;
    const auto playingFrom = [&] (const juce::File& file)
    {
        EXPECT_TRUE (preview.isPlaying());
        EXPECT_EQ (preview.getLoadedFile(), file);
    };

    // In each row, only the text for the row's own language is set and the other is nullptr. The
    // loop picks the text by the row's language, so the null side is never read.
    struct Row
    {
        const char* name;
        bool english;
        std::function<void()> arrange;
        StemDragButton& button;
        const char* german;
        const char* english_;
        std::function<void()> check;
    };

    // Shared by the arrange steps, which pass it to the processor and print it when a call fails.
    juce::String error;
    const Row rows[] = {
        { "the first click stops the stem preview and plays the drums", false,
          [&]
          {
              // Starts the stem preview first, so the row can show that a MIDI click stops it and
              // rewinds it to 0.
              ASSERT_TRUE (processor->togglePreview (error)) << error;
              ASSERT_TRUE (processor->stemPreviewPlayer.isPlaying());
          },
          access->drumsMidiButton(), "MIDI-Vorschau: drums_type1 \xc2\xb7 Ziehen = DAW-Export", nullptr,
          [&]
          {
              playingFrom (files.drumsMidiFile);
              EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
              EXPECT_EQ (processor->stemPreviewPlayer.getPositionSeconds(), 0.0);
          } },
        { "another button switches to its file from the start", true,
          [&] { ASSERT_TRUE (waitUntil ([&] { return preview.getPositionSeconds() > 3.0; })); },
          access->bassMidiButton(), nullptr, "MIDI preview: bass \xc2\xb7 drag = DAW export",
          [&]
          {
              playingFrom (files.bassMidiFile);
              EXPECT_LT (preview.getPositionSeconds(), 3.0);
          } },
        { "the sounding file's button stops it", false, [] {}, access->bassMidiButton(), "MIDI-Vorschau gestoppt.", nullptr,
          [&] { EXPECT_FALSE (preview.isPlaying()); } },
        { "a stopped file starts again", true, [] {}, access->bassMidiButton(), nullptr, "MIDI preview: bass \xc2\xb7 drag = DAW export",
          [&] { playingFrom (files.bassMidiFile); } },
        { "a file that played to its end starts again", true,
          [&]
          {
              // The complete file is played through the processor and allowed to end by itself. It
              // stays loaded, so the click must tell a finished file from a sounding one and start
              // it again.
              ASSERT_TRUE (processor->toggleMidiPreview (files.completeMidiFile, error)) << error;
              ASSERT_TRUE (waitUntil ([&] { return ! preview.isPlaying(); }));
              ASSERT_EQ (preview.getLoadedFile(), files.completeMidiFile);
          },
          access->fullMidiButton(), nullptr, "MIDI preview: complete_type1 \xc2\xb7 drag = DAW export",
          [&] { playingFrom (files.completeMidiFile); } },
    };

    // The rows share one preview, and each row starts from the state the previous row left.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.arrange();
        // An ASSERT inside an arrange lambda only leaves that lambda, so a fatal failure is
        // checked here before the click.
        ASSERT_FALSE (HasFatalFailure());
        setLanguage (row.english);
        ASSERT_TRUE (click (row.button));
        EXPECT_EQ (access->statusLabel().getText(), utf8 (row.english ? row.english_ : row.german));
        row.check();
    }
}

TEST_F (MidiPanel, AClickThatCannotAuditionLeavesThePreviewAlone)
{
    extractStems();
    runExtractionFromPanel();
    const auto files = midi();
    writeNote (files.drumsMidiFile, 36, 600.0);
    AudioThread audio (*processor);
    auto& preview = processor->midiPreviewPlayer;
    // The drums are playing before any row runs. Each row then checks that a failed click left
    // this preview as it was.
    ASSERT_TRUE (click (access->drumsMidiButton()));

    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        StemDragButton& button;
        const char* german;
        const char* english;
    };

    const Row rows[] = {
        // The file went away after the panel was refreshed.
        { "a missing file", [&] { ASSERT_TRUE (files.chordsMidiFile.deleteFile()); }, access->chordsMidiButton(),
          "MIDI-Datei ist noch nicht verf\xc3\xbc" "gbar.", "MIDI file is not available yet." },
        { "a file the preview cannot read", [&] { ASSERT_TRUE (files.bassMidiFile.replaceWithText ("no MIDI here")); },
          access->bassMidiButton(), "MIDI-Vorschau konnte nicht gestartet werden: ", "MIDI preview could not start: " },
    };

    // Each row runs once per language. On the second pass, the chords file is already gone, and
    // juce::File::deleteFile still returns true for a missing file.
    for (bool english : { false, true })
    {
        setLanguage (english);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            row.arrange();
            // A known sentinel shows whether the click wrote a message or left the status line
            // alone.
            access->statusLabel().setText ("untouched", juce::dontSendNotification);
            row.button.onClick(); // the buttons were enabled at the last refresh

            const auto status = access->statusLabel().getText();

            // The preview's own reason varies, so only the translated prefix is compared, plus a
            // length check proving that a reason follows it.
            if (std::string_view (row.name) == "a file the preview cannot read")
            {
                EXPECT_TRUE (status.startsWith (utf8 (english ? row.english : row.german))) << status;
                EXPECT_GT (status.length(), utf8 (english ? row.english : row.german).length()) << "the preview's reason";
            }
            else
                EXPECT_EQ (status, utf8 (english ? row.english : row.german));

            EXPECT_EQ (preview.getLoadedFile(), files.drumsMidiFile);
            EXPECT_TRUE (preview.isPlaying());
        }
    }
}

/*  A press on a MIDI file that becomes a drag into the host, released over the button: the button reports the
    release as a click, and that click must not start the preview. A press without the drag is a click that
    does, with the same pen on the same window.
*/
TEST_F (MidiPanel, TheClickThatEndsADragAuditionsNothing)
{
    extractStems();
    runExtractionFromPanel();
    const auto files = midi();
    writeNote (files.drumsMidiFile, 36, 600.0);
    AudioThread audio (*processor);
    const auto& preview = processor->midiPreviewPlayer;
    auto& drums = access->drumsMidiButton();
    ASSERT_TRUE (drums.isEnabled());

    int clicks = 0;
    // The wired handler is copied before being replaced. The counter can then call it without
    // calling itself.
    const auto wired = drums.onClick;
    drums.onClick = [&] { ++clicks; wired(); };

    DragRecorder drags;
    TestPen pen (*editor);
    access->statusLabel().setText ("untouched", juce::dontSendNotification);
    // A press on the button that moves away and is released over the button again: the host
    // receives the drag, and the button still reports a click.
    pen.drag (pen.centreOf (drums), 10.0f);

    EXPECT_EQ (clicks, 1) << "the release over the button is a click";
    EXPECT_FALSE (preview.isPlaying());
    EXPECT_EQ (preview.getLoadedFile(), juce::File());
    EXPECT_EQ (access->statusLabel().getText(), "untouched");
    // The flag is cleared again by the time the release has been handled, so the next plain click
    // is not mistaken for the end of a drag.
    EXPECT_FALSE (drums.dragStarted);
    ASSERT_EQ (drags.requests.size(), 1u);
    // Exactly one drag request was made, and it carries only the drums file.
    EXPECT_EQ (drags.requests[0].files, juce::StringArray (files.drumsMidiFile.getFullPathName()));

    // The same button, pen and window, with no movement: this click must start the preview.
    pen.click (pen.centreOf (drums));
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (drags.requests.size(), 1u);
    EXPECT_TRUE (preview.isPlaying());
    EXPECT_EQ (preview.getLoadedFile(), files.drumsMidiFile);
    EXPECT_EQ (access->statusLabel().getText(),
               "MIDI-Vorschau: " + files.drumsMidiFile.getFileNameWithoutExtension() + utf8 (" \xc2\xb7 Ziehen = DAW-Export"));
}

// The window's overall bar: the MIDI job's progress, unless a voice-clone job runs.
TEST_F (MidiPanel, TheOverallProgressFollowsTheMidiJobUnlessAVoiceCloneRuns)
{
    extractStems();
    midiEngine.installStage ("separate.py", hangingScenario);
    access->midiStartButton().onClick();
    ASSERT_TRUE (waitUntil ([&] { return processor->midiExtractionBridge.getProgress() > 0.0f; }));
    // The window's timer is not running here, so one tick is driven by hand to refresh the overall
    // bar.
    access->timerCallback();
    EXPECT_EQ (access->overallProgress(), (double) processor->midiExtractionBridge.getProgress());

    // The processor never starts both; the bridge is asked directly, as in a race the rules cannot rule out.
    engine.setScenario (cloneRunner, R"({"steps":[{"print":"PROGRESS|70|working"},{"hang":true}]})");
    juce::String error;
    const auto stems = processor->engineBridge.getArtifacts();
    // Started on the bridge itself, bypassing the processor, which would refuse a second job.
    ASSERT_TRUE (processor->voiceCloneBridge.startSystemTest (stems.jobDirectory, stems.vocalsFile, reference, true, true, 0, error))
        << error;
    ASSERT_TRUE (waitUntil ([&] { return processor->voiceCloneBridge.getProgress() > 0.0f; }));
    // The two values must differ, or the equality below could not show which job the bar follows.
    ASSERT_NE (processor->voiceCloneBridge.getProgress(), processor->midiExtractionBridge.getProgress());
    access->timerCallback();
    EXPECT_EQ (access->overallProgress(), (double) processor->voiceCloneBridge.getProgress());
}

} // namespace
