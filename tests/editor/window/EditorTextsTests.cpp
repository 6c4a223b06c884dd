/*
 * Checks the window's visible wording in both languages. A catalogue pairs each fixed text with a
 * getter and its German and English forms, and expectCatalogue compares the live window against
 * one column of it. allTexts walks the whole component tree into a map, so a double language
 * switch can be shown to restore every text, not only the catalogued ones. Further tests cover the
 * capture-ready status of the effect build, the register box surviving a rebuild of its items, and
 * how a language switch reaches the voice-clone bridge and the MIDI button while jobs run.
 * Expected strings must match the editor's exactly, spaces included.
 */
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/support/MidiTestEngine.h"
#include "tests/editor/window/EditorTestAccess.h"
#include "tests/editor/window/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <functional>
#include <map>

namespace
{

using hlc::test::instrumentBuild;

// fromUTF8 makes the umlauts and middle dots in the literals arrive as the intended characters; a
// juce::String built from a plain const char* would not read them as UTF-8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String buttonText (juce::Button& b) { return b.getButtonText(); }

// One catalogue row: control names the row in failure messages and marks register-box items, text
// reads the current string from the live window, and german and english hold the expected UTF-8
// literals.
struct Pair
{
    const char* control;
    std::function<juce::String (EditorTestAccess&)> text;
    const char* german;
    const char* english;
};

// Texts that construction and the language switch set and that no state changes. German first.
std::vector<Pair> catalogue()
{
    // These rows hold for both builds; rows whose two forms are equal still show that the switch
    // neither blanks nor alters those texts.
    std::vector<Pair> pairs = {
        { "step2Label", [] (auto& a) { return a.step2Label().getText(); }, "2   ANALYSE", "2   ANALYSIS" },
        { "step3Label", [] (auto& a) { return a.step3Label().getText(); }, "3   VORSCHAU", "3   PREVIEW" },
        { "step4Label", [] (auto& a) { return a.step4Label().getText(); }, "4   STIMME AUSTAUSCHEN", "4   VOICE CLONE" },
        { "step5Label", [] (auto& a) { return a.step5Label().getText(); }, "5   MIDI EXTRACTION", "5   MIDI EXTRACTION" },
        { "chooseFileButton", [] (auto& a) { return buttonText (a.chooseFileButton()); }, "DATEI AUSWÄHLEN", "CHOOSE FILE" },
        { "openSourceButton", [] (auto& a) { return buttonText (a.openSourceButton()); }, "QUELLE ÖFFNEN", "OPEN SOURCE" },
        { "clearButton", [] (auto& a) { return buttonText (a.clearButton()); }, "LEEREN", "CLEAR" },
        { "refreshEngineButton", [] (auto& a) { return buttonText (a.refreshEngineButton()); }, "ENGINE NEU LADEN", "REFRESH ENGINE" },
        { "monitorLabel", [] (auto& a) { return a.monitorLabel().getText(); }, "EINGANGSMONITOR", "INPUT MONITOR" },
        { "resultTitleLabel", [] (auto& a) { return a.resultTitleLabel().getText(); }, "ERGEBNIS & VORSCHAU", "RESULT & PREVIEW" },
        { "stopButton", [] (auto& a) { return buttonText (a.stopButton()); }, "STOPP", "STOP" },
        { "vocalsMuteButton", [] (auto& a) { return buttonText (a.vocalsMuteButton()); }, "STUMM", "MUTE" },
        { "instrumentalMuteButton", [] (auto& a) { return buttonText (a.instrumentalMuteButton()); }, "STUMM", "MUTE" },
        { "vocalsSoloButton", [] (auto& a) { return buttonText (a.vocalsSoloButton()); }, "SOLO", "SOLO" },
        { "instrumentalSoloButton", [] (auto& a) { return buttonText (a.instrumentalSoloButton()); }, "SOLO", "SOLO" },
        { "vocalsDragButton", [] (auto& a) { return buttonText (a.vocalsDragButton()); }, "Fertige Vocals", "FINISHED VOCALS" },
        { "instrumentalDragButton", [] (auto& a) { return buttonText (a.instrumentalDragButton()); }, "Fertiges Instrumental", "FINISHED INSTRUMENTAL" },
        { "referenceButton", [] (auto& a) { return buttonText (a.referenceButton()); }, "Referenz-Stimme", "REFERENCE VOICE" },
        { "consentToggle", [] (auto& a) { return buttonText (a.consentToggle()); },
          "Ich habe Rechte/Einwilligung für diese Referenz-Stimme", "I have rights/consent to use this voice reference" },
        { "voiceCloneDragButton", [] (auto& a) { return buttonText (a.voiceCloneDragButton()); }, "Fertiger Stimm-Clone", "FINISHED VOICE CLONE" },
        { "midiStartButton", [] (auto& a) { return buttonText (a.midiStartButton()); }, "MIDI EXTRACTION START", "START MIDI EXTRACTION" },
        { "drumsMidiButton", [] (auto& a) { return buttonText (a.drumsMidiButton()); }, "DRUMS", "DRUMS" },
        { "bassMidiButton", [] (auto& a) { return buttonText (a.bassMidiButton()); }, "BASS", "BASS" },
        { "melodyMidiButton", [] (auto& a) { return buttonText (a.melodyMidiButton()); }, "MELODIE", "VOCAL" },
        { "chordsMidiButton", [] (auto& a) { return buttonText (a.chordsMidiButton()); }, "AKKORDE", "CHORDS" },
        { "fullMidiButton", [] (auto& a) { return buttonText (a.fullMidiButton()); }, "FULL MIDI", "FULL MIDI" },
        { "voiceRegisterLabel", [] (auto& a) { return a.voiceRegisterLabel().getText(); }, "STIMMLAGE", "VOICE REGISTER" },
        { "languageButton", [] (auto& a) { return buttonText (a.languageButton()); }, "EN", "DE" },

        { "voiceRegisterBox tooltip", [] (auto& a) { return a.voiceRegisterBox().getTooltip(); },
          "Ändert die F0-Tonhöhenvorgabe vor Seed-VC. Nach jeder Änderung ist ein neuer 12-Sekunden-Test nötig.",
          "Changes the F0 pitch conditioning before Seed-VC. Every change requires a new 12-second test." },
        { "drumsMidiButton tooltip", [] (auto& a) { return a.drumsMidiButton().getTooltip(); },
          "Klicken = Drums-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview drums MIDI · drag = export to the DAW" },
        { "bassMidiButton tooltip", [] (auto& a) { return a.bassMidiButton().getTooltip(); },
          "Klicken = Bass-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview bass MIDI · drag = export to the DAW" },
        { "melodyMidiButton tooltip", [] (auto& a) { return a.melodyMidiButton().getTooltip(); },
          "Klicken = Melodie-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview vocal melody MIDI · drag = export to the DAW" },
        { "chordsMidiButton tooltip", [] (auto& a) { return a.chordsMidiButton().getTooltip(); },
          "Klicken = Akkord-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview chords MIDI · drag = export to the DAW" },
        { "fullMidiButton tooltip", [] (auto& a) { return a.fullMidiButton().getTooltip(); },
          "Klicken = komplettes MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview complete MIDI · drag = export to the DAW" },
        { "languageButton tooltip", [] (auto& a) { return a.languageButton().getTooltip(); }, "Deutsch / English", "Deutsch / English" },

        // Fixed texts, the same in both languages.
        { "titleLabel", [] (auto& a) { return a.titleLabel().getText(); }, "HALCYRA", "HALCYRA" },
        { "vocalsLabel", [] (auto& a) { return a.vocalsLabel().getText(); }, "VOCALS", "VOCALS" },
        { "instrumentalLabel", [] (auto& a) { return a.instrumentalLabel().getText(); }, "INSTRUMENTAL", "INSTRUMENTAL" },
        { "voiceCloneTitleLabel", [] (auto& a) { return a.voiceCloneTitleLabel().getText(); }, "VOICE CLONE", "VOICE CLONE" },
    };

    // Index i holds the text of the box item at index i, which must carry item ID i + 1.
    const char* germanItems[] = { "Automatisch empfohlen", "Originaltonlage", "1 Oktave tiefer", "2 Oktaven tiefer",
                                  "3 Oktaven tiefer", "1 Oktave höher", "2 Oktaven höher", "3 Oktaven höher" };
    const char* englishItems[] = { "Automatically recommended", "Original register", "1 octave lower", "2 octaves lower",
                                   "3 octaves lower", "1 octave higher", "2 octaves higher", "3 octaves higher" };

    // id is captured by value so each getter keeps its own index after the loop moves on. The
    // getter appends the item's ID to its text, so one comparison checks both: for id 3 it reads
    // index 2 and must yield 1 Oktave tiefer #3 in German.
    for (int id = 1; id <= 8; ++id)
        pairs.push_back ({ "voiceRegisterBox item", [id] (auto& a) { return a.voiceRegisterBox().getItemText (id - 1) + " #" + juce::String (a.voiceRegisterBox().getItemId (id - 1)); },
                           germanItems[id - 1], englishItems[id - 1] });

    // Resolved at compile time, so each build checks only the rows its own window sets.
    if constexpr (instrumentBuild)
    {
        pairs.push_back ({ "step1Label", [] (auto& a) { return a.step1Label().getText(); }, "1   SONG LADEN", "1   LOAD SONG" });
        // Only the effect build rewrites the hint with the capture state.
        pairs.push_back ({ "dropHintLabel", [] (auto& a) { return a.dropHintLabel().getText(); },
                           "Ziehe eine Audiodatei hierher\n... oder klicke, um eine Datei auszuwählen\n"
                           "Analyse startet automatisch | MP3   WAV   FLAC   AIFF",
                           "Drag an audio file here\n... or click to choose a file\n"
                           "Analysis starts automatically | MP3   WAV   FLAC   AIFF" });
        // HLC_VERSION joins the adjacent literals at compile time, so the expected text follows
        // the build's version without edits here.
        pairs.push_back ({ "versionLabel", [] (auto& a) { return a.versionLabel().getText(); },
                           "VST PLUGIN " HLC_VERSION " | Linux | FILE PROCESSOR", "VST PLUGIN " HLC_VERSION " | Linux | FILE PROCESSOR" });
    }
    else
    {
        pairs.push_back ({ "step1Label", [] (auto& a) { return a.step1Label().getText(); }, "1   SONG / CAPTURE", "1   SONG / CAPTURE" });
        pairs.push_back ({ "versionLabel", [] (auto& a) { return a.versionLabel().getText(); },
                           "VST PLUGIN " HLC_VERSION " | Linux | FX + CAPTURE", "VST PLUGIN " HLC_VERSION " | Linux | FX + CAPTURE" });
    }

    return pairs;
}

// Builds the expected form of a register item, its text then # and its ID, matching the getter
// pushed in catalogue.
juce::String itemText (const char* text, int id) { return utf8 (text) + " #" + juce::String (id); }

void expectCatalogue (EditorTestAccess& access, bool english)
{
    // Counts register rows as they come, so the nth one met is expected to carry ID n; the rows
    // must therefore stay in item order.
    int itemIndex = 0;

    for (const auto& pair : catalogue())
    {
        auto expected = utf8 (english ? pair.english : pair.german);

        // Compared as juce::String because comparing the two const char* values directly would
        // compare addresses, not contents.
        if (juce::String (pair.control) == "voiceRegisterBox item")
            expected = itemText (english ? pair.english : pair.german, ++itemIndex);

        // The control name and the language go into the failure message, so a mismatch names its
        // row at once.
        EXPECT_EQ (pair.text (access), expected) << pair.control << (english ? " (English)" : " (German)");
    }
}

// Every text a person can see or hover in the window: labels, button captions, tooltips and list items.
std::map<juce::String, juce::String> allTexts (juce::Component& root, const std::set<const juce::Component*>& skipped = {})
{
    std::map<juce::String, juce::String> texts;
    // std::function lets the lambda call itself for the recursion; it captures texts, skipped and
    // itself by reference.
    std::function<void (juce::Component&, const juce::String&)> walk = [&] (juce::Component& c, const juce::String& path)
    {
        for (int i = 0; i < c.getNumChildComponents(); ++i)
        {
            auto& child = *c.getChildComponent (i);
            // Keys are paths of child indices, such as /3/0 for the first child of the root's
            // fourth child, so two walks of an unchanged tree produce the same keys.
            const auto key = path + "/" + juce::String (i);

            // A skipped component is left out together with its whole subtree, because the
            // recursion below is never reached for it.
            if (skipped.count (&child) > 0)
                continue;

            // The checks do not exclude one another: a button is also a SettableTooltipClient, so
            // it yields both a caption entry and a tooltip entry, and an empty tooltip is recorded
            // too.
            if (auto* label = dynamic_cast<juce::Label*> (&child))
                texts[key + " text"] = label->getText();
            if (auto* button = dynamic_cast<juce::Button*> (&child))
                texts[key + " caption"] = button->getButtonText();
            if (auto* tooltip = dynamic_cast<juce::SettableTooltipClient*> (&child))
                texts[key + " tooltip"] = tooltip->getTooltip();
            // Each combo-box item gets its own key by index, so a reordered or renamed item shows
            // up as a difference.
            if (auto* box = dynamic_cast<juce::ComboBox*> (&child))
                for (int item = 0; item < box->getNumItems(); ++item)
                    texts[key + " item " + juce::String (item)] = box->getItemText (item);

            // Descends after recording the child, so nested panels contribute their texts under
            // longer keys.
            walk (child, key);
        }
    };

    walk (root, {});
    return texts;
}

// Each test gets a fresh processor and editor.
class EditorTexts : public ::testing::Test
{
protected:
    // Declared before editor, so it is built first and destroyed last, and the editor can be
    // handed it in its constructor.
    HalcyraAudioProcessor processor;
    std::unique_ptr<HalcyraAudioProcessorEditor> editor = std::make_unique<HalcyraAudioProcessorEditor> (processor);
    // Initialised after editor in declaration order, so *editor is already valid here.
    EditorTestAccess access { *editor };
};

TEST_F (EditorTexts, ConstructionShowsTheGermanCatalogueAndTheSwitchTheEnglishOne)
{
    // The window starts in German.
    EXPECT_FALSE (access.useEnglish());
    expectCatalogue (access, false);

    // Set once by construction; refreshers take them over later.
    EXPECT_EQ (access.updateLabel().getText(), utf8 ("Update-Prüfung ausstehend"));
    EXPECT_EQ (access.resultLabel().getText(), "Noch keine extrahierten Stems");
    // Only the start is checked, because the label may carry more text after the host description.
    EXPECT_TRUE (access.hostLabel().getText().startsWith ("Host: " + processor.getHostDescription()));

    // A single click switches every catalogued text to English.
    access.handleLanguageClicked();
    EXPECT_TRUE (access.useEnglish());
    expectCatalogue (access, true);
}

TEST_F (EditorTexts, TwoLanguageClicksReturnToTheConstructionTexts)
{
    // The window asks for an update check as it opens, so the update line and button may show its progress
    // by the time of the clicks; everything else must be back as it was.
    const std::set<const juce::Component*> updateControls { &access.updateLabel(), &access.updateButton() };
    // Taken before any click, as the baseline that the second click must restore.
    const auto atConstruction = allTexts (*editor, updateControls);
    // Guards against a walk that finds almost nothing, which would let the equality below pass
    // trivially.
    ASSERT_GT (atConstruction.size(), 60u);

    access.handleLanguageClicked();
    const auto english = allTexts (*editor, updateControls);
    // Shows that the first click actually changed texts in the tree.
    EXPECT_NE (english, atConstruction);

    access.handleLanguageClicked();
    EXPECT_FALSE (access.useEnglish());
    // Every label, caption, tooltip and list item outside the update controls must match exactly,
    // at the same tree positions.
    EXPECT_EQ (allTexts (*editor, updateControls), atConstruction);
}

TEST_F (EditorTexts, TheCaptureReadyTextIsShownOnlyByAnArmedEffectWindow)
{
    // Shown on the status line of an effect window that armed capture at construction.
    const auto armedText = utf8 ("DAW-Audio bereit: Wiedergabe starten, dann stoppen. SCNet startet automatisch.");
    // The effect build arms capture as the window opens and the instrument build does not; neither
    // starts a capture.
    EXPECT_EQ (access.autoCaptureArmed(), ! instrumentBuild);
    EXPECT_FALSE (access.autoCaptureStarted());
    // An instrument window leaves the status line empty.
    EXPECT_EQ (access.statusLabel().getText(), instrumentBuild ? juce::String() : armedText);
}

TEST_F (EditorTexts, TheLanguageSwitchKeepsTheRegisterChoiceWithoutFiringItsHandler)
{
    struct Case
    {
        int selectedBefore, selectedAfter;
    };

    // Each pair is the ID set before a click and the ID expected after it: 0 clears the selection
    // and comes back as 1, while IDs 1 to 8 are kept. Because every case clicks once, the cases
    // alternate between switching to English and switching back to German.
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 5 }, { 8, 8 } };
    auto& box = access.voiceRegisterBox();
    int handlerRuns = 0;
    // Counts every change notification, to show that the rebuilt list is selected silently.
    box.onChange = [&] { ++handlerRuns; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selectedBefore);
        // Set without notification, so the counter reflects only the click.
        box.setSelectedId (c.selectedBefore, juce::dontSendNotification);
        ASSERT_EQ (box.getSelectedId(), c.selectedBefore);

        access.handleLanguageClicked();
        hlc::test::pumpMessages (30); // a notification sent asynchronously would run here
        EXPECT_EQ (box.getSelectedId(), c.selectedAfter);
        // Still eight items, so the switch replaced the list instead of appending to it.
        EXPECT_EQ (box.getNumItems(), 8);
        EXPECT_EQ (handlerRuns, 0);
    }
}

