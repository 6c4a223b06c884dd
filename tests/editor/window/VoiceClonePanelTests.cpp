// The voice-clone panel of the window on the real processor, whose bridges run the protocol fake: the action
// button through every state of the panel, the register box and its info line, consent, the reference dialog's
// completion and the drag-out button.
#include "tests/editor/window/PanelsTestRig.h"

#include <functional>
#include <string_view>

namespace
{
using namespace hlc::test;
using hlc::VoiceCloneState;

// Converts a UTF-8 literal to juce::String. Every expected text with escaped non-ASCII bytes goes
// through it, so the labels' juce::String contents compare against the intended characters and not
// against bytes read in another encoding.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The busy message in German. Both the reference-dialog test and the pick-while-running test
// expect it; the English line below is its counterpart.
const char* const busyGerman = "Voice Clone l\xc3\xa4uft bereits. Vorgang zuerst beenden oder abbrechen.";
const char* const busyEnglish = "Voice Clone is already running. Finish or cancel it first.";

// Fixture for the voice-clone panel. It adds language switching, register selection and run
// helpers to the rig, which supplies access, processor, engine, reference and the clone-job
// helpers used here.
class VoiceClonePanel : public PanelsTestRig
{
protected:
    // Brings the window to the wanted language through its own language click, the same path a
    // user takes.
    void setLanguage (bool english)
    {
        // The click flips the language rather than setting it, so it is sent only when the current
        // language differs. Calling this twice with the same value therefore leaves the language
        // as it is.
        if (access->useEnglish() != english)
            access->handleLanguageClicked();

        // A fatal assert here returns only from this helper, so callers that go on afterwards
        // check HasFatalFailure themselves.
        ASSERT_EQ (access->useEnglish(), english);
    }

    // Selects a register as the user does, so that the box's change handler runs.
    void selectRegister (int id) { access->voiceRegisterBox().setSelectedId (id, juce::sendNotificationSync); }

    // The button text is rewritten by each language switch and UI update, so every check reads it
    // fresh.
    juce::String actionText() { return access->voiceCloneActionButton().getButtonText(); }

    // Returned by value, so each call reads the bridge's artifacts as they are now, for example
    // after a job finishes or a register change clears them.
    hlc::VoiceCloneArtifacts clone() const { return processor->voiceCloneBridge.getArtifacts(); }

    // A finished test (and, when asked, a full song) made from the panel, heard and approved.
    void approvedTest (const CloneRun& test)
    {
        // Reference and consent come first, because without them the panel's action button is
        // disabled and the job could not be started from it.
        chooseReferenceAndConsent();
        // Runs the given test scenario through the panel's action button.
        runCloneJobFromPanel (test);
        // The heard and approved flags are written directly instead of played and clicked through.
        access->voiceCloneTestHeard() = true;
        access->voiceCloneTestApproved() = true;
        // Recomputes the panel from the flags just written, so the action button reads as approved
        // before the caller checks it.
        access->updateVoiceCloneUi();
    }

