/*
 * Holds the stateless rules of the MIDI stage protocol that the MIDI bridge drives: the four
 * stages with their arguments and progress windows, and how an output line becomes a progress or
 * heartbeat update. It also defines the success marker each stage must print, builds the failure
 * message, and checks the runtime interpreter, the stems and the MIDI files. Each function works
 * only from its arguments and the file system.
 */
#include "bridges/MidiStageProtocol.h"

#include "bridges/EngineOutputText.h"

#include <limits>

namespace hlc
{
namespace
{
// Integer value of a token: optional leading blanks, an optional sign, then decimal digits; anything
// else ends the number, no digits give 0. Saturates instead of wrapping on absurdly long numbers.
int leadingInteger (const juce::String& token)
{
    // Examples: " 42%" gives 42, "-5" gives -5, "+7x" gives 7, and "abc" or an empty token gives
    // 0.
    auto p = token.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    long long value = 0;

    while (p.isDigit())
    {
        // Clamped at every digit, so "99999999999" gives 2147483647 and its negative gives
        // -2147483647.
        value = juce::jmin (value * 10 + (long long) (*p - '0'), (long long) std::numeric_limits<int>::max());
        ++p;
    }

    return (int) (negative ? -value : value);
}

bool startsWithIgnoringCase (const juce::String& text, const char* prefix)
{
    return text.startsWithIgnoreCase (prefix);
}

// Tokens of a line split at a separator, empty tokens kept (also a last one after a trailing separator).
juce::StringArray splitKeepingEmpty (const juce::String& line, const juce::String& separator)
{
    // Example: "PROGRESS||" split at "|" gives "PROGRESS", "" and "".
    juce::StringArray tokens;
    int from = 0;

    for (;;)
    {
        const auto at = line.indexOf (from, separator);

        if (at < 0)
        {
            tokens.add (line.substring (from));
            return tokens;
        }

        tokens.add (line.substring (from, at));
        from = at + separator.length();
    }
}
} // namespace

MidiStageProtocol::LineEffect MidiStageProtocol::interpretLine (const juce::String& rawLine, float windowStart,
                                                                float windowWidth, const juce::String& stageLabel)
{
    // Trimmed so that leading blanks or a trailing "\r" cannot hide a prefix.
    const auto line = rawLine.trim();
    LineEffect effect;

    juce::String separator;

    // Prefixes match in any case; the "|" form is tried first.
    if (startsWithIgnoringCase (line, "PROGRESS|"))
        separator = "|";
    else if (startsWithIgnoringCase (line, "PROGRESS:"))
        separator = ":";

    if (separator.isNotEmpty())
    {
        const auto tokens = splitKeepingEmpty (line, separator);

        // A line starting with a progress prefix always yields at least two tokens, and an empty
        // percent gives 0, i.e. the window start.
        if (tokens.size() >= 2)
        {
            const auto percent = leadingInteger (tokens[1]);

            // A negative percent such as "PROGRESS|-3" leaves the effect as none.
            if (percent >= 0)
            {
                effect.kind = LineEffect::Kind::progress;
                // For the drums window (0.46, 0.16), 50 gives 0.46 + 0.16 * 0.5 = 0.54. Percents
                // above 100 are capped, so 150 gives 0.62.
                effect.progress = juce::jlimit (0.0f, 1.0f,
                                                windowStart + windowWidth * (float) juce::jmin (percent, 100) / 100.0f);
                effect.statusText = stageLabel;
            }
        }

        // Any line with a progress prefix ends here, used or not, so it is never taken as a
        // heartbeat.
        return effect;
    }

    if (startsWithIgnoringCase (line, "HEARTBEAT|"))
    {
        const auto tokens = splitKeepingEmpty (line, "|");
        // A missing or negative seconds value shows as 0.
        const auto seconds = tokens.size() >= 2 ? juce::jmax (0, leadingInteger (tokens[1])) : 0;
        effect.kind = LineEffect::Kind::heartbeat;
        effect.statusText = stageLabel + juce::String::fromUTF8 (" \xc2\xb7 engine active ") + juce::String (seconds)
                          + " s";
    }

    return effect;
}

juce::String MidiStageProtocol::successMarker (const juce::String& stageScriptPath)
{
    // Only the file name counts: "/x/analyze_midi.py" gives "MIDI_STAGE_SUCCESS|analyze_midi.py".
    return "MIDI_STAGE_SUCCESS|" + juce::File (stageScriptPath).getFileName();
}

bool MidiStageProtocol::outputHasMarker (const juce::String& stageOutput, const juce::String& marker)
{
    // The whole trimmed line must equal the marker; a marker inside other text does not count.
    for (const auto& line : EngineOutputText::splitLines (stageOutput))
        if (line.trim() == marker)
            return true;

    return false;
}

juce::String MidiStageProtocol::failureText (const juce::String& failureName, int exitCode,
                                             const juce::String& logText)
{
    EngineFailureTextRules rules;
    // Protocol lines are skipped, so the message is built from the engine's own output.
    rules.skippedPrefixes = { "PROGRESS|", "PROGRESS:", "HEARTBEAT|", "MIDI_STAGE_SUCCESS|", "MIDI_STAGE_VALIDATION|" };
    rules.cutLength = failureCutLength;
    rules.failedPrefix = failureName + " failed (exit ";
    rules.fallbackPrefix = failureName + " failed with exit code ";
    rules.fallbackSuffix = ".";
    return EngineOutputText::buildFailureMessage (exitCode, logText, rules);
}

bool MidiStageProtocol::isValidMidiFile (const juce::File& file)
{
    // Only the size floor and the four-byte "MThd" header are checked; the rest of the file is not
    // parsed.
    if (! file.existsAsFile() || file.getSize() < minimumMidiBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    char header[4] = {};
    return in.read (header, 4) == 4 && std::memcmp (header, "MThd", 4) == 0;
}

juce::File MidiStageProtocol::firstMissingStem (const juce::File& midiJobFolder)
{
    const auto stems = midiJobFolder.getChildFile ("stems");

    // The list order decides which missing stem is reported when several are missing.
    for (const auto* name : { "drums.wav", "bass.wav", "vocals.wav", "other.wav" })
    {
        const auto stem = stems.getChildFile (name);

        if (! stem.existsAsFile() || stem.getSize() < minimumStemBytes)
            return stem;
    }

    return {};
}

std::array<juce::File, 5> MidiStageProtocol::midiFiles (const juce::File& midiFolder)
{
    // Callers rely on this fixed order by index: drums, bass, vocal melody, chords, complete.
    return { midiFolder.getChildFile ("drums_type1.mid"), midiFolder.getChildFile ("bass.mid"),
             midiFolder.getChildFile ("vocal_melody.mid"), midiFolder.getChildFile ("chords.mid"),
             midiFolder.getChildFile ("complete_type1.mid") };
}

bool MidiStageProtocol::isSafeRuntimeVersion (const juce::String& runtimeVersion)
{
    // Nested folders under runtimes are a valid layout; only a path that leaves runtimes is refused. A
    // leading "~" counts as absolute for juce::File, and a backslash is taken as a separator too, so the
    // rule holds wherever the engine folder is read.
    if (runtimeVersion.startsWithChar ('/') || runtimeVersion.startsWithChar ('\\')
        || runtimeVersion.startsWithChar ('~'))
        return false;

    juce::StringArray components;
    components.addTokens (runtimeVersion, "/\\", {});
    return ! components.contains ("..");
}

bool MidiStageProtocol::findInterpreter (const juce::File& engineRoot, const juce::String& runtimeVersion,
                                         juce::File& interpreter, juce::String& lastCandidate)
{
    interpreter = juce::File();
    const auto runtimes = engineRoot.getChildFile ("runtimes");

    if (! isSafeRuntimeVersion (runtimeVersion))
    {
        // Named as written, never resolved or looked at: the version must not pick a folder elsewhere.
        lastCandidate = runtimes.getFullPathName() + "/" + runtimeVersion + "/venv/bin/python";
        return false;
    }

    const auto runtime = runtimes.getChildFile (runtimeVersion);
    // venv-arm64 is preferred when it exists, and inside it python3 is preferred over python.
    auto environment = runtime.getChildFile ("venv-arm64");

    if (! environment.isDirectory())
        environment = runtime.getChildFile ("venv");

    auto candidate = environment.getChildFile ("bin").getChildFile ("python3");

    if (! candidate.existsAsFile())
        candidate = environment.getChildFile ("bin").getChildFile ("python");

    // Set on success as well, so it always names the last path looked at.
    lastCandidate = candidate.getFullPathName();

    if (! candidate.existsAsFile())
        return false;

    interpreter = candidate;
    return true;
}

std::array<MidiStage, 4> MidiStageProtocol::stages (const juce::File& engineRoot, const juce::File& midiJobFolder,
                                                    const juce::File& source)
{
    const auto job = midiJobFolder.getFullPathName();

    // The windows run 0-0.46, 0.46-0.62, 0.62-0.92 and 0.92-0.98, so stage progress peaks at 0.98
    // and the bridge sets 1.0 itself. The first stage runs the staged copy in the job folder, not
    // the engine's separate.py.
    return { {
        { "Preparing detailed stems for MIDI", "MIDI stem separation", 0.0f, 0.46f,
          { midiJobFolder.getChildFile ("_midi_separate_runtime.py").getFullPathName(), "--source",
            source.getFullPathName(), "--output", job, "--quality", "Hoch", "--device", "auto", "--stem-mode",
            "detail" } },
        { "Detecting tempo and drums MIDI", "Drum MIDI analysis", 0.46f, 0.16f,
          { engineRoot.getChildFile ("analyze_midi.py").getFullPathName(), "--project", job } },
        { "Extracting bass, vocal melody and chords MIDI", "Tonal MIDI analysis", 0.62f, 0.30f,
          { engineRoot.getChildFile ("analyze_tonal.py").getFullPathName(), "--project", job, "--bass", "--vocals",
            "--chords" } },
        { "Comparing MIDI analysis engines", "Multi-engine MIDI comparison", 0.92f, 0.06f,
          { engineRoot.getChildFile ("midi_multi_engine.py").getFullPathName(), "--project", job } },
    } };
}

} // namespace hlc
