// The lines the window's timer writes: formatters, the status and result lists, the tempo, telemetry and
// update lines, and the host line and workflow enabling read from the real processor and bridges.
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/editor/window/EditorBehaviourTestAccess.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using hlc::test::EditorRig;
using PolledState = EditorBehaviourTestAccess::PolledState;

// Windows opened before the test body.
using StatusLine = hlc::test::OpenWindowTest<>;
using ResultLine = hlc::test::OpenWindowTest<>;
using TempoLine = hlc::test::OpenWindowTest<>;
using TelemetryLine = hlc::test::OpenWindowTest<>;
using UpdateLine = hlc::test::OpenWindowTest<>;
using HostLine = hlc::test::OpenWindowTest<>;
using WorkflowState = hlc::test::OpenWindowTest<true, true>;
using TimerConcurrency = hlc::test::OpenWindowTest<>;
using VoiceCloneTest = hlc::test::OpenWindowTest<true, true>;
using WaveformView = hlc::test::OpenWindowTest<>;

// The two builds differ in the status and host lines; checks on those branch on this.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;

// Literals with umlauts or other non-ASCII text are UTF-8 and must be read as such, since
// juce::String built from a plain char pointer expects ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A fully opaque colour from three 0 to 255 components, the form the window's expected colours
// take here.
juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }

// One language after the other on the same editor.
void forBothLanguages (EditorTestAccess& access, const std::function<void (bool english)>& body)
{
    for (const bool english : { false, true })
    {
        SCOPED_TRACE (english ? "English" : "German");
        access.useEnglish() = english;
        body (english);
    }
}
} // namespace

TEST (TimerFormatters, TimeIsWholeMinutesAndPaddedSeconds)
{
    // Seconds are truncated, not rounded (59.999 is 0:59, 75.9 is 1:15), minutes never roll over
    // into hours (3725 s is 62:05), and negative, NaN or infinite input shows 0:00. Last row:
    // 2147483647 s is 35791394 minutes (2147483640 s) plus 7 s.
    const struct { double seconds; const char* text; } rows[] = {
        { 0.0, "0:00" },
        { 59.999, "0:59" },
        { 60.0, "1:00" },
        { 75.9, "1:15" },
        { 3725.0, "62:05" },
        { -3.0, "0:00" },
        { -0.0, "0:00" },
        { std::nan (""), "0:00" },
        { std::numeric_limits<double>::infinity(), "0:00" },
        { 1.0e12, "35791394:07" }, // beyond 32 bits: clamped to 2147483647 s
    };

    for (const auto& row : rows)
        EXPECT_EQ (EditorTestAccess::formatTime (row.seconds), row.text) << row.seconds;
}