    // Builds a state with a finished full-song render.
    void finishedSong()
    {
        // The test reports -12 semitones with gap 11.5. A CloneRun whose first field is false is
        // the full-song run, as in the walk's approved row.
        approvedTest ({ true, -12, 11.5 });
        runCloneJobFromPanel ({ false });
    }
};

/*  One walk through the panel per language, each row a state of the panel: the action button's texts in both
    languages and its enabling, then what a click does in the walk's language. The German walk keeps the
    automatic register (the test reports -12 semitones, the full song gets them); the English walk picks
    "2 octaves lower" (-24 for both jobs).
*/
TEST_F (VoiceClonePanel, TheActionButtonWalksThroughEveryStateInBothLanguages)
{
    // One language walk: the register id to select, whether that id is the automatic register, and
    // the shift the full-song command line must carry.
    struct Walk
    {
        // True for the English walk.
        bool english;
        // Box id selected in the awaiting-consent row.
        int registerId;
        // True when registerId is the automatic register, so the test run is expected to get
        // --auto-octave-shift.
        bool automatic;
        // Shift the approved row expects after --semi-tone-shift.
        int fullSongShift;
    };

    // German uses id 1, the automatic register: its test reports -12 and the full song gets -12.
    // English uses id 4: -24 goes to the test and to the full song.
    for (const auto& walk : { Walk { false, 1, true, -12 }, Walk { true, 4, false, -24 } })
    {
        // Labels every failure inside this walk with its language.
        SCOPED_TRACE (walk.english ? "English walk" : "German walk");
        // Each walk restarts the fixture, so the English walk begins again from an unanalysed
        // window rather than from the German walk's finished state.
        TearDown();
        // Rebuilds the fixture after the first walk's teardown.
        SetUp();
        // Bound to the processor SetUp has just made, and destroyed at the end of each pass before
        // the next TearDown.
        AudioThread audio (*processor);
        setLanguage (walk.english);
        // Picks the walk's language text and converts it through utf8.
        const auto say = [&] (const char* german, const char* english) { return utf8 (walk.english ? english : german); };
        // The value the clone command line must carry after --ui-language.
        const juce::String languageArgument = walk.english ? "en" : "de";

        // A click on a disabled button reaches nothing: no job, no message.
        const auto clickDoesNothing = [&]
        {
            // Clears the clone record first, so a record left by an earlier run cannot pass for
            // one this click started.
            forgetCloneRecord();
            // A sentinel text: any message the handler wrote would replace it.
            access->statusLabel().setText ("untouched", juce::dontSendNotification);
            // click reports false when the button did not react, as with a disabled button.
            EXPECT_FALSE (click (access->voiceCloneActionButton()));
            // A refused click must leave the clone bridge idle.
            EXPECT_FALSE (processor->voiceCloneBridge.isBusy());
            // The sentinel must survive, proving the refused click wrote no message.
            EXPECT_EQ (access->statusLabel().getText(), "untouched");
        };

        // A panel state and its checks. Rows run in order and each arrange starts from the
        // previous row's state, including whatever that row's click left behind. For example,
        // "test running" has no arrange of its own beyond asserting the job the ready row started.
        struct Row
        {
            // Row name, also used as the trace label.
            const char* state;
            // Moves the panel into the row's state.
            std::function<void()> arrange;
            // Expected German action button text.
            const char* german;
            // Expected English action button text.
            const char* english;
            // Expected enabled state of the action button.
            bool enabled;
            // Clicks the button and checks the result, leaving the state the next row builds on.
            std::function<void()> clickAndCheck;
        };

        // Rows run in the order of the action button's states, from waiting for analysis to
        // finished.
        const Row rows[] = {
            { "waiting for analysis", [] {}, "NACH ANALYSE", "AFTER ANALYSIS", false,
              [&]
              {
                  // Before analysis even the reference button is off, so no reference can be
                  // chosen yet.
                  EXPECT_FALSE (access->referenceButton().isEnabled());
                  // The panel's own status line tells the user analysis comes first.
                  EXPECT_EQ (access->voiceCloneStatusLabel().getText(), say ("Nach der Analyse verf\xc3\xbc" "gbar", "Available after analysis"));
                  // Before analysis the action button is disabled, so a click must start nothing.
                  clickDoesNothing();
              } },
            { "no reference", [&] { extractStems(); }, "12s TEST STARTEN", "START 12s TEST", false,
              [&]
              {
                  // After extraction only the reference button opens up. Consent and register wait
                  // for a reference.
                  EXPECT_TRUE (access->referenceButton().isEnabled());
                  // The consent toggle stays off until a reference is loaded.
                  EXPECT_FALSE (access->consentToggle().isEnabled());
                  // The register box stays off until a reference is loaded.
                  EXPECT_FALSE (access->voiceRegisterBox().isEnabled());
                  // Without a reference, the reference line says none is selected.
                  EXPECT_EQ (access->voiceCloneReferenceLabel().getText(),
                             say ("Noch keine Referenz-Stimme gew\xc3\xa4hlt", "No reference voice selected"));
                  // Still disabled with no reference, so the click must start nothing.
                  clickDoesNothing();
              } },
            { "awaiting consent",
              [&]
              {
                  // Loads the rig's reference as if the file dialog had returned it.
                  access->handleVoiceCloneTargetChosen (reference);
                  // Selects the walk's register with the change handler running.
                  selectRegister (walk.registerId);
              },
              "12s TEST STARTEN", "START 12s TEST", false,
              [&]
              {
                  // A loaded reference unlocks consent and the register box, but the button stays
                  // off until consent is given.
                  EXPECT_TRUE (access->consentToggle().isEnabled());
                  // The register box unlocks together with the consent toggle.
                  EXPECT_TRUE (access->voiceRegisterBox().isEnabled());
                  // The reference line shows the prefix plus only the file name, not its path.
                  EXPECT_EQ (access->voiceCloneReferenceLabel().getText(), say ("REFERENZ: ", "REFERENCE: ") + "reference voice.wav");
                  // Saves an image of the reference line, consent toggle and action button in this
                  // state for the walk's language.
                  saveSnapshot (juce::String ("voice-clone-awaiting-consent-") + languageArgument,
                                { &access->voiceCloneReferenceLabel(), &access->consentToggle(), &access->voiceCloneActionButton() });
                  // Consent is still missing, so the click must start nothing.
                  clickDoesNothing();
              } },
            { "ready for test",
              [&]
              {
                  // The state is set without notification and onClick is called by hand, so the
                  // consent handler runs exactly once, as on a real click.
                  access->consentToggle().setToggleState (true, juce::dontSendNotification);
                  access->consentToggle().onClick();
              },
              "12s TEST STARTEN", "START 12s TEST", true,
              [&]
              {
                  // The test is left running for the next row.
                  forgetCloneRecord();
                  // The hanging scenario keeps the runner from finishing, so the next row finds
                  // the bridge busy.
                  engine.setScenario (cloneRunner, hangingScenario);
                  // Consent has been given, so the button is enabled and the click must start the
                  // 12-second test.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The start message appears in the walk's language.
                  EXPECT_EQ (access->statusLabel().getText(), say ("12-Sekunden-Systemtest f\xc3\xbcr die Stimmvorlage gestartet.",
                                                                   "12-second voice-reference system test started."));
                  // Waits for the runner's record, the sign that the process started, before its
                  // command line is read.
                  ASSERT_TRUE (waitUntil ([&] { return engine.readRecord (cloneRunner).isObject(); }));
                  // The command line of the test job just started.
                  const auto arguments = lastCloneCommandLine();
                  // The test job gets the reference's full path.
                  EXPECT_EQ (valueAfter (arguments, "--target-voice"), reference.getFullPathName());
                  // The job is told the walk's language.
                  EXPECT_EQ (valueAfter (arguments, "--ui-language"), languageArgument);
                  // The test job carries --preview-duration; the approved row checks that the full
                  // song does not.
                  EXPECT_TRUE (arguments.contains ("--preview-duration"));
                  // The automatic register sends --auto-octave-shift. A fixed one sends an
                  // explicit shift instead: here -24, for register 4.
                  EXPECT_EQ (arguments.contains ("--auto-octave-shift"), walk.automatic);
                  // valueAfter yields an empty string when the automatic register left no
                  // --semi-tone-shift value.
                  EXPECT_EQ (valueAfter (arguments, "--semi-tone-shift"), walk.automatic ? juce::String() : juce::String (-24));
              } },
            { "test running", [&] { ASSERT_TRUE (processor->voiceCloneBridge.isBusy()); }, "VOICE CLONE ABBRECHEN",
              "CANCEL VOICE CLONE", true,
              [&]
              {
                  // While a job runs, the reference, consent and register controls are all locked.
                  for (auto* control : std::initializer_list<juce::Component*> { &access->referenceButton(), &access->consentToggle(),
                                                                                 &access->voiceRegisterBox() })
                      EXPECT_FALSE (control->isEnabled());

                  // The running status line is expected to read as a percentage followed by "% |
                  // ".
                  const auto status = access->voiceCloneStatusLabel().getText();
                  // upToFirstOccurrenceOf returns the whole string when the separator is missing,
                  // so the next line separately requires it to be present.
                  EXPECT_TRUE (status.upToFirstOccurrenceOf ("% | ", false, false).containsOnly ("0123456789")) << status;
                  // Without this check, a status lacking the separator would still pass the digits
                  // test above.
                  EXPECT_TRUE (status.contains ("% | ")) << status;
                  // Saves an image of the panel while the test runs.
                  saveSnapshot (juce::String ("voice-clone-test-running-") + languageArgument,
                                { &access->voiceCloneReferenceLabel(), &access->consentToggle(), &access->voiceCloneActionButton() });

                  // While busy, the same button cancels the job.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The cancel click writes the cancelling message in the walk's language.
                  EXPECT_EQ (access->statusLabel().getText(), say ("Voice Clone wird abgebrochen...", "Cancelling Voice Clone..."));
                  // Waits for the bridge to go idle before checking files.
                  ASSERT_TRUE (waitIdle());
                  // A cancelled test leaves no test vocals behind.
                  EXPECT_FALSE (clone().systemTestVocals.existsAsFile());
              } },
            { "test ready, unheard", [&] { runCloneJobFromPanel ({ true, -12, -11.46 }); }, "12s TEST ANH\xc3\x96REN", "PLAY 12s TEST", true,
              [&]
              {
                  // The unheard test's button plays the test.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The message asks for at least six seconds and an explicit approval.
                  EXPECT_EQ (access->statusLabel().getText(),
                             say ("12-Sekunden-Test wird abgespielt. Bitte mindestens 6 Sekunden anh\xc3\xb6ren und anschlie\xc3\x9f"
                                  "end ausdr\xc3\xbc" "cklich best\xc3\xa4tigen.",
                                  "Playing the 12-second test. Listen for at least 6 seconds, then explicitly approve it."));
                  // The test preview plays the test vocals alone; the instrumental is left empty.
                  EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), clone().systemTestVocals);
                  // An empty instrumental file means the test plays without accompaniment.
                  EXPECT_EQ (processor->stemPreviewPlayer.getInstrumentalFile(), juce::File());
                  // Playback must actually start.
                  EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());
              } },
            { "test heard",
              [&]
              {
                  // Seeking past six seconds counts as having listened.
                  processor->setPreviewPositionSeconds (6.2);
                  // The heard flag is set in the timer callback, so the test calls it directly
                  // instead of waiting for the timer.
                  access->timerCallback();
                  // A fatal assert here makes the loop below stop before this row's checks.
                  ASSERT_TRUE (access->voiceCloneTestHeard());
              },
              "TEST AUSDR\xc3\x9c" "CKLICH BEST\xc3\x84TIGEN", "EXPLICITLY APPROVE TEST", true,
              [&]
              {
                  // Saves an image of the panel in the heard state.
                  saveSnapshot (juce::String ("voice-clone-test-heard-") + languageArgument,
                                { &access->voiceCloneReferenceLabel(), &access->consentToggle(), &access->voiceCloneActionButton() });
                  // The heard test's button is the approval.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The click sets the approved flag.
                  EXPECT_TRUE (access->voiceCloneTestApproved());
                  // Approving stops the test playback.
                  EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
                  // The message says the full song can now be started.
                  EXPECT_EQ (access->statusLabel().getText(),
                             say ("12-Sekunden-Test ausdr\xc3\xbc" "cklich best\xc3\xa4tigt. Der Vollsong kann jetzt gestartet werden.",
                                  "12-second test explicitly approved. The full-song render can now be started."));
              } },
            { "approved", [] {}, "VOLLSONG STARTEN", "START FULL SONG", true,
              [&]
              {
                  // Clears the test's record, so the command line read below belongs to the
                  // full-song job.
                  forgetCloneRecord();
                  // Replaces the hanging scenario with a full-song run that completes.
                  engine.setScenario (cloneRunner, CloneRun { false }.toScenario());
                  // The approved test's button starts the full song.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The message says the full-song run started.
                  EXPECT_EQ (access->statusLabel().getText(), say ("Voice Clone f\xc3\xbcr den kompletten Song gestartet.",
                                                                   "Full-song Voice Clone started."));
                  // Waits until the full-song job has ended.
                  ASSERT_TRUE (waitIdle());
                  // On failure, the bridge's status text is printed beside the state.
                  ASSERT_EQ (processor->voiceCloneBridge.getState(), VoiceCloneState::FullCompleted)
                      << processor->voiceCloneBridge.getStatusText();
                  // The command line of the full-song job.
                  const auto arguments = lastCloneCommandLine();
                  // The full song uses the same reference.
                  EXPECT_EQ (valueAfter (arguments, "--target-voice"), reference.getFullPathName());
                  // The full-song job gets the same language argument as the test.
                  EXPECT_EQ (valueAfter (arguments, "--ui-language"), languageArgument);
                  // The full song drops the preview and automatic flags. For the German walk it
                  // gets the -12 the test reported, as an explicit --semi-tone-shift.
                  EXPECT_FALSE (arguments.contains ("--preview-duration"));
                  // The automatic flag is absent even in the German walk, which uses the automatic
                  // register.
                  EXPECT_FALSE (arguments.contains ("--auto-octave-shift"));
                  // Checks the shift against the walk's fullSongShift.
                  EXPECT_EQ (valueAfter (arguments, "--semi-tone-shift"), juce::String (walk.fullSongShift));
              } },
            { "finished", [] {}, "NEUE STIMME ANHOEREN", "PREVIEW NEW VOICE", true,
              [&]
              {
                  // The finished full-song vocals, the file the drag button and the preview use.
                  const auto full = clone().fullVocals;
                  // The drag button is checked visible and enabled only here; the loop below
                  // checks it hidden in every other row.
                  EXPECT_TRUE (access->voiceCloneDragButton().isVisible());
                  // The drag button can be used as well as seen.
                  EXPECT_TRUE (access->voiceCloneDragButton().isEnabled());
                  // The drag button's fileProvider must return the finished full-song vocals.
                  EXPECT_EQ (access->voiceCloneDragButton().fileProvider(), full);
                  // Saves an image of the finished panel.
                  saveSnapshot (juce::String ("voice-clone-finished-") + languageArgument,
                                { &access->voiceCloneReferenceLabel(), &access->consentToggle(), &access->voiceCloneActionButton() });

                  // The finished panel's button previews the new voice.
                  ASSERT_TRUE (click (access->voiceCloneActionButton()));
                  // The message names the new voice with the instrumental.
                  EXPECT_EQ (access->statusLabel().getText(), say ("Neue Stimme + Instrumental werden vorgeh\xc3\xb6rt.",
                                                                   "Previewing the new voice with the instrumental."));
                  // The preview pairs the full-song vocals with the instrumental from the
                  // extraction's artifacts.
                  EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), full);
                  // The instrumental comes from the engine bridge's extraction artifacts.
                  EXPECT_EQ (processor->stemPreviewPlayer.getInstrumentalFile(), processor->engineBridge.getArtifacts().instrumentalFile);
                  // Playback must start.
                  EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());
              } },
        };

        // Each row in order moves the panel into its state, then checks texts in both languages,
        // the enabling, the drag button and the click.
        for (const auto& row : rows)
        {
            // Labels failures with the row's state.
            SCOPED_TRACE (row.state);
            // Moves the panel into the row's state.
            row.arrange();
            // Fatal asserts inside the lambdas only return from the lambda, so the loop checks for
            // them before going on.
            ASSERT_FALSE (HasFatalFailure());

            // Checks the other language's text first, then switches back, so the click runs in the
            // walk's language.
            setLanguage (! walk.english);
            // The text in the other language.
            EXPECT_EQ (actionText(), utf8 (walk.english ? row.german : row.english));
            // Returns to the walk's language before the click.
            setLanguage (walk.english);
            // The text in the walk's language.
            EXPECT_EQ (actionText(), utf8 (walk.english ? row.english : row.german));
            // The row's enabling.
            EXPECT_EQ (access->voiceCloneActionButton().isEnabled(), row.enabled);
            // Only the finished row shows the drag button.
            EXPECT_EQ (access->voiceCloneDragButton().isVisible(), std::string_view (row.state) == "finished");

            // Clicks and checks; the state it leaves is where the next row's arrange starts.
            row.clickAndCheck();
            // Stops the walk once a click check has failed fatally.
            ASSERT_FALSE (HasFatalFailure());
        }

        // Stops the finished row's preview before the next walk tears the fixture down.
        processor->stopPreview();
    }
}

