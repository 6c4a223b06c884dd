/*
 * Drives the editor's voice-clone panel: picking a reference file through an asynchronous chooser,
 * the consent toggle, the register combo box, and a single action button whose meaning changes
 * with state. handleVoiceCloneAction and updateVoiceCloneUi test the same conditions in the same
 * order (busy, stems, reference, consent, finished song, test present, heard, approved), so the
 * button text names what the next click does. The editor's reference, consent, heard and approved
 * fields work together with the bridge's artifacts. Choosing a new reference or register clears
 * both the artifacts and the flags, and withdrawing consent clears the flags. Every message goes
 * to uiText as a German and an English text.
 */
#include "editor/PluginEditor.h"
#include "platform/DesktopLauncher.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

// The voice-clone panel: reference, consent, register, and the one action button that walks the user from the
// 12-second test through listening and approval to the full song.

namespace
{
// What the bridge reports while no test has told it the register it applied.
constexpr int noAppliedShift = 999;

// Only positive values get a sign added, since negatives already carry their minus: 12 gives
// "+12", 0 gives "0" and -24 gives "-24".
juce::String signedNumber (int value)
{
    return (value > 0 ? "+" : "") + juce::String (value);
}
} // namespace

// Item ID 1 of the register box is the automatic mode; getSelectedVoiceCloneOctaves treats it like
// any unlisted ID and returns 0.
bool HalcyraAudioProcessorEditor::isVoiceCloneAutoOctave() const { return voiceRegisterBox.getSelectedId() == 1; }

int HalcyraAudioProcessorEditor::getSelectedVoiceCloneOctaves() const
{
    // IDs 3 to 5 are one to three octaves down and 6 to 8 one to three up. ID 1, ID 2 and the 0
    // that JUCE returns when nothing is selected all fall to the default and give no shift.
    switch (voiceRegisterBox.getSelectedId())
    {
        case 3: return -1;
        case 4: return -2;
        case 5: return -3;
        case 6: return 1;
        case 7: return 2;
        case 8: return 3;
        default: return 0;
    }
}

// Builds the phrase from count and direction, using the plural unit from two octaves on: -2 gives
// "2 octaves lower" and 1 gives "1 octave higher". The unit texts carry their own surrounding
// spaces.
juce::String HalcyraAudioProcessorEditor::describeVoiceCloneOctaves (int octaves) const
{
    if (octaves == 0)
        return uiText ("Originaltonlage", "Original register");

    const auto direction = octaves < 0 ? uiText ("tiefer", "lower") : uiText ("h\xc3\xb6her", "higher");
    const auto magnitude = std::abs (octaves);
    const auto unit = magnitude == 1 ? uiText (" Oktave ", " octave ") : uiText (" Oktaven ", " octaves ");
    return juce::String (magnitude) + unit + direction;
}

// Does not check whether a job is running; handleVoiceRegisterChanged returns before calling it in
// that case.
void HalcyraAudioProcessorEditor::resetVoiceCloneTestForRegisterChange()
{
    // The test and a finished song were sung in the old register; neither may be approved or dragged out now.
    processorRef.stopPreview();
    processorRef.voiceCloneBridge.clearArtifacts();
    voiceCloneTestHeard = false;
    voiceCloneTestApproved = false;

    // In automatic mode the shift is only known once a test has analysed both voices, so the
    // message names no semitone count.
    if (isVoiceCloneAutoOctave())
    {
        setStatus (uiText ("Automatische Stimmlage gew\xc3\xa4hlt. Beim n\xc3\xa4" "chsten 12-Sekunden-Test werden Original- und "
                           "Zielstimme analysiert.",
                           "Automatic register selected. The next 12-second test will analyse the performance and target voice."));
        return;
    }

    const auto octaves = getSelectedVoiceCloneOctaves();
    // The manual message gives octaves times twelve with a sign, so the two-octaves-down selection
    // reads "(-24 semitones)".
    setStatus (uiText ("Stimmlage ge\xc3\xa4ndert: ", "Voice register changed: ") + describeVoiceCloneOctaves (octaves) + " ("
               + signedNumber (octaves * 12)
               + uiText (" Halbt\xc3\xb6ne). Neuer 12-Sekunden-Test erforderlich.", " semitones). A new 12-second test is required."));
}