TEST (TimerFormatters, MetricIsNotAvailableUnlessMeasured)
{
    // Negative, NaN and infinite values count as unmeasured and show n/a, while -0.0 is a measured
    // zero. With 0 decimals the value is not rounded: 12.5 keeps its fraction and 1234567 prints
    // as 1.23457e+06. A positive count fixes the decimals, so 3.14159 with 3 gives 3.142.
    const struct { double value; const char* suffix; int decimals; const char* text; } rows[] = {
        { -1.0, "%", 0, "n/a" },
        { -0.0, " GB", 1, "0.0 GB" },
        { std::nan (""), "%", 0, "n/a" },
        { std::numeric_limits<double>::infinity(), " GB", 1, "n/a" },
        { 0.0, "%", 0, "0%" },
        { 42.0, "%", 0, "42%" },
        { 12.5, "%", 0, "12.5%" },
        { 1234567.0, "%", 0, "1.23457e+06%" },
        { 16.0, " GB", 1, "16.0 GB" },
        { 7.25, " GB", 2, "7.25 GB" },
        { 3.14159, "", 3, "3.142" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (EditorTestAccess::formatMetric (row.value, row.suffix, row.decimals), row.text) << row.value;
}

// The audio thread writes the last block's time, the timer reads the counter: a block that lands between the
// two reads must not look like 49 days of silence.
TEST (AutomaticCaptureSilence, MoreThan1500MillisecondsWithoutABlockIsSilence)
{
    // Times are 32-bit unsigned millisecond counts, and silence starts strictly above 1500 ms. A
    // last-block time ahead of now must not count. In the wrapped rows, now 100 against top - 1400
    // is 100 + 1401 = 1501 ms apart, silent; against top - 1399 it is 1500, not silent.
    const juce::uint32 top = std::numeric_limits<juce::uint32>::max();
    const struct { juce::uint32 now, last; bool silent; const char* name; } rows[] = {
        { 10000, 8500, false, "exactly 1500 ms" },
        { 10000, 8499, true, "1501 ms" },
        { 10000, 10000, false, "block just now" },
        { 10000, 10001, false, "block after the counter was read" },
        { 10000, 10000 + 5000, false, "block well after the counter was read" },
        { 100, top - 1400, true, "counter wrapped, 1501 ms" },
        { 100, top - 1399, false, "counter wrapped, 1500 ms" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (EditorBehaviourTestAccess::isCaptureSilent (row.now, row.last), row.silent) << row.name;
}

// Rows are in the priority the window applies, highest first; each row's German and English texts
// are checked on the same state.
TEST_F (StatusLine, FirstMatchingCaseWinsInBothLanguages)
{
    // Every case's condition holds in the base below the row's own, so each row also shows that the cases
    // after it lose.
    struct Row
    {
        const char* name;
        std::function<void (PolledState&)> set;
        juce::String german, english;
        // True when the row's case exists only in the effect build; in the instrument build
        // another case must win instead.
        bool effectOnly;
    };

    // Worked values: 75.4 s of capture shows as 1:15 through the time formatter, and MIDI progress
    // 0.425 shows as 43 %. Rows whose expected text is clone, midi, vocal or ara status pass that
    // bridge's own status text through unchanged.
    const std::vector<Row> rows = {
        { "capturing with signal", [] (PolledState& s) { s.capturing = true; s.captureSignalSeen = true; s.captureSeconds = 75.4; },
          "DAW-Aufnahme: 1:15 | STOP CAPTURE = Analyse", "DAW capture: 1:15 | STOP CAPTURE = analysis", true },
        { "capturing before a signal", [] (PolledState& s) { s.capturing = true; },
          utf8 ("DAW bereit - in der DAW Play drücken"), "DAW ready - press Play in the DAW", true },
        { "capture message", [] (PolledState& s) { s.captureMessage = "kept"; }, "kept", "kept", false },
        { "armed", [] (PolledState& s) { s.autoCaptureArmed = true; },
          utf8 ("Warte auf DAW-Audioinitialisierung - Play drücken"), "Waiting for DAW audio initialization - press Play", false },
        { "voice clone busy", [] (PolledState& s) { s.cloneBusy = true; }, "clone status", "clone status", false },
        { "MIDI busy", [] (PolledState& s) { s.midiBusy = true; s.midiProgress = 0.425f; },
          utf8 ("MIDI-Extraktion läuft | 43%"), "MIDI extraction running | 43%", false },
        { "MIDI failed", [] (PolledState& s) { s.midiState = hlc::MidiExtractionState::Failed; }, "midi status", "midi status", false },
        { "preview playing", [] (PolledState& s) { s.previewPlaying = true; },
          utf8 ("Vorschau wird über den Plugin-Ausgang abgespielt"), "Preview is playing through the plug-in output", false },
        { "voice clone failed", [] (PolledState& s) { s.cloneState = hlc::VoiceCloneState::Failed; }, "clone status", "clone status", false },
        { "voice clone finished", [] (PolledState& s) { s.cloneState = hlc::VoiceCloneState::FullCompleted; },
          "clone status", "clone status", false },
        { "vocal busy", [] (PolledState& s) { s.vocalBusy = true; }, "vocal status", "vocal status", false },
        { "vocal unavailable", [] (PolledState& s) { s.vocalState = hlc::EngineState::Unavailable; }, "vocal status", "vocal status", false },
        { "vocal failed", [] (PolledState& s) { s.vocalState = hlc::EngineState::Failed; }, "vocal status", "vocal status", false },
        { "vocal completed", [] (PolledState& s) { s.vocalState = hlc::EngineState::Completed; }, "vocal status", "vocal status", false },
        { "ARA bound", [] (PolledState& s) { s.araBound = true; s.araStatus = "ara status"; }, "ara status", "ara status", true },
        { "source file", [] (PolledState& s) { s.hasSourceFile = true; },
          "Song geladen - Analyse startet automatisch bei neuer Dateiauswahl",
          "Song loaded - analysis starts automatically when a new file is selected", false },
        { "nothing", [] (PolledState&) {}, utf8 ("Song in das Plugin ziehen oder DATEI AUSWÄHLEN klicken"),
          "Drop a song into the plug-in or press CHOOSE FILE", false },
    };

    forBothLanguages (access, [&] (bool english)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE (rows[i].name);
            // The base: a Ready vocal engine and a distinct status text per bridge, so one
            // bridge's text cannot be mistaken for another's.
            PolledState s;
            s.vocalState = hlc::EngineState::Ready;
            s.cloneStatus = "clone status";
            s.midiStatus = "midi status";
            s.vocalStatus = "vocal status";

            // Every later row's condition holds as well and must lose; the row's own is set last, as the
            // vocal rows share one state value.
            for (size_t j = rows.size(); j-- > i;)
                rows[j].set (s);

            const auto expected = english ? rows[i].english : rows[i].german;

            // In the instrument build an effect-only case does not apply, so a later row's text
            // must appear instead.
            if (rows[i].effectOnly && instrument)
                EXPECT_NE (behaviour.chooseStatusText (s), expected);
            else
                EXPECT_EQ (behaviour.chooseStatusText (s), expected);
        }
    });
}

// In the effect build a running capture outranks the stored message and, with no signal yet, shows
// the press-Play text; in the instrument build the message shows. No language is set here, so the
// fixture's German text is expected.
TEST_F (StatusLine, ARunningCaptureOutranksAnOldCaptureMessageOnlyInTheEffectBuild)
{
    PolledState s;
    s.capturing = true;
    s.captureMessage = "old message";
    EXPECT_EQ (behaviour.chooseStatusText (s), instrument ? juce::String ("old message") : utf8 ("DAW bereit - in der DAW Play drücken"));
}

TEST_F (ResultLine, FirstMatchingCaseWinsWithItsColour)
{
    const juce::File vocals ("/jobs/a/stems/vocals_ai_final.wav");
    const juce::File cloneTest ("/jobs/a/voice_clone/test.wav");

    // A finished extraction with its vocals in the preview; the preview and input lengths feed the
    // duration check.
    const auto stems = [&] (PolledState& s, double previewSeconds, double inputSeconds)
    {
        s.stemsReady = true;
        s.vocalsFile = vocals;
        s.previewLoaded = true;
        s.previewVocalsFile = vocals;
        s.previewDurationSeconds = previewSeconds;
        s.inputDurationSeconds = inputSeconds;
    };

    struct Row
    {
        const char* name;
        std::function<void (PolledState&)> set;
        juce::String german, english;
        juce::Colour colour;
    };

    // One colour per kind of line; the grey of the empty case is used only in its own row.
    const auto clone = rgb (242, 124, 214);
    const auto working = rgb (160, 188, 230);
    const auto ready = rgb (126, 220, 176);
    const auto warning = rgb (255, 192, 128);
    const juce::String readyGerman = "ERGEBNIS BEREIT | Vocals + Instrumental | 3:00 | Vorschau oder fertige Dateien in die DAW ziehen";
    const juce::String readyEnglish = "RESULTS READY | Vocals + Instrumental | 3:00 | Preview or drag finished files into the DAW";

    // The duration check warns at a 0.76 s difference in either direction and passes at 0.75 s;
    // both lengths still print as 3:00, since seconds are truncated (180.76 s). An input length of
    // 0 counts as unknown and skips the check. The clone test line wins only when the preview
    // holds the test file itself; a test file that merely exists leaves the ready line.
    const std::vector<Row> rows = {
        { "full voice clone", [&] (PolledState& s) { stems (s, 180.0, 200.0); s.cloneFullVocalsExists = true; },
          "VOICE CLONE BEREIT | Vorschau oder Fertiger Stimm-Clone", "VOICE CLONE READY | preview or Finished Voice Clone", clone },
        { "voice clone test in the preview, never the duration warning",
          [&] (PolledState& s)
          {
              stems (s, 12.0, 200.0);
              s.cloneTestVocals = cloneTest;
              s.cloneTestVocalsExists = true;
              s.previewVocalsFile = cloneTest;
          },
          utf8 ("VOICE-CLONE-TEST | 12-Sekunden-Testvorschau - keine Stem-Dauerprüfung"),
          "VOICE CLONE TEST | 12-second test preview - stem duration check not applicable", clone },
        { "stems 0.76 s shorter", [&] (PolledState& s) { stems (s, 180.0, 180.76); },
          "ERGEBNISWARNUNG | Stem-Dauer 3:00 weicht von Quelle ab 3:00", "RESULT WARNING | stem duration 3:00 differs from source 3:00",
          warning },
        { "stems 0.76 s longer", [&] (PolledState& s) { stems (s, 180.76, 180.0); },
          "ERGEBNISWARNUNG | Stem-Dauer 3:00 weicht von Quelle ab 3:00", "RESULT WARNING | stem duration 3:00 differs from source 3:00",
          warning },
        { "stems 0.75 s shorter", [&] (PolledState& s) { stems (s, 180.0, 180.75); }, readyGerman, readyEnglish, ready },
        { "unknown input duration", [&] (PolledState& s) { stems (s, 180.0, 0.0); }, readyGerman, readyEnglish, ready },
        { "clone test exists but the stems are in the preview", [&] (PolledState& s)
          {
              stems (s, 180.0, 180.0);
              s.cloneTestVocals = cloneTest;
              s.cloneTestVocalsExists = true;
          },
          readyGerman, readyEnglish, ready },
        { "stems ready, preview not loaded", [&] (PolledState& s) { stems (s, 0.0, 180.0); s.previewLoaded = false; },
          "Ergebnisse erstellt - Stem-Vorschau wird vorbereitet", "Results created - preparing stem preview", working },
        { "stems ready, preview not loaded, extraction running again",
          [&] (PolledState& s) { stems (s, 0.0, 180.0); s.previewLoaded = false; s.vocalBusy = true; },
          utf8 ("Extraktion läuft - Stems werden danach automatisch geladen"),
          "Extraction running - stems will load automatically when finished", working },
        { "extraction running", [] (PolledState& s) { s.vocalBusy = true; },
          utf8 ("Extraktion läuft - Stems werden danach automatisch geladen"),
          "Extraction running - stems will load automatically when finished", working },
        { "nothing", [] (PolledState&) {}, "Noch keine extrahierten Stems", "No extracted stems yet", rgb (160, 168, 192) },
    };

    forBothLanguages (access, [&] (bool english)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            // Each row starts from an empty state, unlike the status rows, and checks text and
            // colour together.
            PolledState s;
            row.set (s);
            const auto [text, colour] = behaviour.chooseResultLine (s);
            EXPECT_EQ (text, english ? row.english : row.german);
            EXPECT_EQ (colour, row.colour);
        }
    });
}