// A missing clone runtime leaves the button on its normal state text and the click reports the
// start failure.
TEST_F (VoiceClonePanel, WithoutAUsableEngineTheStatusAsksForARepairAndTheButtonStillFollowsTheTable)
{
    // The stems are extracted before the runtime is removed.
    extractStems();
    // Reference and consent are given, so the button is enabled.
    chooseReferenceAndConsent();
    // Removes the runtime folder under the engine root; refreshAvailability then finds the bridge
    // unusable.
    ASSERT_TRUE (engine.getRoot().getChildFile (".seed-vc-venv").deleteRecursively());
    // Re-checks availability after the runtime folder is gone.
    processor->voiceCloneBridge.refreshAvailability();
    // The bridge is now unusable.
    ASSERT_FALSE (processor->voiceCloneBridge.isAvailable());

    // Recomputes the panel with the unusable bridge.
    access->updateVoiceCloneUi();
    // The status line asks for a runtime check or repair.
    EXPECT_EQ (access->voiceCloneStatusLabel().getText(), utf8 ("Clone-Laufzeit pr\xc3\xbc" "fen/reparieren"));
    // Availability does not change the button: it still offers the test and stays clickable.
    EXPECT_EQ (actionText(), "12s TEST STARTEN");
    // The click goes through and reports the failure.
    ASSERT_TRUE (click (access->voiceCloneActionButton()));
    // The message starts with the German failure prefix.
    EXPECT_TRUE (access->statusLabel().getText().startsWith ("12-Sekunden-Voice-Clone-Test konnte nicht starten: "))
        << access->statusLabel().getText();
    // A strictly longer text proves a reason was appended after the prefix.
    EXPECT_GT (access->statusLabel().getText().length(), juce::String ("12-Sekunden-Voice-Clone-Test konnte nicht starten: ").length());
}