juce::String HalcyraAudioProcessorEditor::describeAutomaticRegister (int appliedSemitones, double registerGapSemitones) const
{
    // Halves go away from zero (-18 semitones is two octaves down); the engine never goes beyond three octaves.
    const auto octaves = (int) juce::jlimit (-3L, 3L, std::lround ((double) appliedSemitones / 12.0));
    // Combines the rounded octave count with the exact applied shift and the absolute register gap
    // at one decimal place. For example, applied -30 is -2.5 octaves, which rounds to -3, and a
    // gap of -13.46 shows as 13.5, giving "AUTO: 3 octaves lower (-30 st) | gap 13.5 st".
    return "AUTO: " + describeVoiceCloneOctaves (octaves) + " (" + signedNumber (appliedSemitones)
           + uiText (" HT) | Abstand ", " st) | gap ") + juce::String (std::abs (registerGapSemitones), 1)
           + uiText (" HT", " st");
}

// Fills the info label under the register box. In automatic mode the bridge reports noAppliedShift
// until a test has run, which yields a hint text; after that the resolved shift is described.
// Manual mode formats semitones with juce::String rather than signedNumber, so one octave up reads
// "1 octave higher (12 st)" with no plus.
void HalcyraAudioProcessorEditor::updateVoiceCloneOctaveInfo()
{
    const auto& bridge = processorRef.voiceCloneBridge;
    juce::String text;

    if (isVoiceCloneAutoOctave())
    {
        const auto applied = bridge.getAppliedSemitoneShift();
        text = applied == noAppliedShift
                   ? uiText ("Auto analysiert beim 12s-Test und empfiehlt 0 bis \xc2\xb1" "3 Oktaven.",
                             "Auto analyses the 12s test and recommends 0 to \xc2\xb1" "3 octaves.")
                   : describeAutomaticRegister (applied, bridge.getRegisterDeltaSemitones());
    }
    else
    {
        const auto octaves = getSelectedVoiceCloneOctaves();
        text = describeVoiceCloneOctaves (octaves) + " (" + juce::String (octaves * 12) + uiText (" HT)", " st)");
    }

    voiceRegisterInfoLabel.setText (text, juce::dontSendNotification);
}

// Opens the reference picker only when no job runs and an extracted vocals stem exists; the result
// arrives later in handleVoiceCloneTargetChosen.
void HalcyraAudioProcessorEditor::chooseVoiceCloneTarget()
{
    if (processorRef.voiceCloneBridge.isBusy())
    {
        setStatus (uiText ("Voice Clone l\xc3\xa4uft bereits. Vorgang zuerst beenden oder abbrechen.",
                           "Voice Clone is already running. Finish or cancel it first."));
        return;
    }

    if (! getVocalsStemFile().existsAsFile())
    {
        setStatus (uiText ("Zuerst einen Song analysieren. Voice Clone verwendet die extrahierten Vocals als Performance.",
                           "Analyse a song first. Voice Clone uses the extracted vocals as the performance source."));
        return;
    }

    // The chooser is kept in a member because an asynchronous JUCE FileChooser must stay alive
    // until its callback has run; a new launch replaces the previous object. No start folder is
    // given, the native dialog is requested and no parent component is passed.
    referenceChooser = std::make_unique<juce::FileChooser> (uiText ("Referenz-Stimme ausw\xc3\xa4hlen", "Select reference voice"),
                                                            juce::File(), "*.wav;*.wave;*.mp3;*.flac;*.aif;*.aiff", true,
                                                            false, nullptr);

    // The window may be closed while the dialog is open.
    referenceChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [safeThis = juce::Component::SafePointer<HalcyraAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
                                   {
                                       // getResult is an empty File when the dialog is cancelled,
                                       // and handleVoiceCloneTargetChosen drops it through its
                                       // existsAsFile check.
                                       if (auto* editor = safeThis.getComponent())
                                           editor->handleVoiceCloneTargetChosen (chooser.getResult());
                                   });
}