// Runs without the fixture because the processor must already have a job running when each window
// is built.
TEST (EditorTextsWithRunningJobs, ANewWindowSpeaksGermanToTheVoiceCloneBridgeAndTheMidiButtonFollowsTheJob)
{
    hlc::test::TempFolder temp;
    hlc::test::FakeEngineFolder engine (temp.file ("engine"));
    // HLC_ENGINE_ROOT names the fake engine folder before the processor is constructed below.
    hlc::test::ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", engine.getRoot().getFullPathName());
    engine.writeManifest (R"({"engineVersion": "2.6 beta", "components": {"cloneEngine": "seed-vc",)"
                          R"( "singerReplacementOctaveSelectionContract": "user-selectable-octave-register-v1"}})");
    engine.installRuntime ("2.6_beta");
    const auto seedVc = engine.getRoot().getChildFile (".seed-vc-venv/bin/python3");
    seedVc.getParentDirectory().createDirectory();
    seedVc.replaceWithText ("#");
    // The runner prints one heartbeat reporting CUDA and 42, then hangs, so the job stays busy
    // with a fixed status, reported as active for 42 s on GPU/CUDA, for the whole test.
    engine.installFakeRunner ("render_direct_singing_voice_conversion.py",
                              R"({"steps": [{"print": "HEARTBEAT|CUDA|42"}, {"hang": true}]})");

    const auto project = temp.file ("jobs/job_00112233445566778899aabbccddeeff");
    const auto performance = project.getChildFile ("stems/vocals_ai_final.wav");
    performance.getParentDirectory().createDirectory();
    performance.replaceWithText ("performance");
    const auto reference = temp.file ("reference.wav");
    reference.replaceWithText ("reference");

    HalcyraAudioProcessor processor;
    auto& bridge = processor.voiceCloneBridge;
    juce::String error;
    // Starts the job before any window exists, so the first window finds it already running.
    ASSERT_TRUE (bridge.startSystemTest (project, performance, reference, false, true, 0, error)) << error;

    const auto german = utf8 ("Sänger-Austausch läuft auf GPU/CUDA | aktiv seit 42 s");
    const auto english = juce::String ("Singer replacement is running on GPU/CUDA | active for 42 s");
    // Waits up to 15 s for the heartbeat to reach the status text; with no window open yet, the
    // bridge reports in German.
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return bridge.getStatusText() == german; }, 15000)) << bridge.getStatusText();

    {
        // Scoped, so the window is destroyed before the check that follows the block.
        HalcyraAudioProcessorEditor first (processor);
        // Switching this window to English also switches the status text of the processor's shared
        // bridge.
        EditorTestAccess (first).handleLanguageClicked();
        EXPECT_EQ (bridge.getStatusText(), english);
    }

    EXPECT_EQ (bridge.getStatusText(), english); // closing the window leaves the language as it was

    // A MIDI job runs beside it: its button offers the cancel in both languages.
    hlc::test::MidiTestEngine midiEngine (temp.file ("midi engine"));
    midiEngine.installRuntime();
    midiEngine.installAllStages();
    // Replaces the separation stage with one that hangs, so the extraction stays busy while the
    // second window is built.
    midiEngine.installStage ("separate.py", R"({"steps": [{"hang": true}]})");
    const auto song = temp.file ("song.wav");
    song.replaceWithData (juce::MemoryBlock (8192, true).getData(), 8192);
    ASSERT_TRUE (processor.midiExtractionBridge.startExtraction (song, project, midiEngine.getRoot().getFullPathName(),
                                                                 hlc::test::MidiTestEngine::version, error))
        << error;

    {
        HalcyraAudioProcessorEditor second (processor);
        EditorTestAccess access (second);
        // Opening in German, the new window sets the bridge back to German.
        EXPECT_EQ (bridge.getStatusText(), german);
        // While the extraction runs, the start button offers cancelling, in German first.
        EXPECT_EQ (access.midiStartButton().getButtonText(), "MIDI ABBRECHEN");
        access.handleLanguageClicked();
        EXPECT_EQ (access.midiStartButton().getButtonText(), "CANCEL MIDI");
    }

    // Cancels both jobs and waits up to 20 s until neither is busy, before processor, the fake
    // engines and temp are destroyed at the end of the test.
    bridge.cancel();
    processor.midiExtractionBridge.cancel();
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! bridge.isBusy() && ! processor.midiExtractionBridge.isBusy(); }, 20000));
}

} // namespace