// The info line beside the box: fixed registers by their shift, the automatic one by what the test reported.
TEST_F (VoiceClonePanel, TheRegisterInfoLineNamesTheShiftOfEveryRegister)
{
    // Register id with its expected German and English info lines.
    struct Row
    {
        // Box id of the register.
        int id;
        // Expected German info line.
        const char* german;
        // Expected English info line.
        const char* english;
    };

    // Ids 1 to 8: the automatic register, then fixed shifts from 0 to ±36 semitones. Fixed
    // positive shifts print without a plus sign.
    const Row rows[] = {
        { 1, "Auto analysiert beim 12s-Test und empfiehlt 0 bis \xc2\xb1" "3 Oktaven.",
          "Auto analyses the 12s test and recommends 0 to \xc2\xb1" "3 octaves." },
        { 2, "Originaltonlage (0 HT)", "Original register (0 st)" },
        { 3, "1 Oktave tiefer (-12 HT)", "1 octave lower (-12 st)" },
        { 4, "2 Oktaven tiefer (-24 HT)", "2 octaves lower (-24 st)" },
        { 5, "3 Oktaven tiefer (-36 HT)", "3 octaves lower (-36 st)" },
        { 6, "1 Oktave h\xc3\xb6her (12 HT)", "1 octave higher (12 st)" },
        { 7, "2 Oktaven h\xc3\xb6her (24 HT)", "2 octaves higher (24 st)" },
        { 8, "3 Oktaven h\xc3\xb6her (36 HT)", "3 octaves higher (36 st)" },
    };

    // Each register's info line in both languages.
    for (const auto& row : rows)
    {
        // Labels failures with the register id.
        SCOPED_TRACE (row.id);
        // Selects without notification, so the change handler's discard and message stay out of
        // this check.
        access->voiceRegisterBox().setSelectedId (row.id, juce::dontSendNotification);

        // Checks German, then English.
        for (bool english : { false, true })
        {
            // Switches the language.
            setLanguage (english);
            // Switching the language must keep the selection.
            EXPECT_EQ (access->voiceRegisterBox().getSelectedId(), row.id);
            // The info line is rewritten in the current language.
            EXPECT_EQ (access->voiceRegisterInfoLabel().getText(), utf8 (english ? row.english : row.german));
        }
    }

    // What a test reported, through the bridge: -1.5 octaves round away from zero to two octaves down.
    extractStems();
    // Reference and consent, so the test can run from the panel.
    chooseReferenceAndConsent();
    // The automatic register, selected without running the change handler.
    access->voiceRegisterBox().setSelectedId (1, juce::dontSendNotification);
    // The run reports -18 with gap -17.64. The line shows the gap as its magnitude to one decimal,
    // 17.6.
    runCloneJobFromPanel ({ true, -18, -17.64 });
    // The bridge now holds the shift the test reported.
    ASSERT_EQ (processor->voiceCloneBridge.getAppliedSemitoneShift(), -18);
    // German info line for the reported shift.
    setLanguage (false);
    // The German line for the reported shift.
    EXPECT_EQ (access->voiceRegisterInfoLabel().getText(), "AUTO: 2 Oktaven tiefer (-18 HT) | Abstand 17.6 HT");
    // English info line for the reported shift.
    setLanguage (true);
    // The English line for the reported shift.
    EXPECT_EQ (access->voiceRegisterInfoLabel().getText(), "AUTO: 2 octaves lower (-18 st) | gap 17.6 st");

    // The bridge never holds more than three octaves; the line is bounded on its own as well.
    struct AutoRow
    {
        // Shift passed straight to describeAutomaticRegister.
        int semitones;
        // Gap passed with it; its sign is not shown.
        double gap;
        // Expected English text.
        const char* english;
    };

    // 48 is capped at three octaves but printed as +48. 6 is half an octave, rounded away from
    // zero to one octave higher. -5 rounds to no octave, so it reads as the original register.
    // Gaps print as magnitudes to one decimal: 5.96 becomes 6.0 and -40.0 becomes 40.0.
    const AutoRow autoRows[] = {
        { 48, 12.34, "AUTO: 3 octaves higher (+48 st) | gap 12.3 st" },
        { -42, -40.0, "AUTO: 3 octaves lower (-42 st) | gap 40.0 st" },
        { 6, 5.96, "AUTO: 1 octave higher (+6 st) | gap 6.0 st" },
        { -5, 0.0, "AUTO: Original register (-5 st) | gap 0.0 st" },
        { 0, 0.44, "AUTO: Original register (0 st) | gap 0.4 st" },
    };

    // Calls the description directly, since these shifts cannot be reached through the bridge.
    for (const auto& row : autoRows)
        EXPECT_EQ (access->describeAutomaticRegister (row.semitones, row.gap), row.english) << row.semitones;
}