TEST_F (TempoLine, StateConfidenceAndVariableTempo)
{
    // BPM shows two decimals (123.456 gives 123.46); a variable tempo replaces the confidence
    // label with the deviation at one decimal, 3.26 giving ±3.3.
    const auto ready = [] (double confidence, bool variable = false)
    {
        hlc::BpmAnalysisSnapshot s;
        s.state = hlc::BpmState::Ready;
        s.bpm = 123.456;
        s.confidence = confidence;
        s.variableTempo = variable;
        s.deviation = 3.26;
        return s;
    };

    // Idle is a default snapshot; only analysing and failed need a state set.
    const auto idle = hlc::BpmAnalysisSnapshot();
    hlc::BpmAnalysisSnapshot analysing;
    analysing.state = hlc::BpmState::Analysing;
    hlc::BpmAnalysisSnapshot failed;
    failed.state = hlc::BpmState::Failed;

    const auto green = rgb (126, 220, 176);
    const auto blue = rgb (155, 211, 255);
    const auto grey = rgb (130, 145, 170);

    // The label is chosen from the unrounded confidence: 0.8199 prints as 82 % but is medium,
    // 0.615 prints as 62 % but is low, and high needs at least 0.82. Percent rounds half up (0.505
    // shows 51 %), values above 1 show 100 %, and a variable tempo turns the colour blue even at
    // 0.95. Without an input file even a ready result shows BPM: --.
    const struct
    {
        const char* name;
        bool inputExists;
        hlc::BpmAnalysisSnapshot tempo;
        juce::String german, english;
        juce::Colour colour;
    } rows[] = {
        { "no input, old result", false, ready (0.9), "BPM: --", "BPM: --", grey },
        { "idle", true, idle, "BPM: --", "BPM: --", grey },
        { "analysing", true, analysing, utf8 ("BPM: Originaltrack wird analysiert …"), utf8 ("BPM: analysing original track …"), blue },
        { "0.82 is high", true, ready (0.82), "BPM: 123.46 | Sicherheit 82% | hohe Sicherheit", "BPM: 123.46 | confidence 82% | high confidence", green },
        { "just below 0.82", true, ready (0.8199), "BPM: 123.46 | Sicherheit 82% | mittlere Sicherheit",
          "BPM: 123.46 | confidence 82% | medium confidence", blue },
        { "0.62 is medium", true, ready (0.62), "BPM: 123.46 | Sicherheit 62% | mittlere Sicherheit",
          "BPM: 123.46 | confidence 62% | medium confidence", blue },
        { "below 0.62 is low", true, ready (0.615), "BPM: 123.46 | Sicherheit 62% | niedrige Sicherheit",
          "BPM: 123.46 | confidence 62% | low confidence", blue },
        { "half a percent rounds up", true, ready (0.505), "BPM: 123.46 | Sicherheit 51% | niedrige Sicherheit",
          "BPM: 123.46 | confidence 51% | low confidence", blue },
        { "variable despite high confidence", true, ready (0.95, true), utf8 ("BPM: 123.46 | Sicherheit 95% | variabel ±3.3 BPM"),
          utf8 ("BPM: 123.46 | confidence 95% | variable ±3.3 BPM"), blue },
        { "confidence above 1 is bounded", true, ready (1.2), "BPM: 123.46 | Sicherheit 100% | hohe Sicherheit",
          "BPM: 123.46 | confidence 100% | high confidence", green },
        { "failed", true, failed, utf8 ("BPM: nicht zuverlässig bestimmbar"), "BPM: could not be determined reliably", rgb (255, 192, 128) },
    };

    forBothLanguages (access, [&] (bool english)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            const auto [text, colour] = behaviour.composeTempoLine (row.inputExists, row.tempo);
            EXPECT_EQ (text, english ? row.english : row.german);
            EXPECT_EQ (colour, row.colour);
        }
    });
}

