/*
 * Checks the pure helpers the MIDI stage runner relies on. They read a stage's output line as
 * progress, heartbeat or nothing, find its success marker, word a failure from its log, and judge
 * MIDI files, stems and the runtime interpreter on disk. Progress cases pass the stage's start and
 * width within the whole bar plus its label, so each expected value is start + width × clamped
 * percent / 100. The disk tests build files in a temporary folder and probe each size or name
 * boundary from both sides.
 */
#include "bridges/MidiStageProtocol.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace hlc
{
namespace
{
using Kind = MidiStageProtocol::LineEffect::Kind;

// The labels interpretLine shows as the status on progress lines and puts first in heartbeat
// status; the cases hold them by reference, so they must outlive the table.
const juce::String drumsLabel = "Detecting tempo and drums MIDI";
const juce::String tonalLabel = "Extracting bass, vocal melody and chords MIDI";
const juce::String stemsLabel = "Preparing detailed stems for MIDI";

// Expected heartbeat status: the label, the separator bytes, "engine active", the seconds as given
// and " s". For example, drumsLabel with "12" ends in "engine active 12 s".
juce::String heartbeatText (const juce::String& label, const char* seconds)
{
    return label + juce::String::fromUTF8 (" \xc2\xb7 engine active ") + seconds + " s";
}

TEST (MidiStageProtocol, ProgressAndHeartbeatLines)
{
    struct Case
    {
        const char* line;
        float start, width;
        const juce::String& label;
        Kind kind;
        float progress;
        const char* heartbeatSeconds; // null: the status is the label itself
    };

    // Worked values: "50" in the 0.62/0.30 window gives 0.62 + 0.30 × 0.5 = 0.77. "150" clamps to
    // 100, so drums ends at 0.46 + 0.16 = 0.62. An empty or non-numeric percent counts as 0 and
    // yields the start, "+20" is read as 20, and a huge number clamps to 100. A negative percent,
    // a bare keyword or a space instead of "|" or ":" gives no effect, while heartbeats show a
    // missing or negative count as 0.
    const Case cases[] = {
        { "PROGRESS|50|Tracking bass", 0.62f, 0.30f, tonalLabel, Kind::progress, 0.77f, nullptr },
        { "progress:150:done", 0.46f, 0.16f, drumsLabel, Kind::progress, 0.62f, nullptr },
        { "PROGRESS:1:Private MIDI runtime started", 0.0f, 0.46f, stemsLabel, Kind::progress, 0.0046f, nullptr },
        { "  PROGRESS|100|x  ", 0.92f, 0.06f, drumsLabel, Kind::progress, 0.98f, nullptr },
        { "PROGRESS|", 0.46f, 0.16f, drumsLabel, Kind::progress, 0.46f, nullptr },
        { "PROGRESS|abc|x", 0.62f, 0.30f, tonalLabel, Kind::progress, 0.62f, nullptr },
        { "PROGRESS|+20", 0.0f, 0.46f, stemsLabel, Kind::progress, 0.092f, nullptr },
        { "PROGRESS|99999999999999|x", 0.0f, 0.46f, stemsLabel, Kind::progress, 0.46f, nullptr },
        { "PROGRESS|-5|x", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "PROGRESS", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "PROGRESS 50", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "PROGRESS:-1:x", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "HEARTBEAT|12|analyze_midi.py", 0.46f, 0.16f, drumsLabel, Kind::heartbeat, 0.0f, "12" },
        { "heartbeat|7", 0.46f, 0.16f, drumsLabel, Kind::heartbeat, 0.0f, "7" },
        { "HEARTBEAT|", 0.46f, 0.16f, drumsLabel, Kind::heartbeat, 0.0f, "0" },
        { "HEARTBEAT|-3|x", 0.46f, 0.16f, drumsLabel, Kind::heartbeat, 0.0f, "0" },
        { "HEARTBEAT", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "MIDI_STAGE_SUCCESS|analyze_midi.py", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
        { "Traceback (most recent call last):", 0.46f, 0.16f, drumsLabel, Kind::none, 0.0f, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto effect = MidiStageProtocol::interpretLine (c.line, c.start, c.width, c.label);
        ASSERT_EQ (effect.kind, c.kind);

        if (c.kind == Kind::progress)
        {
            EXPECT_NEAR (effect.progress, c.progress, 1e-6f);
            // A progress line's own message, such as "Tracking bass", is never shown; the status
            // is the stage label.
            EXPECT_EQ (effect.statusText, c.label);
        }
        else if (c.kind == Kind::heartbeat)
        {
            EXPECT_EQ (effect.statusText, heartbeatText (c.label, c.heartbeatSeconds));
        }
    }
}

TEST (MidiStageProtocol, MarkerMustBeAWholeLineInExactCase)
{
    // Only the script's file name goes into the marker; its folder path is dropped.
    const auto marker = MidiStageProtocol::successMarker ("/engine/jobs/job_1/midi_extraction/_midi_separate_runtime.py");
    EXPECT_EQ (marker, "MIDI_STAGE_SUCCESS|_midi_separate_runtime.py");

    struct Case
    {
        const char* output;
        bool found;
    };

    // Each line is trimmed of surrounding whitespace, including a tab or CR, and must then equal
    // the marker exactly. Other case, extra text on either side or a missing extension fail, and
    // empty output has no line to match.
    const Case cases[] = {
        { "PROGRESS|100|x\nMIDI_STAGE_SUCCESS|_midi_separate_runtime.py\n", true },
        { "MIDI_STAGE_SUCCESS|_midi_separate_runtime.py   \r\n", true },
        { "x\r\n\tMIDI_STAGE_SUCCESS|_midi_separate_runtime.py", true },
        { "midi_stage_success|_midi_separate_runtime.py\n", false },
        { "MIDI_STAGE_SUCCESS|_MIDI_SEPARATE_RUNTIME.PY\n", false },
        { "MIDI_STAGE_SUCCESS|_midi_separate_runtime.py and more\n", false },
        { "MIDI_STAGE_SUCCESS|_midi_separate_runtime\n", false },
        { "some text MIDI_STAGE_SUCCESS|_midi_separate_runtime.py\n", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        EXPECT_EQ (MidiStageProtocol::outputHasMarker (c.output, marker), c.found);
    }
}

TEST (MidiStageProtocol, FailureTextQuotesTheLastTellingLine)
{
    // Lengths on either side of the 280-character quote limit: 280 is quoted whole, while 300 is
    // cut to its first 280 characters plus "...".
    const auto line280 = juce::String::repeatedString ("e", 280);
    const auto line300 = juce::String::repeatedString ("f", 300);

    struct Case
    {
        juce::String log;
        int exitCode;
        juce::String expected;
    };

    // The quoted line is the last non-blank one that is not a progress, heartbeat or marker line,
    // in any case and with either separator. The validation line carrying the marker text is
    // passed over too, so the first case quotes the ValueError. Lines before the runtime-start
    // line still count. With nothing left to quote, the text is "failed with exit code N.", and a
    // negative code is printed as it is.
    const Case cases[] = {
        { "Traceback (most recent call last):\nValueError: bad stem\nHEARTBEAT|4|x\nPROGRESS|20|y\n"
          "MIDI_STAGE_VALIDATION|FAIL|MIDI_STAGE_SUCCESS|analyze_midi.py\n\n",
          1, "Drum MIDI analysis failed (exit 1): ValueError: bad stem" },
        { line300 + "\n", 1, "Drum MIDI analysis failed (exit 1): " + line300.substring (0, 280) + "..." },
        { line280 + "\n", 1, "Drum MIDI analysis failed (exit 1): " + line280 },
        { "PROGRESS:1:Private MIDI runtime started\nprogress|5|x\nheartbeat|2|x\nmidi_stage_success|a.py\n", 2,
          "Drum MIDI analysis failed with exit code 2." },
        { "an earlier stage's line\nPROGRESS:1:Private MIDI runtime started\n", 2,
          "Drum MIDI analysis failed (exit 2): an earlier stage's line" },
        { "Missing script: /x/_midi_stage_runner.py\n", -1,
          "Drum MIDI analysis failed (exit -1): Missing script: /x/_midi_stage_runner.py" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.log);
        EXPECT_EQ (MidiStageProtocol::failureText ("Drum MIDI analysis", c.exitCode, c.log), c.expected);
    }
}

TEST (MidiStageProtocol, MidiFileNeedsHeaderAndTwentyFourBytes)
{
    test::TempFolder temp;

    auto write = [&] (const char* name, juce::MemoryBlock data)
    {
        auto file = temp.file (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };

    // Zero-filled block whose first bytes, at most four, are the magic text; jmin keeps the copy
    // inside blocks shorter than four bytes.
    auto headerPadded = [] (size_t size, const char* magic)
    {
        juce::MemoryBlock block (size, true);
        std::memcpy (block.getData(), magic, juce::jmin ((size_t) 4, size));
        return block;
    };

    // 23 against 24 bytes pins the minimum size. A different or lower-case header fails even at 64
    // bytes, and so do a missing file and a folder named .mid.
    EXPECT_FALSE (MidiStageProtocol::isValidMidiFile (write ("23.mid", headerPadded (23, "MThd"))));
    EXPECT_TRUE (MidiStageProtocol::isValidMidiFile (write ("24.mid", headerPadded (24, "MThd"))));
    EXPECT_FALSE (MidiStageProtocol::isValidMidiFile (write ("riff.mid", headerPadded (64, "RIFF"))));
    EXPECT_FALSE (MidiStageProtocol::isValidMidiFile (write ("lower.mid", headerPadded (64, "mthd"))));
    EXPECT_FALSE (MidiStageProtocol::isValidMidiFile (temp.file ("missing.mid")));

    auto folder = temp.file ("folder.mid");
    folder.createDirectory();
    EXPECT_FALSE (MidiStageProtocol::isValidMidiFile (folder));
}

TEST (MidiStageProtocol, StemsAreCheckedInOrderAndBySize)
{
    test::TempFolder temp;
    const auto stems = temp.file ("stems");
    stems.createDirectory();

    auto writeStem = [&] (const char* name, size_t bytes)
    {
        juce::MemoryBlock block (bytes, true);
        stems.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    // firstMissingStem takes the job folder and returns the first of drums, bass, vocals under
    // stems that is absent or too small.
    EXPECT_EQ (MidiStageProtocol::firstMissingStem (temp.get()), stems.getChildFile ("drums.wav"));

    // 4095 bytes is one under the accepted size, so bass is reported even though the drums stem
    // written after it passes at 4096.
    writeStem ("bass.wav", 4095);
    writeStem ("other.wav", 4096);
    writeStem ("drums.wav", 4096);
    EXPECT_EQ (MidiStageProtocol::firstMissingStem (temp.get()), stems.getChildFile ("bass.wav"));

    writeStem ("bass.wav", 4096);
    EXPECT_EQ (MidiStageProtocol::firstMissingStem (temp.get()), stems.getChildFile ("vocals.wav"));

    writeStem ("vocals.wav", 5000);
    EXPECT_EQ (MidiStageProtocol::firstMissingStem (temp.get()), juce::File());
}

TEST (MidiStageProtocol, InterpreterLookupFallbacksAndUnsafeVersions)
{
    test::TempFolder temp;
    const auto root = temp.get();
    const auto runtime = root.getChildFile ("runtimes/3.0.1");
    juce::File interpreter;
    juce::String candidate;

    // On success interpreter is filled. candidate names the path looked for, which is the plain
    // python in the chosen venv when nothing is found, and interpreter is then left empty.
    auto find = [&] (const juce::String& version)
    {
        return MidiStageProtocol::findInterpreter (root, version, interpreter, candidate);
    };

    EXPECT_FALSE (find ("3.0.1"));
    EXPECT_EQ (candidate, runtime.getChildFile ("venv/bin/python").getFullPathName());
    EXPECT_EQ (interpreter, juce::File());

    runtime.getChildFile ("venv/bin").createDirectory();
    runtime.getChildFile ("venv/bin/python").replaceWithText ("");
    EXPECT_TRUE (find ("3.0.1"));
    EXPECT_EQ (interpreter, runtime.getChildFile ("venv/bin/python"));

    runtime.getChildFile ("venv/bin/python3").replaceWithText ("");
    EXPECT_TRUE (find ("3.0.1"));
    EXPECT_EQ (interpreter, runtime.getChildFile ("venv/bin/python3"));

    // A venv-arm64 folder wins even without an interpreter in it.
    runtime.getChildFile ("venv-arm64/bin").createDirectory();
    // Once venv-arm64 exists it is the only venv searched, so the lookup fails even though venv
    // still holds both interpreters.
    EXPECT_FALSE (find ("3.0.1"));
    EXPECT_EQ (candidate, runtime.getChildFile ("venv-arm64/bin/python").getFullPathName());

    // An interpreter reachable through the version text is never used.
    const auto outside = temp.file ("outside/venv/bin");
    outside.createDirectory();
    outside.getChildFile ("python3").replaceWithText ("");
    outside.getChildFile ("python").replaceWithText ("");

    // Versions with a ".." component under either slash, absolute or backslash roots and a leading
    // tilde are refused, though a usable interpreter exists where several of them lead.
    for (const auto* version : { "../outside", "x/../../outside", "..\\outside", "..", "sub/..", "sub\\..\\..",
                                 "/abs/outside", "\\abs", "~/outside", "~" })
    {
        SCOPED_TRACE (version);
        EXPECT_FALSE (find (version));
        EXPECT_EQ (interpreter, juce::File());
        // candidate is the raw joined text, not a resolved path, so a refused version appears
        // exactly as written.
        EXPECT_EQ (candidate, root.getChildFile ("runtimes").getFullPathName() + "/" + version + "/venv/bin/python");
    }

    // Nested folders and names that merely contain dots stay inside runtimes and are used.
    for (const auto* version : { "2.6 beta:1/arm", "sub/dir", "x..y/..z", "...", "2.6/./arm" })
    {
        SCOPED_TRACE (version);
        // Dots inside a name, "...", "./", spaces and colons are no escape, so each of these
        // resolves below runtimes and its python3 is used.
        const auto python = root.getChildFile ("runtimes").getChildFile (version).getChildFile ("venv/bin/python3");
        ASSERT_TRUE (python.getParentDirectory().createDirectory());
        ASSERT_TRUE (python.replaceWithText (""));
        EXPECT_TRUE (find (version));
        EXPECT_EQ (interpreter, python);
        EXPECT_TRUE (interpreter.isAChildOf (root.getChildFile ("runtimes")));
    }
}

} // namespace
} // namespace hlc