// A register change during idle wipes the test and the song; during a running job it is ignored.
TEST_F (VoiceClonePanel, ARegisterChangeDiscardsTheTestAndTheFinishedSongAndAsksForANewTest)
{
    // Stems first, so the song can be made.
    extractStems();
    // Builds an approved test and a finished full song.
    finishedSong();
    // The finished song exists before the register changes.
    ASSERT_TRUE (clone().fullVocals.existsAsFile());

    // A register id and the status message its selection must produce.
    struct Row
    {
        // Box id to select.
        int id;
        // Expected German message.
        const char* german;
        // Expected English message.
        const char* english;
    };

    // Fixed registers give the signed shift with a plus for positive values; the automatic one
    // announces analysis instead. The order ends on 1 and the next language starts on 6, so every
    // selection is a real change of the box.
    const Row rows[] = {
        { 6, "Stimmlage ge\xc3\xa4ndert: 1 Oktave h\xc3\xb6her (+12 Halbt\xc3\xb6ne). Neuer 12-Sekunden-Test erforderlich.",
          "Voice register changed: 1 octave higher (+12 semitones). A new 12-second test is required." },
        { 5, "Stimmlage ge\xc3\xa4ndert: 3 Oktaven tiefer (-36 Halbt\xc3\xb6ne). Neuer 12-Sekunden-Test erforderlich.",
          "Voice register changed: 3 octaves lower (-36 semitones). A new 12-second test is required." },
        { 2, "Stimmlage ge\xc3\xa4ndert: Originaltonlage (0 Halbt\xc3\xb6ne). Neuer 12-Sekunden-Test erforderlich.",
          "Voice register changed: Original register (0 semitones). A new 12-second test is required." },
        { 1, "Automatische Stimmlage gew\xc3\xa4hlt. Beim n\xc3\xa4" "chsten 12-Sekunden-Test werden Original- und Zielstimme analysiert.",
          "Automatic register selected. The next 12-second test will analyse the performance and target voice." },
    };

    // Runs all rows in German, then in English.
    for (bool english : { false, true })
    {
        // Switches the language for this pass.
        setLanguage (english);

        // Each selection must reset the panel again.
        for (const auto& row : rows)
        {
            // Labels failures with the register id.
            SCOPED_TRACE (row.id);
            // The flags are set again before each selection, so each row proves the reset anew.
            access->voiceCloneTestHeard() = true;
            // The approval is set again as well.
            access->voiceCloneTestApproved() = true;
            // Selects with the change handler running.
            selectRegister (row.id);
            // The change reports the new register in the current language.
            EXPECT_EQ (access->statusLabel().getText(), utf8 (english ? row.english : row.german));
            // The heard flag is cleared.
            EXPECT_FALSE (access->voiceCloneTestHeard());
            // The approval is cleared.
            EXPECT_FALSE (access->voiceCloneTestApproved());
            // Both the test and the full-song vocals are dropped.
            EXPECT_EQ (clone().systemTestVocals, juce::File());
            // The full-song vocals are dropped too.
            EXPECT_EQ (clone().fullVocals, juce::File());
            // The applied shift reads 999, the same value the bridge holds before any test
            // reported a shift.
            EXPECT_EQ (processor->voiceCloneBridge.getAppliedSemitoneShift(), 999);
            // Consent still stands, so the button offers a new test and stays enabled.
            EXPECT_EQ (actionText(), english ? "START 12s TEST" : "12s TEST STARTEN");
            // The button stays enabled for the new test.
            EXPECT_TRUE (access->voiceCloneActionButton().isEnabled());
            // The drag button disappears with the song.
            EXPECT_FALSE (access->voiceCloneDragButton().isVisible());
        }
    }

    // While a job runs the box changes nothing: its results will belong to the register it was started with.
    engine.setScenario (cloneRunner, hangingScenario);
    // The hanging scenario keeps this job running.
    ASSERT_TRUE (click (access->voiceCloneActionButton()));
    // The bridge must be busy before the box changes.
    ASSERT_TRUE (processor->voiceCloneBridge.isBusy());
    // Flags and a sentinel status are set, so any effect of the selection would show.
    access->voiceCloneTestHeard() = true;
    // The approval is set as well.
    access->voiceCloneTestApproved() = true;
    // A sentinel text: any message the change handler wrote would replace it.
    access->statusLabel().setText ("untouched", juce::dontSendNotification);
    // Register 7 differs from the selection made last, so the change handler does run.
    selectRegister (7);
    // The busy bridge stops the handler: no message.
    EXPECT_EQ (access->statusLabel().getText(), "untouched");
    // The heard flag is kept.
    EXPECT_TRUE (access->voiceCloneTestHeard());
    // The approval is kept.
    EXPECT_TRUE (access->voiceCloneTestApproved());
    // The running job is not touched.
    EXPECT_TRUE (processor->voiceCloneBridge.isBusy());
}

