/*
 * Turns raw engine output into lines, a one-sentence failure message and log files.
 * buildFailureMessage splits the output with splitLines, then scans it from the last line upward,
 * first for a marker line and then for any meaningful line, as the rules say, and shortens the
 * line it takes. writeLog replaces a log with the whole output and appendVerdictLine adds verdict
 * lines after it; both drop carriage returns.
 */
#include "bridges/EngineOutputText.h"

namespace hlc
{
namespace
{
// Empty prefixes are skipped, since an empty prefix would match every line.
bool beginsWithAny (const juce::String& line, const juce::StringArray& prefixes)
{
    for (const auto& p : prefixes)
        if (p.isNotEmpty() && line.startsWithIgnoreCase (p))
            return true;

    return false;
}

juce::String cut (const juce::String& line, int length)
{
    // A length of 0 or less means no cut; length 5 turns "abcdefgh" into "abcde...".
    if (length > 0 && line.length() > length)
        return line.substring (0, length) + "...";

    return line;
}
} // namespace

juce::StringArray EngineOutputText::splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
        {
            // The last segment is always added, so "" gives one empty line and "a\n" gives "a" and
            // "".
            lines.add (juce::String (lineStart, p));
            break;
        }

        if (c == '\n' || c == '\r')
        {
            lines.add (juce::String (lineStart, p));
            ++p;

            // "\r\n" is one break, not two with an empty line between.
            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
            continue;
        }

        ++p;
    }

    return lines;
}

juce::String EngineOutputText::buildFailureMessage (int exitCode, const juce::String& output,
                                                    const EngineFailureTextRules& rules)
{
    const auto lines = splitLines (output);
    const auto code = juce::String (exitCode);

    if (! rules.markerPrefixes.isEmpty())
    {
        // Scanning from the bottom makes the latest marker win over earlier ones.
        for (int i = lines.size(); --i >= 0;)
        {
            const auto line = lines[i].trim();

            if (beginsWithAny (line, rules.markerPrefixes))
                return rules.failedPrefix + code + "): " + cut (line, rules.markerCutLength);
        }
    }

    for (int i = lines.size(); --i >= 0;)
    {
        const auto line = lines[i].trim();

        if (line.isEmpty() || beginsWithAny (line, rules.skippedPrefixes))
            continue;

        return rules.failedPrefix + code + "): " + cut (line, rules.cutLength);
    }

    // Reached when every line is empty or skipped, including empty output.
    return rules.fallbackPrefix + code + rules.fallbackSuffix;
}

bool EngineOutputText::writeLog (const juce::File& file, const juce::String& text)
{
    const auto clean = text.removeCharacters ("\r");

    // Not File::replaceWithData: that deletes the file when there is nothing to write, and an engine that
    // printed nothing must still leave an (empty) log behind.
    juce::FileOutputStream out (file);

    // FileOutputStream opens an existing file at its end, so the position is reset and the rest
    // cut off to replace the earlier content.
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    out.write (clean.toRawUTF8(), clean.getNumBytesAsUTF8());
    out.flush();
    return out.getStatus().wasOk();
}

bool EngineOutputText::appendVerdictLine (const juce::File& file, const juce::String& line)
{
    // The leading "\n" starts the verdict on its own line even when the log does not end in a line
    // break.
    const auto text = "\n" + line.removeCharacters ("\r") + "\n";
    return file.appendData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace hlc