TEST_F (TelemetryLine, MeasuredValuesGpuNameAndEngineSilence)
{
    // Only the total RAM is set; the other readings keep the snapshot's defaults, which the line
    // shows as n/a and GPU not measured.
    hlc::SystemActivitySnapshot ramOnly;
    ramOnly.ramTotalGb = 16.0;

    // All six readings measured: GPU percentage and VRAM are then shown, and the name passed with
    // them is not.
    hlc::SystemActivitySnapshot withGpu;
    withGpu.cpuPercent = 37.0;
    withGpu.ramUsedGb = 9.44;
    withGpu.ramTotalGb = 16.0;
    withGpu.gpuPercent = 12.0;
    withGpu.vramUsedGb = 2.0;
    withGpu.vramTotalGb = 8.0;

    // RAM and VRAM use one decimal (9.44 gives 9.4). A GPU name without GPU readings shows the
    // name and CUDA active. Engine silence appears only while busy: below 10 s with one decimal
    // (9.94 gives 9.9), from 10 s without fixed decimals (12.25, 20, 20.5), and the long compute
    // step note only above 20 s.
    const struct
    {
        const char* name;
        hlc::SystemActivitySnapshot activity;
        const char* gpuName;
        bool busy;
        double seconds;
        juce::String german, english;
    } rows[] = {
        { "nothing measured", ramOnly, "", false, 0.0, "CPU n/a | RAM n/a/16.0 GB | GPU nicht gemessen",
          "CPU n/a | RAM n/a/16.0 GB | GPU not measured" },
        { "GPU measured", withGpu, "RTX", false, 0.0, "CPU 37% | RAM 9.4 GB/16.0 GB | GPU 12% | VRAM 2.0 GB/8.0 GB",
          "CPU 37% | RAM 9.4 GB/16.0 GB | GPU 12% | VRAM 2.0 GB/8.0 GB" },
        { "GPU name from the voice-clone engine", ramOnly, "RTX 4090", false, 0.0,
          "CPU n/a | RAM n/a/16.0 GB | GPU RTX 4090 | CUDA aktiv", "CPU n/a | RAM n/a/16.0 GB | GPU RTX 4090 | CUDA active" },
        { "engine output below 10 s", ramOnly, "", true, 9.94,
          "CPU n/a | RAM n/a/16.0 GB | GPU nicht gemessen | Engine-Ausgabe vor 9.9s",
          "CPU n/a | RAM n/a/16.0 GB | GPU not measured | engine output 9.9s ago" },
        { "engine output from 10 s on", ramOnly, "", true, 12.25,
          "CPU n/a | RAM n/a/16.0 GB | GPU nicht gemessen | Engine-Ausgabe vor 12.25s",
          "CPU n/a | RAM n/a/16.0 GB | GPU not measured | engine output 12.25s ago" },
        { "20 s is not yet long", ramOnly, "", true, 20.0,
          "CPU n/a | RAM n/a/16.0 GB | GPU nicht gemessen | Engine-Ausgabe vor 20s",
          "CPU n/a | RAM n/a/16.0 GB | GPU not measured | engine output 20s ago" },
        { "long compute step", ramOnly, "", true, 20.5,
          "CPU n/a | RAM n/a/16.0 GB | GPU nicht gemessen | Engine-Ausgabe vor 20.5s (langer AI-Rechenschritt)",
          "CPU n/a | RAM n/a/16.0 GB | GPU not measured | engine output 20.5s ago (long AI compute step)" },
    };

    forBothLanguages (access, [&] (bool english)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            EXPECT_EQ (behaviour.composeTelemetryLine (row.activity, row.gpuName, row.busy, row.seconds),
                       english ? row.english : row.german);
        }
    });
}