void HalcyraAudioProcessorEditor::handleVoiceCloneTargetChosen (const juce::File& chosen)
{
    // Rejects a cancelled dialog and any file isSupportedAudioFile refuses, leaving the previous
    // reference and its results untouched.
    if (! chosen.existsAsFile() || ! isSupportedAudioFile (chosen))
        return;

    // The window stays usable while the dialog is open, so a job may have started meanwhile. Its results belong
    // to the reference it was started with; the bridge would keep them, and they would then be shown, approved
    // and rendered on as if they were made from the new one.
    if (processorRef.voiceCloneBridge.isBusy())
    {
        setStatus (uiText ("Voice Clone l\xc3\xa4uft bereits. Vorgang zuerst beenden oder abbrechen.",
                           "Voice Clone is already running. Finish or cancel it first."));
        return;
    }

    // Preview playback stops before the artifacts are cleared, so nothing from the old reference
    // keeps playing once its files are dropped.
    processorRef.stopPreview();
    processorRef.voiceCloneBridge.clearArtifacts();
    voiceCloneReference = chosen;
    // Consent was given for the previous reference, so both the flag and the toggle are cleared;
    // dontSendNotification keeps listeners from treating this as a user click.
    consentGiven = false;
    consentToggle.setToggleState (false, juce::dontSendNotification);
    voiceCloneTestHeard = false;
    voiceCloneTestApproved = false;
    setStatus (uiText ("Stimmvorlage geladen. Bitte Rechte/Einwilligung best\xc3\xa4tigen und den 12-Sekunden-Test starten.",
                       "Voice reference loaded. Confirm rights/consent and start the 12-second test."));
    // Refreshes the panel and stage display, so the action button stays disabled until consent is
    // ticked again.
    updateVoiceCloneUi();
    updateStageState();
}

