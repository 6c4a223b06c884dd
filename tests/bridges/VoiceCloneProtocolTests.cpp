/*
 * Pins down the text protocol between the plugin and the Voice Clone runner.
 * VoiceCloneProtocol::filesFor and buildArguments turn a VoiceCloneJobRequest into the exact
 * argument list for a system test or a full song. interpretLine turns each output line into a
 * VoiceCloneLineEffect, given the current progress and the display and job languages; that effect
 * carries status, progress, GPU, heartbeat and register data. buildFailureMessage and parseInteger
 * cover the failure text and the number parsing used for it all. The cases are tables, so each
 * rule shows up as one input and one expected result.
 */
#include "bridges/VoiceCloneProtocol.h"

#include <gtest/gtest.h>

namespace hlc
{
namespace
{

// Expected texts with umlauts are built from UTF-8, so they compare equal to the German strings
// the protocol returns.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Paths with blanks ("job 1", "my voice.wav") show that each path goes into the arguments as a
// single item, without quoting; the job files come from filesFor, as in real use.
VoiceCloneJobRequest makeRequest (bool systemTest)
{
    const juce::File project ("/jobs/job 1");
    VoiceCloneJobRequest request;
    request.interpreter = juce::File ("/engine/runtimes/2.6/venv/bin/python3");
    request.runner = juce::File ("/engine/render_direct_singing_voice_conversion.py");
    request.engineRoot = juce::File ("/engine");
    request.performanceSource = project.getChildFile ("stems/vocals_ai_final.wav");
    request.reference = juce::File ("/home/me/my voice.wav");
    request.files = VoiceCloneProtocol::filesFor (project, systemTest);
    request.systemTest = systemTest;
    return request;
}

// Lays out the full command line: interpreter, the "-X utf8 -u" Python flags, runner, the inputs,
// then the outputs of the job kind. The system test adds a raw Seed-VC output and a 12-second
// preview, and the full song has neither. Both kinds share the tuning block, and the caller's
// register and language arguments close the list.
juce::StringArray expectedArguments (bool systemTest, const juce::StringArray& registerAndLanguage)
{
    const juce::String stems = "/jobs/job 1/stems/";
    juce::StringArray expected { "/engine/runtimes/2.6/venv/bin/python3", "-X", "utf8", "-u",
                                 "/engine/render_direct_singing_voice_conversion.py",
                                 "--engine-root", "/engine",
                                 "--performance-reference", stems + "vocals_ai_final.wav",
                                 "--target-voice", "/home/me/my voice.wav" };
    if (systemTest)
        expected.addArray ({ "--raw-output", stems + "vocals_singer_replaced_systemtest_raw_seedvc.wav",
                             "--performance-source-output", stems + "singer_replacement_systemtest_source.wav",
                             "--output", stems + "vocals_singer_replaced_systemtest.wav",
                             "--manifest", "/jobs/job 1/singer_replacement_systemtest.json",
                             "--device", "auto", "--preview-duration", "12.0" });
    else
        expected.addArray ({ "--performance-source-output", stems + "singer_replacement_aligned_performance.wav",
                             "--output", stems + "vocals_singer_replaced_preview.wav",
                             "--manifest", "/jobs/job 1/singer_replacement_10.19.json",
                             "--device", "auto" });

    // Only the resume file and the two bridge time limits differ by kind: 240 s idle and 900 s
    // total for a system test, against 1200 s and 21600 s for a full song.
    expected.addArray ({ "--chunk-seconds", "20", "--chunk-overlap-seconds", "1.5", "--resume-state",
                         systemTest ? "/jobs/job 1/voice_clone_systemtest_resume.json"
                                    : "/jobs/job 1/voice_clone_full_resume.json",
                         "--diffusion-steps", "40", "--silence-threshold-db", "-50", "--source-audio-mix", "0",
                         "--generated-consonant-clarity", "0.08",
                         "--bridge-idle-timeout-seconds", systemTest ? "240" : "1200",
                         "--bridge-max-runtime-seconds", systemTest ? "900" : "21600" });
    // Register and language arguments always come last.
    expected.addArray (registerAndLanguage);
    return expected;
}

TEST (VoiceCloneProtocol, commandLinesOfBothJobKinds)
{
    struct Case
    {
        const char* name;
        bool systemTest, automatic;
        int shift;
        bool english;
        juce::StringArray tail;
    };

    // The shift is clamped to ±36 semitones (48 gives 36, -40 gives -36); the automatic register
    // only applies to system tests, so a full song with the flag set still passes its explicit
    // shift; the language becomes "en" or "de".
    const Case cases[] {
        { "test, automatic register", true, true, 7, false, { "--auto-octave-shift", "--ui-language", "de" } },
        { "test, chosen register", true, false, -24, true, { "--semi-tone-shift", "-24", "--ui-language", "en" } },
        { "test, shift above the limit", true, false, 48, false, { "--semi-tone-shift", "36", "--ui-language", "de" } },
        { "full song ignores the automatic flag", false, true, 12, true,
          { "--semi-tone-shift", "12", "--ui-language", "en" } },
        { "full song, shift below the limit", false, false, -40, false,
          { "--semi-tone-shift", "-36", "--ui-language", "de" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = makeRequest (c.systemTest);
        request.automaticRegister = c.automatic;
        request.semitoneShift = c.shift;
        request.english = c.english;
        // Compared as one joined string, so a failure prints both command lines in full.
        EXPECT_EQ (VoiceCloneProtocol::buildArguments (request).joinIntoString ("\n"),
                   expectedArguments (c.systemTest, c.tail).joinIntoString ("\n"));
    }
}

TEST (VoiceCloneProtocol, jobFilesOfBothKinds)
{
    const juce::File project ("/jobs/j");
    const auto test = VoiceCloneProtocol::filesFor (project, true);
    const auto full = VoiceCloneProtocol::filesFor (project, false);
    EXPECT_EQ (test.log.getFullPathName(), "/jobs/j/voice_clone_systemtest.log");
    EXPECT_EQ (full.log.getFullPathName(), "/jobs/j/voice_clone_full.log");
    // A full-song job has no raw output, so that member stays a default File.
    EXPECT_EQ (full.rawOutput, juce::File());
}

// One line fed to the parser and what it must do.
struct LineCase
{
    const char* line;
    // Progress already shown before the line arrives, from 0 to 1.
    float progressBefore;
    // Display language of the plugin and language the job was started in; they may differ.
    bool displayEnglish, jobEnglish;
    VoiceCloneLineEffect::Kind kind;
    float progressAfter; // negative: unchanged
    juce::String status;
    // Only set when the line names a CUDA device under the conditions tested below.
    juce::String gpuName = {};
};

TEST (VoiceCloneProtocol, progressAndChunkLines)
{
    using K = VoiceCloneLineEffect::Kind;
    // PROGRESS: the percentage becomes a fraction that never goes down and is capped at 1.0;
    // negative or non-numeric values keep the old progress. The keyword ignores case and
    // surrounding blanks, underscores become spaces, and only the first text field is kept. Blank
    // text becomes the default text. When the job language differs from the display language, a
    // generic "..." text replaces the runner's text and no GPU name is taken. The GPU name is only
    // picked up from 25 percent on.
    const LineCase cases[] {
        { "PROGRESS|40|Rendering_new_vocals", 0.02f, true, true, K::Status, 0.40f, "Rendering new vocals" },
        { "PROGRESS|30|Later but lower", 0.40f, true, true, K::Status, 0.40f, "Later but lower" },
        { "  progress|150|  Too much  \r", 0.1f, true, true, K::Status, 1.0f, "Too much" },
        { "PROGRESS|-5|Negative", 0.1f, true, true, K::Status, 0.1f, "Negative" },
        { "PROGRESS|abc|No number", 0.3f, true, true, K::Status, 0.3f, "No number" },
        { "PROGRESS|50|", 0.0f, true, true, K::Status, 0.5f, "Voice Clone processing" },
        { "PROGRESS|50|", 0.0f, false, false, K::Status, 0.5f, "Voice Clone wird verarbeitet" },
        { "PROGRESS|50|Gesang wird berechnet", 0.0f, true, false, K::Status, 0.5f, "Voice Clone processing..." },
        { "PROGRESS|50|Rendering", 0.0f, false, true, K::Status, 0.5f, "Voice Clone wird verarbeitet..." },
        { "PROGRESS|60|Part one|part two", 0.0f, true, true, K::Status, 0.6f, "Part one" },
        { "PROGRESS|25|Using CUDA device: RTX 4090", 0.0f, true, true, K::Status, 0.25f,
          "Using CUDA device: RTX 4090", "RTX 4090" },
        { "PROGRESS|24|Using CUDA device: RTX 4090", 0.0f, true, true, K::Status, 0.24f,
          "Using CUDA device: RTX 4090" },
        { "PROGRESS|25|Using cuda device:   ", 0.0f, true, true, K::Status, 0.25f, "Using cuda device:" },
        { "PROGRESS|25|Using CUDA device: RTX", 0.0f, true, false, K::Status, 0.25f, "Voice Clone processing..." },
        { "PROGRESS|70", 0.0f, true, true, K::Ignored, -1.0f, {} },

        { "CHUNK|1|4", 0.02f, true, true, K::Status, 0.24f, "Voice Clone chunk 1/4 active" },
        { "CHUNK|1|4|complete", 0.02f, true, true, K::Status, 0.375f, "Voice Clone chunk 1/4 complete" },
        { "CHUNK|4|4|RESUME", 0.02f, false, false, K::Status, 0.78f, "Voice-Clone-Abschnitt 4/4 abgeschlossen" },
        { "CHUNK|0|0", 0.02f, true, true, K::Status, 0.24f, "Voice Clone chunk 1/1 active" },
        { "CHUNK|0|0|complete", 0.02f, false, false, K::Status, 0.78f, "Voice-Clone-Abschnitt 1/1 abgeschlossen" },
        { "CHUNK|9|4|complete", 0.02f, true, true, K::Status, 0.80f, "Voice Clone chunk 9/4 complete" },
        { "CHUNK|2|4", 0.9f, true, true, K::Status, 0.9f, "Voice Clone chunk 2/4 active" },
        { "CHUNK|2|4|other", 0.0f, false, true, K::Status, 0.375f, "Voice-Clone-Abschnitt 2/4 aktiv" },
        { "CHUNK|2", 0.0f, true, true, K::Ignored, -1.0f, {} },

        { "CROSS_REGISTER_MODE|x", 0.3f, true, true, K::Status, -1.0f,
          "Cross-register quality mode active - conservative neural render" },
        { "cross_register_mode|", 0.3f, false, true, K::Status, -1.0f,
          utf8 ("Cross-Register-Qualitätsmodus aktiv - konservative neuronale Berechnung") },
        { "DEVICE|cuda", 0.3f, true, true, K::Ignored, -1.0f, {} },
        { "NEURAL_CLONE_ERROR: broken", 0.3f, true, true, K::Ignored, -1.0f, {} },
        { "", 0.3f, true, true, K::Ignored, -1.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The same call serves every line kind; the current progress is passed in because most
        // line kinds only raise it.
        const auto effect = VoiceCloneProtocol::interpretLine (c.line, c.progressBefore, c.displayEnglish, c.jobEnglish);
        EXPECT_EQ (effect.kind, c.kind);
        // Unchanged progress is reported as a negative value, which the -1 expectations match.
        EXPECT_NEAR (effect.progress, c.progressAfter, 1.0e-6);
        EXPECT_EQ (effect.status, c.status);
        EXPECT_EQ (effect.gpuName, c.gpuName);
        // None of these lines carry register data; that is only set by VOICE_OCTAVE_SELECTION.
        EXPECT_FALSE (effect.hasRegister);
    }
}

// Heartbeats raise the progress in small steps until it stops at 0.795 and never lower a progress
// that is already higher.
TEST (VoiceCloneProtocol, heartbeatsCreepUpToTheirCapAndNameTheDevice)
{
    float progress = 0.02f;
    int beats = 0;

    // Bounded at 1000 beats so a heartbeat that keeps rising cannot hang the test; the loop ends
    // at the first beat that adds nothing.
    for (; beats < 1000; ++beats)
    {
        const auto effect = VoiceCloneProtocol::interpretLine ("HEARTBEAT|cpu|12", progress, true, true);
        ASSERT_EQ (effect.kind, VoiceCloneLineEffect::Kind::Heartbeat);
        ASSERT_GE (effect.progress, progress);

        if (effect.progress == progress)
            break;

        progress = effect.progress;
    }

    EXPECT_NEAR (progress, 0.795f, 1.0e-6);
    // About (0.795 - 0.02) / 0.002 ≈ 388 beats, so each beat adds roughly 0.002.
    EXPECT_NEAR (beats, (0.795 - 0.02) / 0.002, 2.0);
    EXPECT_FLOAT_EQ (VoiceCloneProtocol::interpretLine ("HEARTBEAT|cpu|1", 0.80f, true, true).progress, 0.80f);

    struct Case { const char* line; const char* device; int seconds; bool cuda; };
    // The device field is trimmed, a negative or missing seconds field becomes 0, and "cuda" in
    // any case sets the CUDA flag.
    const Case cases[] { { "HEARTBEAT|CUDA|42", "CUDA", 42, true },
                         { "HEARTBEAT| mps |-3", "mps", 0, false },
                         { "HEARTBEAT|", "", 0, false },
                         { "HEARTBEAT|cuda", "cuda", 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto effect = VoiceCloneProtocol::interpretLine (c.line, 0.5f, true, true);
        EXPECT_EQ (effect.heartbeatDevice, c.device);
        EXPECT_EQ (effect.heartbeatSeconds, c.seconds);
        EXPECT_EQ (effect.cudaHeartbeat, c.cuda);
    }

    // Any case of "cuda" is named GPU/CUDA; every other device, including mps, is shown as CPU.
    EXPECT_EQ (VoiceCloneProtocol::makeHeartbeatText ("CUDA", 42, true),
               "Singer replacement is running on GPU/CUDA | active for 42 s");
    EXPECT_EQ (VoiceCloneProtocol::makeHeartbeatText ("mps", 7, true),
               "Singer replacement is running on CPU | active for 7 s");
    EXPECT_EQ (VoiceCloneProtocol::makeHeartbeatText ("cuda", 42, false),
               utf8 ("Sänger-Austausch läuft auf GPU/CUDA | aktiv seit 42 s"));
    EXPECT_EQ (VoiceCloneProtocol::makeHeartbeatText ("cpu", 3, false),
               utf8 ("Sänger-Austausch läuft auf CPU | aktiv seit 3 s"));
}

TEST (VoiceCloneProtocol, registerAndCompatibilityLines)
{
    struct Case
    {
        const char* line;
        bool english;
        juce::String status;
        bool hasRegister;
        int appliedShift;
        double delta;
    };

    // The text shows the manifest's octave count and shift, saturated to the int range, while
    // appliedSemitoneShift is clamped to ±36 (40 gives 36). A missing or unrepresentable register
    // delta (1e400) becomes 0, and an empty object reads as the original register. A payload that
    // is not a JSON object is ignored. Compatibility lines only produce text for risk "high" or
    // "extreme" in any case, with the gap rounded to one decimal (7.26 gives 7.3).
    const Case cases[] {
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": -1, "semiToneShift": -12, "registerDeltaSemitones": -11.5})",
          true, "Voice register: 1 octave lower (-12 st)", true, -12, -11.5 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": -1, "semiToneShift": -12, "registerDeltaSemitones": -11.5})",
          false, "Stimmlage: 1 Oktave tiefer (-12 HT)", true, -12, -11.5 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": 2, "semiToneShift": 24, "registerDeltaSemitones": 23})",
          true, "Voice register: 2 octaves higher (24 st)", true, 24, 23.0 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": 2, "semiToneShift": 24})",
          false, utf8 ("Stimmlage: 2 Oktaven höher (24 HT)"), true, 24, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": 3, "semiToneShift": 40, "registerDeltaSemitones": 1e400})",
          true, "Voice register: 3 octaves higher (40 st)", true, 36, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|{"other": 1})", true, "Voice register: original register (0 st)", true, 0, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": 0, "semiToneShift": 0})", false,
          "Stimmlage: Originaltonlage (0 HT)", true, 0, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|{"appliedOctaves": 1e300, "semiToneShift": -9e300})", true,
          "Voice register: 2147483647 octaves higher (-2147483648 st)", true, -36, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|[1, 2])", true, {}, false, 0, 0.0 },
        { R"(VOICE_OCTAVE_SELECTION|not json)", true, {}, false, 0, 0.0 },
        { R"(VOICE_REFERENCE_COMPATIBILITY|{"risk": "Extreme", "absoluteRegisterDeltaSemitones": 12.04})", true,
          "Large voice-register gap: 12.0 semitones | cross-register quality mode", false, 0, 0.0 },
        { R"(VOICE_REFERENCE_COMPATIBILITY|{"risk": "HIGH", "absoluteRegisterDeltaSemitones": 7.26})", false,
          utf8 ("Großer Stimmregister-Abstand: 7.3 Halbtöne | Cross-Register-Qualitätsmodus"), false, 0, 0.0 },
        { R"(VOICE_REFERENCE_COMPATIBILITY|{"risk": "medium", "absoluteRegisterDeltaSemitones": 5})", true, {}, false,
          0, 0.0 },
        { R"(VOICE_REFERENCE_COMPATIBILITY|"high")", true, {}, false, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The job language stays English, so only the display language picks the text here.
        const auto effect = VoiceCloneProtocol::interpretLine (c.line, 0.3f, c.english, true);
        EXPECT_EQ (effect.kind, c.status.isEmpty() ? VoiceCloneLineEffect::Kind::Ignored
                                                   : VoiceCloneLineEffect::Kind::Status);
        EXPECT_LT (effect.progress, 0.0f); // these lines never move the progress
        EXPECT_EQ (effect.status, c.status);
        EXPECT_EQ (effect.hasRegister, c.hasRegister);
        EXPECT_EQ (effect.appliedSemitoneShift, c.appliedShift);
        EXPECT_DOUBLE_EQ (effect.registerDeltaSemitones, c.delta);
    }
}

TEST (VoiceCloneProtocol, failureTextPrefersTheErrorMarkerThenTheLastOrdinaryLine)
{
    // Longer than both cut limits (620 for a marker line, 420 for an ordinary line).
    const juce::String longError = "NEURAL_CLONE_ERROR: " + juce::String::repeatedString ("e", 700);
    const juce::String longLine = juce::String::repeatedString ("x", 500);

    struct Case { const char* name; int exitCode; juce::String output; juce::String expected; };
    // Marker lines (NEURAL_CLONE_ERROR or DIRECT_SVC_ERROR, any case) win, and the last one
    // counts, trimmed. Without a marker, the last non-blank line that is not a protocol line is
    // used. A lone "\r" also ends a line. Each cut keeps the first characters (marker included)
    // and appends "...". When neither kind of line exists, a generic message with the exit code is
    // returned.
    const Case cases[] {
        { "marker beats later ordinary lines", 2,
          "PROGRESS|10|x\nNEURAL_CLONE_ERROR: reference is silent\nTraceback cleanup\nmore text\n",
          "Voice Clone failed (exit 2): NEURAL_CLONE_ERROR: reference is silent" },
        { "last of two markers, any case, trimmed", 1,
          "DIRECT_SVC_ERROR: first\n  direct_svc_error: second  \r\nPROGRESS|50|x\n",
          "Voice Clone failed (exit 1): direct_svc_error: second" },
        { "marker cut at 620", 3, longError + "\n",
          "Voice Clone failed (exit 3): " + longError.substring (0, 620) + "..." },
        { "protocol lines skipped", 4,
          "Real problem here\r\nPROGRESS|1|a\nCHUNK|1|2\nHEARTBEAT|cpu|3\nDEVICE|cpu\n"
          "VOICE_REFERENCE_COMPATIBILITY|{}\nVOICE_OCTAVE_SELECTION|{}\ncross_register_mode|x\n  \n",
          "Voice Clone failed (exit 4): Real problem here" },
        { "ordinary line cut at 420", 5, longLine + "\rPROGRESS|9|z",
          "Voice Clone failed (exit 5): " + longLine.substring (0, 420) + "..." },
        { "line of exactly 420 kept whole", 5, longLine.substring (0, 420),
          "Voice Clone failed (exit 5): " + longLine.substring (0, 420) },
        { "nothing usable", -1, "PROGRESS|10|x\nHEARTBEAT|cpu|1\n\n",
          "Voice Clone failed with exit code -1. See the Voice Clone log for details." },
        { "no output", 0, "", "Voice Clone failed with exit code 0. See the Voice Clone log for details." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (VoiceCloneProtocol::buildFailureMessage (c.exitCode, c.output), c.expected);
    }
}

TEST (VoiceCloneProtocol, integersSaturateInsteadOfWrapping)
{
    // Leading blanks are skipped, and reading stops at the first non-digit; text with no leading
    // number gives 0, and values past the int range stick at its limits.
    EXPECT_EQ (VoiceCloneProtocol::parseInteger (" 42abc"), 42);
    EXPECT_EQ (VoiceCloneProtocol::parseInteger ("-7"), -7);
    EXPECT_EQ (VoiceCloneProtocol::parseInteger ("+7"), 7);
    EXPECT_EQ (VoiceCloneProtocol::parseInteger ("x1"), 0);
    EXPECT_EQ (VoiceCloneProtocol::parseInteger ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (VoiceCloneProtocol::parseInteger ("-99999999999999999999"), std::numeric_limits<int>::min());
}

} // namespace
} // namespace hlc