TEST_F (UpdateLine, LabelAndButtonFollowTheCheckerState)
{
    const auto state = [] (std::function<void (hlc::PluginUpdateState&)> set)
    {
        hlc::PluginUpdateState s;
        set (s);
        return s;
    };

    const auto muted = PluginLookAndFeel::mutedColour();
    const auto elevated = PluginLookAndFeel::elevatedColour();
    const auto purple = PluginLookAndFeel::purpleColour();
    // A colour no state uses: each row starts from it, so a row still seeing it proves that
    // showUpdateState left that colour alone.
    const auto untouched = juce::Colour (0x12345678);

    // Checking wins over an available update and disables the button; an engine update alone, or
    // marked important, still offers the download; the raw error text is never shown; the
    // up-to-date label embeds the build's HLC_VERSION.
    const struct
    {
        const char* name;
        hlc::PluginUpdateState state;
        juce::String labelGerman, labelEnglish, buttonGerman, buttonEnglish;
        bool enabled;
        juce::Colour labelColour, buttonColour;
    } rows[] = {
        { "checking", state ([] (auto& s) { s.checking = true; s.pluginUpdateAvailable = true; }), utf8 ("Updates werden geprüft..."),
          "Checking updates...", utf8 ("PRÜFE..."), "CHECKING...", false, muted, untouched },
        { "plug-in and engine update", state ([] (auto& s) { s.checked = true; s.pluginUpdateAvailable = true; s.engineUpdateAvailable = true; s.latestPluginVersion = "11.1.0"; }),
          utf8 ("Update V11.1.0 verfügbar"), "Update V11.1.0 available", "DOWNLOAD UPDATE", "DOWNLOAD UPDATE", true,
          PluginLookAndFeel::orangeColour(), purple },
        { "important engine update", state ([] (auto& s) { s.checked = true; s.engineUpdateAvailable = true; s.important = true; }),
          utf8 ("WICHTIG | AI-Engine-Update verfügbar"), "IMPORTANT | AI engine update available", "DOWNLOAD UPDATE", "DOWNLOAD UPDATE",
          true, PluginLookAndFeel::orangeColour(), purple },
        { "server error", state ([] (auto& s) { s.checked = true; s.errorText = "Update HTTP request failed (status 500)."; }),
          "Update-Server nicht erreichbar", "Update server unavailable", utf8 ("NOCHMAL PRÜFEN"), "RETRY UPDATE", true, muted, elevated },
        { "up to date", state ([] (auto& s) { s.checked = true; }), "V" HLC_VERSION " | aktuell", "V" HLC_VERSION " | up to date",
          utf8 ("UPDATE PRÜFEN"), "CHECK UPDATE", true, PluginLookAndFeel::greenColour(), elevated },
        { "not checked yet", state ([] (auto&) {}), utf8 ("Update-Prüfung ausstehend"), "Update check pending", utf8 ("UPDATE PRÜFEN"),
          "CHECK UPDATE", true, untouched, untouched },
    };

    forBothLanguages (access, [&] (bool english)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            // Set to the opposite of the expected state, so only the call itself can bring it
            // right.
            access.updateButton().setEnabled (! row.enabled);
            access.updateLabel().setColour (juce::Label::textColourId, untouched);
            access.updateButton().setColour (juce::TextButton::buttonColourId, untouched);

            behaviour.showUpdateState (row.state);

            EXPECT_EQ (access.updateLabel().getText(), english ? row.labelEnglish : row.labelGerman);
            EXPECT_EQ (access.updateButton().getButtonText(), english ? row.buttonEnglish : row.buttonGerman);
            EXPECT_EQ (access.updateButton().isEnabled(), row.enabled);
            EXPECT_EQ (access.updateLabel().findColour (juce::Label::textColourId), row.labelColour);
            EXPECT_EQ (access.updateButton().findColour (juce::TextButton::buttonColourId), row.buttonColour);
        }
    });
}

TEST_F (HostLine, TransportLevelAndBlockCount)
{
    access.autoCaptureArmed() = false;
    // Read once; the host text is expected unchanged in every row.
    const auto host = rig.processor->getHostDescription();

    // Input peak in dB at one decimal: 1.0 is 0.0 dB, 0.5 is -6.0 (20 log10 0.5 is about -6.02),
    // and silence and 1e-7 (-140 dB) show the floor of -100.0.
    const struct { float peak; bool playing; const char* level; } rows[] = {
        { 0.0f, false, "-100.0" },
        { 1.0f, true, "0.0" },
        { 0.5f, true, "-6.0" },
        { 1.0e-7f, false, "-100.0" }, // -140 dB is bounded
    };

    juce::int64 blocks = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.level);
        // The play head is attached only around processBlock, which reads the transport from it,
        // and detached afterwards so no later call reaches it.
        rig.head.playing = row.playing;
        rig.processor->setPlayHead (&rig.head);
        juce::AudioBuffer<float> block (2, 480);

        // Every sample of both channels holds the row's peak, so the block's peak is exactly that
        // value.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), row.peak, 480);

        juce::MidiBuffer midi;
        rig.processor->processBlock (block, midi);
        rig.processor->setPlayHead (nullptr);
        // Each processed block adds one to the host's count; the effect build prints the running
        // total.
        ++blocks;

        forBothLanguages (access, [&] (bool english)
        {
            // Each language gets its own tick, since the timer writes the line in the current
            // language.
            rig.tick();
            juce::String expected = "Host: " + host + " | "
                                  + (row.playing ? (english ? "PLAYING" : utf8 ("LÄUFT")) : (english ? "STOPPED" : "GESTOPPT"));

            if (! instrument)
                expected << " | IN " << row.level << " dB | Blocks " << juce::String (blocks);

            EXPECT_EQ (access.hostLabel().getText(), expected);
        });
    }
}