// An approved automatic-register test that reported no shift must not lead to a full song.
TEST_F (VoiceClonePanel, TheAutomaticRegisterStartsNoFullSongBeforeATestReportedItsShift)
{
    // Stems first.
    extractStems();
    // A test run with no reported shift (std::nullopt), then heard and approved.
    approvedTest ({ true, std::nullopt });
    // No shift was reported, so the bridge still reads 999.
    ASSERT_EQ (processor->voiceCloneBridge.getAppliedSemitoneShift(), 999);
    // The button still offers the full song.
    ASSERT_EQ (actionText(), "VOLLSONG STARTEN");

    // Clears the record, so the check below sees any job these clicks might start.
    forgetCloneRecord();

    // The refusal in both languages.
    for (bool english : { false, true })
    {
        // Switches the language.
        setLanguage (english);
        // The button is enabled; the refusal comes from the handler.
        ASSERT_TRUE (click (access->voiceCloneActionButton()));
        // The refusal says the test has not yet set the automatic register.
        EXPECT_EQ (access->statusLabel().getText(),
                   english ? "The automatic voice register has not yet been resolved by the 12-second test."
                           : "Die automatische Stimmlage wurde noch nicht durch den 12-Sekunden-Test festgelegt.");
        // The refusal starts no job.
        EXPECT_FALSE (processor->voiceCloneBridge.isBusy());
    }

    // Lets queued messages run, so a job started asynchronously would have time to leave a record.
    pumpMessages (200);
    // No record means no clone job started.
    EXPECT_FALSE (engine.readRecord (cloneRunner).isObject());
    // No full-song vocals exist.
    EXPECT_FALSE (clone().fullVocals.existsAsFile());
}

// Withdrawing consent keeps the test file but clears heard and approved; consenting again needs a
// new listen.
TEST_F (VoiceClonePanel, WithdrawnConsentKeepsTheTestButItMustBeHeardAndApprovedAgain)
{
    // Stems first.
    extractStems();
    // An approved test with a -12 shift.
    approvedTest ({ true, -12, 12.0 });
    // The test file that must survive the withdrawal.
    const auto test = clone().systemTestVocals;

    // Sets the toggle silently, then calls onClick, so the consent handler runs once, as on a user
    // click.
    access->consentToggle().setToggleState (false, juce::dontSendNotification);
    // Runs the consent handler with the toggle off.
    access->consentToggle().onClick();
    // Consent is gone.
    EXPECT_FALSE (access->consentGiven());
    // The heard flag is cleared.
    EXPECT_FALSE (access->voiceCloneTestHeard());
    // The approval is cleared.
    EXPECT_FALSE (access->voiceCloneTestApproved());
    // The test file is kept.
    EXPECT_EQ (clone().systemTestVocals, test);
    // The button falls back to the test text.
    EXPECT_EQ (actionText(), "12s TEST STARTEN");
    // Without consent the button is disabled.
    EXPECT_FALSE (access->voiceCloneActionButton().isEnabled());

    access->consentToggle().setToggleState (true, juce::dontSendNotification);
    // Consent is given again.
    access->consentToggle().onClick();
    // Consent is back.
    EXPECT_TRUE (access->consentGiven());
    // The same test file is still there.
    EXPECT_EQ (clone().systemTestVocals, test);
    // The kept test is offered for playing, not for approval, because the heard flag was cleared.
    EXPECT_EQ (actionText(), utf8 ("12s TEST ANH\xc3\x96REN"));
    // The button is enabled again.
    EXPECT_TRUE (access->voiceCloneActionButton().isEnabled());

    // Without consent the handler itself refuses too, whatever the button shows.
    access->consentToggle().setToggleState (false, juce::dontSendNotification);
    // Consent is withdrawn again.
    access->consentToggle().onClick();
    // English, for the refusal message.
    setLanguage (true);
    // Calls the handler directly, past the disabled button.
    access->handleVoiceCloneAction();
    // The refusal asks for rights or consent.
    EXPECT_EQ (access->statusLabel().getText(), "Confirm that you have rights/consent to use the voice reference first.");
    // Nothing plays.
    EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
}

// Only an existing file with a supported extension replaces the reference; anything else changes
// nothing, not even the status.
TEST_F (VoiceClonePanel, OnlyASupportedExistingReferenceReplacesTheOldOneAndClearsEverythingMadeWithIt)
{
    // Stems first.
    extractStems();
    // An approved test with the rig's reference.
    approvedTest ({ true, -12, 12.0 });
    // The test file that must survive the rejected picks.
    const auto test = clone().systemTestVocals;

    // A text file with an unsupported extension.
    const auto notes = temp.file ("notes.txt");
    // Gives the text file content, so it exists.
    notes.replaceWithText ("not a voice");
    // A folder, not a file.
    const auto folderNamedLikeAudio = temp.file ("voice.wav.d");
    // Creates the folder.
    folderNamedLikeAudio.createDirectory();

    // Cancelled dialog, unsupported file, missing file, a folder: nothing changes.
    for (const auto& chosen : { juce::File(), notes, temp.file ("missing.wav"), temp.file ("voice.wav.d") })
    {
        // Labels failures with the chosen path.
        SCOPED_TRACE (chosen.getFullPathName());
        // A sentinel that must survive each rejected pick.
        access->statusLabel().setText ("untouched", juce::dontSendNotification);
        // Hands the choice over as if the dialog had returned it.
        access->handleVoiceCloneTargetChosen (chosen);
        // The reference stays the rig's one.
        EXPECT_EQ (access->voiceCloneReference(), reference);
        // Consent stands.
        EXPECT_TRUE (access->consentGiven());
        // The toggle is still on.
        EXPECT_TRUE (access->consentToggle().getToggleState());
        // The heard flag is kept.
        EXPECT_TRUE (access->voiceCloneTestHeard());
        // The approval is kept.
        EXPECT_TRUE (access->voiceCloneTestApproved());
        // The test file is kept.
        EXPECT_EQ (clone().systemTestVocals, test);
        // A rejected pick writes no message.
        EXPECT_EQ (access->statusLabel().getText(), "untouched");
    }

    // An upper-case .FLAC extension is accepted, so the check ignores case.
    const auto other = temp.file ("Other Voice.FLAC");
    // Its content is plain text.
    other.replaceWithText ("the extension decides here; the engine checks the audio");
    // English, for the messages below.
    setLanguage (true);
    // Hands over the new file.
    access->handleVoiceCloneTargetChosen (other);
    // The new file becomes the reference.
    EXPECT_EQ (access->voiceCloneReference(), other);
    // A new reference clears consent.
    EXPECT_FALSE (access->consentGiven());
    // The toggle is switched off too.
    EXPECT_FALSE (access->consentToggle().getToggleState());
    // The heard flag is cleared.
    EXPECT_FALSE (access->voiceCloneTestHeard());
    // The approval is cleared.
    EXPECT_FALSE (access->voiceCloneTestApproved());
    // The old test is dropped.
    EXPECT_EQ (clone().systemTestVocals, juce::File());
    // The applied shift goes back to 999.
    EXPECT_EQ (processor->voiceCloneBridge.getAppliedSemitoneShift(), 999);
    // The message asks for consent and a new test.
    EXPECT_EQ (access->statusLabel().getText(), "Voice reference loaded. Confirm rights/consent and start the 12-second test.");
    // The reference line shows the file name with its case kept.
    EXPECT_EQ (access->voiceCloneReferenceLabel().getText(), "REFERENCE: Other Voice.FLAC");
    // The button offers a new test.
    EXPECT_EQ (actionText(), "START 12s TEST");
    // The button stays disabled until consent is given again.
    EXPECT_FALSE (access->voiceCloneActionButton().isEnabled());
}