// Performs whatever the action button currently offers, checking in order: cancel a running job,
// require the vocals stem, open the chooser when no reference exists, require consent, preview a
// finished song, play an unheard test, approve a heard test, start the full song, and otherwise
// start a new test. Each branch returns, so one click does exactly one of these.
void HalcyraAudioProcessorEditor::handleVoiceCloneAction()
{
    auto& bridge = processorRef.voiceCloneBridge;
    // The artifacts are copied once, and every later check reads this snapshot rather than asking
    // the bridge again.
    const auto clone = bridge.getArtifacts();
    juce::String error;

    if (bridge.isBusy())
    {
        // Cancellation is only requested here; the button keeps its cancel state until the bridge
        // stops being busy.
        processorRef.cancelVoiceClone();
        setStatus (uiText ("Voice Clone wird abgebrochen...", "Cancelling Voice Clone..."));
        updateVoiceCloneUi();
        return;
    }

    if (! getVocalsStemFile().existsAsFile())
    {
        setStatus (uiText ("Zuerst den Song analysieren.", "Analyse the song first."));
        return;
    }

    if (! voiceCloneReference.existsAsFile())
    {
        chooseVoiceCloneTarget();
        return;
    }

    if (! consentGiven)
    {
        setStatus (uiText ("Bitte zuerst best\xc3\xa4tigen, dass Rechte/Einwilligung f\xc3\xbcr die Referenz-Stimme vorliegen.",
                           "Confirm that you have rights/consent to use the voice reference first."));
        return;
    }

    // A finished song takes precedence over the test states, so the button only previews it until
    // the artifacts are cleared.
    if (clone.fullVocals.existsAsFile())
    {
        // A fresh load stands stopped at its start, so the toggle starts it.
        if (processorRef.loadVoiceCloneFullPreview (error) && processorRef.togglePreview (error))
            setStatus (uiText ("Neue Stimme + Instrumental werden vorgeh\xc3\xb6rt.", "Previewing the new voice with the instrumental."));
        else
            setStatus (uiText ("Neue Stimme konnte nicht vorgeh\xc3\xb6rt werden: ", "New voice preview failed: ") + error);

        updatePreviewUi();
        return;
    }

    const bool testReady = clone.systemTestVocals.existsAsFile();

    if (testReady && ! voiceCloneTestHeard)
    {
        // Both load and toggle must succeed; when load fails the toggle is not called, and the
        // status shows the error text load wrote.
        if (processorRef.loadVoiceCloneTestPreview (error) && processorRef.togglePreview (error))
            setStatus (uiText ("12-Sekunden-Test wird abgespielt. Bitte mindestens 6 Sekunden anh\xc3\xb6ren und anschlie\xc3\x9f"
                               "end ausdr\xc3\xbc" "cklich best\xc3\xa4tigen.",
                               "Playing the 12-second test. Listen for at least 6 seconds, then explicitly approve it."));
        else
            setStatus (uiText ("Voice-Clone-Test konnte nicht abgespielt werden: ", "Voice Clone test preview failed: ") + error);

        updatePreviewUi();
        return;
    }

    // Approving stops the test playback and only sets the flag; nothing is rendered until the next
    // click reaches the full-song branch.
    if (testReady && ! voiceCloneTestApproved)
    {
        processorRef.stopPreview();
        voiceCloneTestApproved = true;
        setStatus (uiText ("12-Sekunden-Test ausdr\xc3\xbc" "cklich best\xc3\xa4tigt. Der Vollsong kann jetzt gestartet werden.",
                           "12-second test explicitly approved. The full-song render can now be started."));
        updateVoiceCloneUi();
        return;
    }

    if (testReady)
    {
        processorRef.stopPreview();
        // The manual shift is the selected octaves times twelve, so ID 4 gives -24; in automatic
        // mode it is replaced by the shift the test applied.
        int shift = getSelectedVoiceCloneOctaves() * 12;

        if (isVoiceCloneAutoOctave())
        {
            shift = bridge.getAppliedSemitoneShift();

            // Automatic mode refuses to start the song while the bridge still reports the
            // sentinel, and the approval stays in place.
            if (shift == noAppliedShift)
            {
                setStatus (uiText ("Die automatische Stimmlage wurde noch nicht durch den 12-Sekunden-Test festgelegt.",
                                   "The automatic voice register has not yet been resolved by the 12-second test."));
                return;
            }
        }

        // On failure, the error text written by startVoiceCloneFullSong is appended to the status.
        if (processorRef.startVoiceCloneFullSong (voiceCloneReference, useEnglish, shift, error))
            setStatus (uiText ("Voice Clone f\xc3\xbcr den kompletten Song gestartet.", "Full-song Voice Clone started."));
        else
            setStatus (uiText ("Vollsong-Voice-Clone konnte nicht starten: ", "Full-song Voice Clone could not start: ") + error);

        updateVoiceCloneUi();
        updateStageState();
        return;
    }

    // Reached when no test result exists. Earlier flags are cleared, so the new test must be heard
    // and approved afresh.
    processorRef.stopPreview();
    voiceCloneTestHeard = false;
    voiceCloneTestApproved = false;

    // In automatic mode getSelectedVoiceCloneOctaves returns 0, so the fixed shift passed
    // alongside the auto flag is 0.
    if (processorRef.startVoiceCloneSystemTest (voiceCloneReference, useEnglish, isVoiceCloneAutoOctave(),
                                                getSelectedVoiceCloneOctaves() * 12, error))
        setStatus (uiText ("12-Sekunden-Systemtest f\xc3\xbcr die Stimmvorlage gestartet.", "12-second voice-reference system test started."));
    else
        setStatus (uiText ("12-Sekunden-Voice-Clone-Test konnte nicht starten: ", "12-second Voice Clone test could not start: ") + error);

    updateVoiceCloneUi();
    updateStageState();
}