// The workflow buttons, stem rows and step highlights of a window over a real processor whose bridges are
// idle, busy, or done.
TEST_F (WorkflowState, ButtonsAndHighlightsFollowTheJobs)
{
    access.autoCaptureArmed() = false;
    // Step labels are compared by background: alpha 12 in the empty window, 28 once a song is
    // loaded for a step that is not active, and a solid colour for the active step.
    const auto dim = [] (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); };
    const auto background = [] (juce::Label& l) { return l.findColour (juce::Label::backgroundColourId); };

    // Idle, nothing loaded.
    rig.tick();
    EXPECT_TRUE (access.chooseFileButton().isEnabled());
    EXPECT_FALSE (access.openSourceButton().isEnabled());
    EXPECT_FALSE (access.clearButton().isEnabled());
    EXPECT_TRUE (access.refreshEngineButton().isEnabled());
    EXPECT_EQ (access.refreshEngineButton().getButtonText(), "ENGINE NEU LADEN");
    EXPECT_FALSE (access.midiStartButton().isEnabled());
    EXPECT_FALSE (access.vocalsDragButton().isVisible());
    EXPECT_FALSE (access.vocalsGainSlider().isEnabled());
    EXPECT_FALSE (access.playButton().isEnabled());
    EXPECT_TRUE (access.dropHintLabel().isVisible());

    for (auto* step : { &access.step1Label(), &access.step2Label(), &access.step3Label(), &access.step4Label(), &access.step5Label() })
        EXPECT_EQ (background (*step), dim (12));

    if (! instrument)
    {
        // The capture button exists only in the effect build.
        EXPECT_EQ (access.captureButton().getButtonText(), "DAW CAPTURE");
        EXPECT_TRUE (access.captureButton().isEnabled());
    }

    // The vocal bridge busy.
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
    juce::String error;
    ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error)) << error;
    ASSERT_TRUE (rig.processor->startExtraction (error)) << error;
    rig.tick();

    // While the analysis runs the refresh button becomes its cancel button, labelled in the
    // current language.
    forBothLanguages (access, [&] (bool english)
    {
        rig.tick();
        EXPECT_EQ (access.refreshEngineButton().getButtonText(), english ? "CANCEL ANALYSIS" : "ANALYSE ABBRECHEN");
    });

    EXPECT_TRUE (access.refreshEngineButton().isEnabled());
    EXPECT_FALSE (access.chooseFileButton().isEnabled());
    EXPECT_FALSE (access.clearButton().isEnabled());
    EXPECT_TRUE (access.openSourceButton().isEnabled()); // the source row's rule holds between ticks
    EXPECT_FALSE (access.midiStartButton().isEnabled());
    EXPECT_EQ (background (access.step1Label()), dim (28));
    EXPECT_EQ (background (access.step2Label()), rgb (176, 84, 255));
    EXPECT_EQ (access.resultLabel().getText(), "Extraction running - stems will load automatically when finished");
    // The worker writes its status concurrently, so ticks repeat until the status line shows the
    // bridge's latest text.
    EXPECT_TRUE (hlc::test::waitUntil ([&]
    {
        rig.tick();
        return rig.status() == rig.processor->engineBridge.getStatusText();
    })) << rig.status();

    if (! instrument)
    {
        // A running analysis disables capture.
        EXPECT_FALSE (access.captureButton().isEnabled());
    }

    // Done: the stems load into the preview on the next tick, once.
    rig.processor->cancelExtraction();
    ASSERT_TRUE (rig.waitIdle());
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::stemsScenario());
    ASSERT_TRUE (rig.processor->startExtraction (error)) << error;
    ASSERT_TRUE (rig.waitIdle());
    ASSERT_EQ (rig.processor->engineBridge.getState(), hlc::EngineState::Completed);
    access.useEnglish() = false;
    // This single tick loads the stems into the preview and sets previewAutoLoadAttempted, the
    // latch that keeps later ticks from loading them again.
    rig.tick();

    EXPECT_TRUE (access.previewAutoLoadAttempted());
    // Completion enables the stem rows, the preview and the MIDI start, and makes the drag buttons
    // visible.
    EXPECT_TRUE (rig.processor->stemPreviewPlayer.isLoaded());
    EXPECT_TRUE (access.vocalsDragButton().isVisible());
    EXPECT_TRUE (access.instrumentalDragButton().isEnabled());
    EXPECT_TRUE (access.vocalsGainSlider().isEnabled());
    EXPECT_TRUE (access.instrumentalSoloButton().isEnabled());
    EXPECT_TRUE (access.midiStartButton().isEnabled());
    EXPECT_TRUE (access.playButton().isEnabled());
    EXPECT_EQ (access.playButton().getButtonText(), "VORSCHAU START");
    // 0:02 and a maximum of 2.0 come from the 88200-frame, 44.1 kHz stems.
    EXPECT_EQ (access.previewTimeLabel().getText(), "0:00 / 0:02");
    EXPECT_EQ (access.positionSlider().getMaximum(), 2.0);
    EXPECT_EQ (background (access.step2Label()), dim (28));
    EXPECT_EQ (background (access.step3Label()), dim (28));
    EXPECT_EQ (background (access.step4Label()), dim (28));
    EXPECT_EQ (background (access.step5Label()), dim (28));
    EXPECT_EQ (access.resultLabel().getText(),
               "ERGEBNIS BEREIT | Vocals + Instrumental | 0:02 | Vorschau oder fertige Dateien in die DAW ziehen");
    EXPECT_EQ (access.resultLabel().findColour (juce::Label::textColourId), rgb (126, 220, 176));

    // Playing: the preview step lights up and the play button offers a pause.
    {
        hlc::test::HostAudioThread audio (*rig.processor, rig.head);
        audio.pauseMicroseconds = 10000;
        access.handlePlayClicked();
        // Held from here on, the host cannot play the preview to its end before the tick has looked at it.
        ASSERT_TRUE (audio.pauseAndWait());
        rig.tick();
        EXPECT_EQ (access.playButton().getButtonText(), "VORSCHAU PAUSE");
        // The preview step, step 3, takes its own colour only while the preview plays.
        EXPECT_EQ (background (access.step3Label()), rgb (74, 142, 232));
        EXPECT_EQ (access.statusLabel().getText(), utf8 ("Vorschau wird über den Plugin-Ausgang abgespielt"));
        // Stopped inside the scope, before the host audio thread ends.
        rig.processor->stopPreview();
    }
}