// The dialog stays open while the window works on, so a job can start before the user picks a file. That job's
// results belong to the reference it started with: the pick must change nothing while it runs.
TEST_F (VoiceClonePanel, AReferencePickedWhileAJobRunsChangesNothing)
{
    // Stems first.
    extractStems();
    // Reference and consent.
    chooseReferenceAndConsent();
    // The hanging scenario keeps the job running.
    engine.setScenario (cloneRunner, hangingScenario);
    // The click starts the test.
    ASSERT_TRUE (click (access->voiceCloneActionButton()));
    // The job is running.
    ASSERT_TRUE (processor->voiceCloneBridge.isBusy());

    // A different file with the reference's content, so only the running job can cause the
    // refusal.
    const auto other = temp.file ("other voice.wav");
    // The copy must succeed.
    ASSERT_TRUE (reference.copyFileTo (other));

    // The refusal in both languages.
    for (bool english : { false, true })
    {
        // Switches the language.
        setLanguage (english);
        // Hands the copy over as if the dialog returned it.
        access->handleVoiceCloneTargetChosen (other);
        // The busy message in the current language.
        EXPECT_EQ (access->statusLabel().getText(), utf8 (english ? busyEnglish : busyGerman));
        // The reference does not change.
        EXPECT_EQ (access->voiceCloneReference(), reference);
        // Consent stands.
        EXPECT_TRUE (access->consentGiven());
        // The toggle is still on.
        EXPECT_TRUE (access->consentToggle().getToggleState());
        // The job keeps running.
        EXPECT_TRUE (processor->voiceCloneBridge.isBusy());
    }
}

// Opening the dialog without vocals or during a job only writes a message.
TEST_F (VoiceClonePanel, TheReferenceDialogOpensOnlyWithVocalsAndNoRunningJob)
{
    // A refusal case and the message the dialog request must write.
    struct Row
    {
        // Case name for the trace.
        const char* name;
        // Moves the window into the case's state.
        std::function<void()> arrange;
        // Expected German message.
        const char* german;
        // Expected English message.
        const char* english;
    };

    // The first case needs no arrange; the second builds on the first, since the fixture is not
    // reset between rows.
    const Row rows[] = {
        { "no vocals yet", [] {},
          "Zuerst einen Song analysieren. Voice Clone verwendet die extrahierten Vocals als Performance.",
          "Analyse a song first. Voice Clone uses the extracted vocals as the performance source." },
        { "a job running",
          [&]
          {
              // Stems first.
              extractStems();
              // Reference and consent.
              chooseReferenceAndConsent();
              // The hanging scenario keeps the job running.
              engine.setScenario (cloneRunner, hangingScenario);
              // The click starts the job that blocks the dialog.
              ASSERT_TRUE (click (access->voiceCloneActionButton()));
          },
          busyGerman, busyEnglish },
    };

    // Each refusal in both languages.
    for (const auto& row : rows)
    {
        // Labels failures with the case.
        SCOPED_TRACE (row.name);
        // Moves the window into the case's state.
        row.arrange();

        // Checks German, then English.
        for (bool english : { false, true })
        {
            // Switches the language.
            setLanguage (english);
            // Asks for the file dialog as the reference button would.
            access->chooseVoiceCloneTarget();
            // The refusal message in the current language.
            EXPECT_EQ (access->statusLabel().getText(), utf8 (english ? row.english : row.german));
            // No chooser is created, so no dialog opens.
            EXPECT_EQ (access->referenceChooser(), nullptr);
        }
    }
}