// Rebuilds labels, enabled states and the action button from the editor flags and the bridge; the
// handlers in this file call it after each change they make.
void HalcyraAudioProcessorEditor::updateVoiceCloneUi()
{
    const auto& bridge = processorRef.voiceCloneBridge;
    // The panel needs both stems before enabling anything, whereas handleVoiceCloneAction checks
    // only the vocals stem.
    const bool stemsReady = getVocalsStemFile().existsAsFile() && getInstrumentalStemFile().existsAsFile();
    const bool busy = bridge.isBusy();
    const bool reference = voiceCloneReference.existsAsFile();
    const auto clone = bridge.getArtifacts();
    const bool test = clone.systemTestVocals.existsAsFile();
    const bool full = clone.fullVocals.existsAsFile();

    voiceCloneReferenceLabel.setText (reference ? uiText ("REFERENZ: ", "REFERENCE: ") + voiceCloneReference.getFileName()
                                                : uiText ("Noch keine Referenz-Stimme gew\xc3\xa4hlt", "No reference voice selected"),
                                      juce::dontSendNotification);

    juce::String status;

    // Status priority runs as follows: missing stems first, then an unavailable runtime (ignored
    // while a job runs), then progress while busy, and otherwise the bridge's last status text.
    if (! stemsReady)
        status = uiText ("Nach der Analyse verf\xc3\xbc" "gbar", "Available after analysis");
    else if (! bridge.isAvailable() && ! busy)
        status = uiText ("Clone-Laufzeit pr\xc3\xbc" "fen/reparieren", "Check/repair Clone runtime");
    else if (busy)
        status = juce::String (std::lround (bridge.getProgress() * 100.0)) + "% | " + bridge.getStatusText();
    else
        status = bridge.getStatusText();

    voiceCloneStatusLabel.setText (status, juce::dontSendNotification);

    // All three inputs lock while a job runs, and consent and register also wait until a reference
    // exists.
    referenceButton.setEnabled (stemsReady && ! busy);
    consentToggle.setEnabled (stemsReady && ! busy && reference);
    voiceRegisterBox.setEnabled (stemsReady && ! busy && reference);

    // The drag button appears only for a finished song, which is the file
    // handleVoiceCloneDragClicked reveals.
    voiceCloneDragButton.setVisible (full);
    voiceCloneDragButton.setEnabled (full);

    updateVoiceCloneOctaveInfo();

    const auto setAction = [this] (const juce::String& text, bool enabled)
    {
        voiceCloneActionButton.setButtonText (text);
        voiceCloneActionButton.setEnabled (enabled);
    };

    // This follows the same order as handleVoiceCloneAction. Without a reference or consent, the
    // button reads as the test start but stays disabled.
    if (busy)
        setAction (uiText ("VOICE CLONE ABBRECHEN", "CANCEL VOICE CLONE"), true);
    else if (! stemsReady)
        setAction (uiText ("NACH ANALYSE", "AFTER ANALYSIS"), false);
    else if (! reference || ! consentGiven)
        setAction (uiText ("12s TEST STARTEN", "START 12s TEST"), false);
    else if (full)
        setAction (uiText ("NEUE STIMME ANHOEREN", "PREVIEW NEW VOICE"), true);
    else if (! test)
        setAction (uiText ("12s TEST STARTEN", "START 12s TEST"), true);
    else if (! voiceCloneTestHeard)
        setAction (uiText ("12s TEST ANH\xc3\x96REN", "PLAY 12s TEST"), true);
    else if (! voiceCloneTestApproved)
        setAction (uiText ("TEST AUSDR\xc3\x9c" "CKLICH BEST\xc3\x84TIGEN", "EXPLICITLY APPROVE TEST"), true);
    else
        setAction (uiText ("VOLLSONG STARTEN", "START FULL SONG"), true);
}

void HalcyraAudioProcessorEditor::handleVoiceRegisterChanged()
{
    // A change arriving while a job runs resets nothing, so that job's artifacts and the flags are
    // kept.
    if (processorRef.voiceCloneBridge.isBusy())
        return;

    resetVoiceCloneTestForRegisterChange();
    updateVoiceCloneUi();
}

void HalcyraAudioProcessorEditor::handleConsentClicked()
{
    // Copies the toggle into consentGiven on each click; ticking it again does not restore the
    // heard or approved flags.
    consentGiven = consentToggle.getToggleState();

    // The test result stays, but whoever withdrew consent has to listen to it and approve it again.
    if (! consentGiven)
    {
        voiceCloneTestHeard = false;
        voiceCloneTestApproved = false;
    }

    updateVoiceCloneUi();
}

juce::File HalcyraAudioProcessorEditor::getVoiceCloneFullVocalsFile() const
{
    // Returns the path the bridge holds even when no file exists there; callers check
    // existsAsFile.
    return processorRef.voiceCloneBridge.getArtifacts().fullVocals;
}

void HalcyraAudioProcessorEditor::handleVoiceCloneDragClicked()
{
    // The file manager is started with the path as one argument, never through a shell command line.
    const auto file = getVoiceCloneFullVocalsFile();

    // Nothing happens when no finished song exists.
    if (file.existsAsFile())
        hlc::DesktopLauncher::revealInFileManager (file);
}