/*  Every tick hands the vocal engine's state to the waveform view: its progress and busy flag while a job runs,
    after one failed, or when a finished job's stems are gone; the completed state (which also starts the view's
    fade to full colour) once the job has finished with both stems. Each row first sets the view to something
    else, so only the tick can bring it where the row expects.
*/
TEST_F (WaveformView, EachTickHandsItTheVocalEnginesState)
{
    // The arrange steps build on one another in row order: running starts a hanging job, failed
    // cancels it and runs one that exits with 3, finished runs the stems script, and the last row
    // deletes the instrumental stem of that finished job.
    access.autoCaptureArmed() = false;
    hlc::AnalysisWaveformTestAccess view (access.waveformView());
    const auto& bridge = rig.processor->engineBridge;
    juce::String error;
    ASSERT_TRUE (rig.processor->setSourceFile (rig.song, error)) << error;

    const auto runToEnd = [&] (const juce::String& scenario)
    {
        rig.engine.setScenario (EditorRig::vocalRunner, scenario);
        ASSERT_TRUE (rig.processor->startExtraction (error)) << error;
        ASSERT_TRUE (rig.waitIdle());
    };

    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        bool completed; // else the bridge's own progress and busy flag
        bool busy;
    };

    const Row rows[] = {
        { "idle", [] {}, false, false },
        { "running",
          [&]
          {
              rig.engine.setScenario (EditorRig::vocalRunner, R"({"steps":[{"print":"PROGRESS|40|working"},{"hang":true}]})");
              ASSERT_TRUE (rig.processor->startExtraction (error)) << error;
              // Waits for the first progress line, so the bridge's progress is above zero and
              // cannot equal the 0.9 preset.
              ASSERT_TRUE (hlc::test::waitUntil ([&] { return bridge.getProgress() > 0.0f; }));
          },
          false, true },
        { "failed",
          [&]
          {
              rig.processor->cancelExtraction();
              ASSERT_TRUE (rig.waitIdle());
              // A script that prints progress and exits with 3 leaves the bridge Failed.
              runToEnd (R"({"steps":[{"print":"PROGRESS|40|working"}],"exit":3})");
              ASSERT_EQ (bridge.getState(), hlc::EngineState::Failed) << bridge.getStatusText();
          },
          false, false },
        { "finished with both stems",
          [&]
          {
              runToEnd (EditorRig::stemsScenario());
              ASSERT_EQ (bridge.getState(), hlc::EngineState::Completed) << bridge.getStatusText();
          },
          true, false },
        { "finished, a stem gone", [&] { ASSERT_TRUE (bridge.getArtifacts().instrumentalFile.deleteFile()); }, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.arrange();
        // An ASSERT inside arrange only returns from the lambda; this stops the row loop when one
        // failed.
        ASSERT_FALSE (HasFatalFailure());
        // The view is set to the opposite of the row's expectation: progress 0.9, the other busy
        // flag and no completion repaints; the ASSERT_NE below makes sure 0.9 cannot match by
        // chance.
        access.waveformView().setEngineProgress (0.9f);
        access.waveformView().setEngineBusy (! row.busy);
        view.setCompletionRepaints (0);
        ASSERT_NE (bridge.getProgress(), 0.9f);

        rig.tick();

        // The completed state forces full progress; every other state copies the bridge's own
        // value.
        EXPECT_FLOAT_EQ (view.engineProgress(), row.completed ? 1.0f : bridge.getProgress());
        EXPECT_EQ (view.engineBusy(), row.busy);
        // Only the completed state starts the fade, seen as at least one completion repaint.
        EXPECT_EQ (view.completionRepaints() > 0, row.completed);
    }
}

// What the timer reads is written by the audio thread and the job's worker while it ticks; run under TSan.
TEST_F (TimerConcurrency, TicksWhileTheAudioThreadRunsAndAJobFinishes)
{
    // Two progress lines with pauses, then the source copied as both stems, so the job finishes
    // while the host thread and the ticks are running.
    rig.engine.setScenario (EditorRig::vocalRunner,
                            R"({"steps":[{"print":"PROGRESS|20|a"},{"sleep":0.2},{"print":"PROGRESS|60|b"},{"sleep":0.2},)"
                            R"({"copy":{"from":"{arg:--source}","to":"{arg:--project}/stems/vocals_ai_final.wav"}},)"
                            R"({"copy":{"from":"{arg:--source}","to":"{arg:--project}/stems/instrumental.wav"}}],"exit":0})");
    // A host audio thread feeding level 0.25 with the transport playing, so processBlock runs
    // alongside every tick.
    hlc::test::HostAudioThread audio (*rig.processor, rig.head);
    audio.level = 0.25f;
    rig.head.playing = true;

    access.loadSourceFile (rig.song);
    // Ticks while waiting, so the timer reads the bridge while its worker writes it.
    ASSERT_TRUE (hlc::test::waitUntil ([&]
    {
        rig.tick();
        return ! rig.processor->engineBridge.isBusy();
    }, 20000));

    // One more tick after the job ends loads the stems into the preview.
    rig.tick();
    ASSERT_EQ (rig.processor->engineBridge.getState(), hlc::EngineState::Completed);
    EXPECT_TRUE (rig.processor->stemPreviewPlayer.isLoaded());

    access.handlePlayClicked();

    // Ticks and message pumping interleave with the audio thread playing the preview; a position
    // above zero shows blocks were processed meanwhile.
    for (int i = 0; i < 20; ++i)
    {
        rig.tick();
        hlc::test::pumpMessages (5);
    }

    EXPECT_GT (rig.processor->stemPreviewPlayer.getPositionSeconds(), 0.0);
    rig.processor->stopPreview();
}