/*  The action button's failures, each reached the way it happens to a user, in both languages: the message
    names what failed and ends with the reason the processor or the preview gave; no job starts and nothing
    plays. The handler is called as the button calls it: a file that went away after the last refresh leaves
    the button enabled for one more click.
*/
TEST_F (VoiceClonePanel, EachFailureOfTheActionButtonIsReportedWithItsReason)
{
    // Filled by the processor calls in the reason lambdas.
    juce::String error;
    // Overwrites an audio file with text, so loading it for preview fails. Its assert returns only
    // from the lambda.
    const auto spoil = [] (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("no audio here")); };

    // A failure case, its arrange, the reason suffix, and the German and English prefixes.
    struct Row
    {
        // Case name for the trace.
        const char* name;
        // Brings the panel into the failing state.
        std::function<void()> arrange;
        // Reason text the message must end with.
        std::function<juce::String()> reason; // what the message ends with
        // German message prefix.
        const char* german;
        // English message prefix.
        const char* english;
    };

    // Four failures: deleted vocals, an unreadable full song, an unreadable test, and a running
    // MIDI job.
    const Row rows[] = {
        { "the extracted vocals went away",
          [&]
          {
              // Stems first.
              extractStems();
              // Reference and consent, so the button is enabled.
              chooseReferenceAndConsent();
              // Deletes the extracted vocals.
              ASSERT_TRUE (processor->engineBridge.getArtifacts().vocalsFile.deleteFile());
          },
          [] { return juce::String(); }, "Zuerst den Song analysieren.", "Analyse the song first." },
        { "a finished voice the preview cannot read",
          [&]
          {
              // Stems first.
              extractStems();
              // A finished song.
              finishedSong();
              // The finished song can no longer be read.
              spoil (clone().fullVocals);
          },
          [&]
          {
              // Asks the processor again, so the expected suffix is the error text it reports, not
              // a fixed string.
              EXPECT_FALSE (processor->loadVoiceCloneFullPreview (error));
              // The processor's own error text.
              return error;
          },
          "Neue Stimme konnte nicht vorgeh\xc3\xb6rt werden: ", "New voice preview failed: " },
        { "a test the preview cannot read",
          [&]
          {
              // Stems first.
              extractStems();
              // Reference and consent.
              chooseReferenceAndConsent();
              // A finished test with a zero shift.
              runCloneJobFromPanel ({ true, 0, 0.0 });
              // The test can no longer be read.
              spoil (clone().systemTestVocals);
          },
          [&]
          {
              // The test preview's own error text becomes the expected suffix.
              EXPECT_FALSE (processor->loadVoiceCloneTestPreview (error));
              // Returns that error text.
              return error;
          },
          "Voice-Clone-Test konnte nicht abgespielt werden: ", "Voice Clone test preview failed: " },
        { "a MIDI job running",
          [&]
          {
              // Stems first.
              extractStems();
              // An approved test, so the button offers the full song.
              approvedTest ({ true, 0, 0.0 });
              // A hanging separate stage keeps MIDI extraction busy.
              midiEngine.installStage ("separate.py", hangingScenario);
              // Extraction must start; the processor's error is printed if it does not.
              ASSERT_TRUE (processor->startMidiExtraction (error)) << error;
          },
          [] { return juce::String ("Finish or cancel MIDI Extraction before starting Voice Clone."); },
          "Vollsong-Voice-Clone konnte nicht starten: ", "Full-song Voice Clone could not start: " },
    };

    // Each case on a fresh fixture, in both languages.
    for (const auto& row : rows)
    {
        // Labels failures with the case.
        SCOPED_TRACE (row.name);
        // A fresh fixture for each case.
        TearDown();
        // Rebuilds it.
        SetUp();
        // Audio bound to the new processor for this case.
        AudioThread audio (*processor);
        // Brings the panel into the failing state.
        row.arrange();
        // Stops the case if its setup failed.
        ASSERT_FALSE (HasFatalFailure());
        // Clears the record, so the final check sees only what these clicks started.
        forgetCloneRecord();

        // The failure in both languages.
        for (bool english : { false, true })
        {
            // Switches the language.
            setLanguage (english);
            // A sentinel, so the message below must have been written by this call.
            access->statusLabel().setText ("untouched", juce::dontSendNotification);
            // Calls the handler as the button does.
            access->handleVoiceCloneAction();
            // The message is the prefix followed by the reason.
            EXPECT_EQ (access->statusLabel().getText(), utf8 (english ? row.english : row.german) + row.reason());
            // No job starts.
            EXPECT_FALSE (processor->voiceCloneBridge.isBusy());
            // Nothing plays.
            EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
        }

        // Lets a job started asynchronously leave its record before the check.
        pumpMessages (200);
        // No record means no clone job started.
        EXPECT_FALSE (engine.readRecord (cloneRunner).isObject()) << "no clone job started";
    }
}

// Clicking the finished voice's button shows its folder in the file manager, started without a shell.
TEST_F (VoiceClonePanel, TheFinishedVoiceButtonRevealsItsFolder)
{
    // A temporary bin folder for the script.
    const auto bin = temp.file ("bin");
    // The file the script writes.
    const auto opened = temp.file ("opened.txt");
    // The script's path inside the bin folder.
    const auto opener = bin.getChildFile ("xdg-open");
    // Creates the folder.
    bin.createDirectory();
    // The script writes its first argument into opened.txt, so the test sees what was asked to be
    // shown.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.getFullPathName() + "'\n", false, false, "\n");
    // The script must be executable.
    ASSERT_TRUE (opener.setExecutePermission (true));
    // Puts the script first on PATH; the scoped variable restores PATH afterwards.
    ScopedEnvironmentVariable path ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}));

    // Nothing to show yet.
    access->voiceCloneDragButton().onClick();
    // Gives an opener that might have started time to write before the check.
    pumpMessages (300);
    // No file was written.
    EXPECT_FALSE (opened.exists());

    // Stems first.
    extractStems();
    // A finished song.
    finishedSong();
    // The finished vocals' path.
    const auto full = clone().fullVocals;
    // The file exists.
    ASSERT_TRUE (full.existsAsFile());
    // Clicks the drag button.
    access->voiceCloneDragButton().onClick();
    // The redirect creates the file before writing to it, so the wait also requires it to be
    // non-empty.
    ASSERT_TRUE (waitUntil ([&] { return opened.existsAsFile() && opened.getSize() > 0; }));
    // The opener gets the folder that holds the file, not the file itself.
    EXPECT_EQ (opened.loadFileAsString(), full.getParentDirectory().getFullPathName());
}

// The timer's rule: the test counts as heard from 6.0 s of its own preview on.
TEST_F (VoiceClonePanel, TheTestCountsAsHeardFromSixSecondsOfItsOwnPreview)
{
    // Stems first.
    extractStems();
    // Reference and consent.
    chooseReferenceAndConsent();
    // A finished test with a zero shift.
    runCloneJobFromPanel ({ true, 0, 0.0 });
    // Audio running for the preview.
    AudioThread audio (*processor);

    // The extraction's own stems in the preview never count.
    juce::String error;
    // Loads the extraction stems into the preview.
    ASSERT_TRUE (processor->loadPreviewFromExtractionResults (error)) << error;
    // Well past six seconds, yet another file is loaded.
    processor->setPreviewPositionSeconds (6.5);
    // The timer applies the rule.
    access->timerCallback();
    // Not heard: the extraction stems do not count.
    EXPECT_FALSE (access->voiceCloneTestHeard());

    // Loads and plays the test.
    ASSERT_TRUE (click (access->voiceCloneActionButton()));
    // The test vocals are now in the preview.
    ASSERT_EQ (processor->stemPreviewPlayer.getVocalsFile(), clone().systemTestVocals);
    // Pauses, so the positions set next stay where they are put.
    processor->stemPreviewPlayer.pause();
    // Just below the threshold.
    processor->setPreviewPositionSeconds (5.9);
    // The timer checks.
    access->timerCallback();
    // Not yet heard.
    EXPECT_FALSE (access->voiceCloneTestHeard());
    // Exactly 6.0 s counts, so the bound is inclusive.
    processor->setPreviewPositionSeconds (6.0);
    // The timer checks again.
    access->timerCallback();
    // Now heard.
    EXPECT_TRUE (access->voiceCloneTestHeard());
    // The button moves to explicit approval.
    EXPECT_EQ (actionText(), utf8 ("TEST AUSDR\xc3\x9c" "CKLICH BEST\xc3\x84TIGEN"));
}

} // namespace