// While the voice-clone or the MIDI job runs, the window offers only what cannot disturb it.
TEST_F (WorkflowState, VoiceCloneAndMidiJobsBusy)
{
    // The song is loaded and its extraction finished, so the MIDI button is enabled before any
    // column starts.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.waitIdle());
    rig.tick();
    ASSERT_TRUE (access.midiStartButton().isEnabled());

    const auto background = [] (juce::Label& l) { return l.findColour (juce::Label::backgroundColourId); };
    juce::String error;

    struct Column
    {
        const char* name;
        std::function<bool()> start;
        juce::Label& step;
        juce::Colour highlight;
        bool midiStartEnabled; // the MIDI button cancels its own job
    };

    // Each column starts one job with a hanging script and names the step label it should light
    // and that label's colour.
    const Column columns[] = {
        { "voice clone",
          [&]
          {
              rig.engine.setScenario (EditorRig::cloneRunner, EditorRig::hangs);
              return rig.processor->startVoiceCloneSystemTest (rig.song, false, true, 0, error);
          },
          access.step4Label(), rgb (226, 65, 184), false },
        { "MIDI",
          [&]
          {
              // A temporary MidiTestEngine on the same root installs a hanging separate.py stage
              // for the MIDI job.
              hlc::test::MidiTestEngine (rig.engine.getRoot()).installStage ("separate.py", EditorRig::hangs);
              return rig.processor->startMidiExtraction (error);
          },
          access.step5Label(), rgb (31, 171, 220), true },
    };

    for (const auto& column : columns)
    {
        SCOPED_TRACE (column.name);
        ASSERT_TRUE (column.start()) << error;
        rig.tick();

        // Whichever job runs, choosing, clearing and reloading are disabled; the refresh button
        // keeps its reload label, since only the analysis turns it into a cancel button, and step
        // 2 stays at the background of a step not active.
        EXPECT_FALSE (access.chooseFileButton().isEnabled());
        EXPECT_FALSE (access.clearButton().isEnabled());
        EXPECT_FALSE (access.refreshEngineButton().isEnabled());
        EXPECT_EQ (access.refreshEngineButton().getButtonText(), "ENGINE NEU LADEN");
        EXPECT_TRUE (access.openSourceButton().isEnabled());
        EXPECT_EQ (access.midiStartButton().isEnabled(), column.midiStartEnabled);
        EXPECT_EQ (background (column.step), column.highlight);
        EXPECT_EQ (background (access.step2Label()), juce::Colours::white.withAlpha ((juce::uint8) 28));

        if (! instrument)
        {
            EXPECT_FALSE (access.captureButton().isEnabled());
        }

        // The job's worker moves on while the timer reads it; a tick shows what the bridge reported then.
        if (rig.processor->voiceCloneBridge.isBusy())
        {
            auto& clone = rig.processor->voiceCloneBridge;
            EXPECT_TRUE (hlc::test::waitUntil ([&]
            {
                rig.tick();
                return rig.status() == clone.getStatusText() && access.overallProgress() == (double) clone.getProgress();
            })) << rig.status();
        }
        else
        {
            auto& midi = rig.processor->midiExtractionBridge;
            EXPECT_TRUE (hlc::test::waitUntil ([&]
            {
                rig.tick();
                return rig.status() == utf8 ("MIDI-Extraktion läuft | ") + juce::String (std::lround (midi.getProgress() * 100.0f)) + "%"
                    && access.overallProgress() == (double) midi.getProgress();
            })) << rig.status();
        }

        // A dropped song is refused: by the window for the voice clone, by the processor for MIDI.
        access.loadSourceFile (rig.song);
        // Either refusal text passes, without pairing each with its column.
        EXPECT_TRUE (rig.status() == "Aktuelle Analyse oder Voice Clone zuerst abbrechen/beenden."
                     || rig.status() == "Source could not be loaded: Finish or cancel the current analysis/MIDI/Voice Clone job before changing the source file.")
            << rig.status();

        // Both cancels run whatever the column, so no job is busy when the next column starts.
        rig.processor->cancelVoiceClone();
        rig.processor->cancelMidiExtraction();
        ASSERT_TRUE (rig.waitIdle());
    }
}

// The voice-clone test counts as heard once the preview holds exactly its file at 6 s or later.
TEST_F (VoiceCloneTest, HeardAtSixSecondsOfItsOwnPreviewOnly)
{
    // The song is loaded and extracted first, so the preview already holds the stems when the test
    // job runs.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.waitIdle());
    rig.tick();

    // The extraction's stems in the preview, past 6 s of nothing: not the test.
    juce::String error;
    ASSERT_TRUE (rig.processor->startVoiceCloneSystemTest (rig.song, false, true, 0, error)) << error;
    ASSERT_TRUE (rig.waitIdle());
    // The test job's vocals must exist before they can be loaded into the preview below.
    ASSERT_TRUE (rig.processor->voiceCloneBridge.getArtifacts().systemTestVocals.existsAsFile())
        << rig.processor->voiceCloneBridge.getStatusText();
    rig.tick();
    EXPECT_FALSE (access.voiceCloneTestHeard());

    ASSERT_TRUE (rig.processor->loadVoiceCloneTestPreview (error)) << error;
    // 5.99 s is not enough and 6.0 is; seeking back to 2.0 afterwards keeps the test heard, so the
    // flag latches.
    const struct { double position; bool heard; } rows[] = { { 5.99, false }, { 6.0, true }, { 2.0, true } };

    for (const auto& row : rows)
    {
        rig.processor->setPreviewPositionSeconds (row.position);
        rig.tick();
        EXPECT_EQ (access.voiceCloneTestHeard(), row.heard) << row.position;
    }

    // With the test file in the preview, the result line shows the test line instead of the
    // duration check.
    EXPECT_EQ (access.resultLabel().getText(), utf8 ("VOICE-CLONE-TEST | 12-Sekunden-Testvorschau - keine Stem-Dauerprüfung"));
}
