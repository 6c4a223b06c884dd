/*
 * Unit tests for the text helpers around engine output. They build a one-line failure message from
 * an exit code and captured output under EngineFailureTextRules, split output into lines, write
 * engine.log and append verdict lines. They also decode UTF-8 that arrives in arbitrary pieces.
 * Each test feeds fixed inputs and compares the exact strings or bytes produced.
 */
#include "bridges/EngineOutputText.h"
#include "bridges/Utf8StreamDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using hlc::EngineFailureTextRules;
using hlc::EngineOutputText;

// The vocal-extraction rules: progress lines are ignored, messages over 360 characters are cut,
// and the wording matches what the bridge tests expect.
EngineFailureTextRules vocalRules()
{
    EngineFailureTextRules r;
    r.skippedPrefixes = { "PROGRESS|" };
    r.cutLength = 360;
    r.failedPrefix = "Extraction failed (exit ";
    r.fallbackPrefix = "Extraction failed with exit code ";
    r.fallbackSuffix = ". See engine.log for details.";
    return r;
}

TEST (EngineFailureMessage, VocalRules)
{
    const auto line360 = juce::String::repeatedString ("e", 360);
    const auto line361 = juce::String::repeatedString ("f", 361);

    struct Case { const char* name; int code; juce::String output; juce::String expected; };
    // The message uses the last line that is neither blank nor skipped. The skip prefix matches
    // regardless of case ('progress|9|b'), and lines are trimmed. 360 characters are kept whole,
    // while 361 are cut to 360 plus '...'. A lone carriage return splits lines like a newline.
    const Case cases[] = {
        { "no output", 2, "", "Extraction failed with exit code 2. See engine.log for details." },
        { "only progress and blank lines", 1, "PROGRESS|5|a\n  \nprogress|9|b\r\n",
          "Extraction failed with exit code 1. See engine.log for details." },
        { "error before a trailing progress line", 1, "start\nRuntimeError: bad model\nPROGRESS|50|x\n",
          "Extraction failed (exit 1): RuntimeError: bad model" },
        { "line trimmed", 137, "   Killed  \r\n", "Extraction failed (exit 137): Killed" },
        { "360 characters kept whole", 1, line360 + "\n", "Extraction failed (exit 1): " + line360 },
        { "361 characters cut", 1, line361, "Extraction failed (exit 1): " + line361.substring (0, 360) + "..." },
        { "lone carriage returns split lines", 3, "a\rerror here\rPROGRESS|1|x", "Extraction failed (exit 3): error here" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EngineOutputText::buildFailureMessage (c.code, c.output, vocalRules()), c.expected) << c.name;
}

TEST (EngineFailureMessage, MarkerPassTakesTheLastMarkerLineFirst)
{
    EngineFailureTextRules r;
    r.markerPrefixes = { "DIRECT_SVC_ERROR:", "NEURAL_CLONE_ERROR:" };
    r.markerCutLength = 620;
    r.skippedPrefixes = { "PROGRESS|", "CHUNK|" };
    r.cutLength = 420;
    r.failedPrefix = "Voice Clone failed (exit ";
    r.fallbackPrefix = "Voice Clone failed with exit code ";
    r.fallbackSuffix = ".";

    // With marker prefixes set, the last line starting with a marker wins over later ordinary
    // lines such as 'trace'.
    EXPECT_EQ (EngineOutputText::buildFailureMessage (1, "direct_svc_error: first\nNEURAL_CLONE_ERROR: second\ntrace\nCHUNK|1\n", r),
               "Voice Clone failed (exit 1): NEURAL_CLONE_ERROR: second");
    // With no marker line, the normal pass picks the last unskipped line, CHUNK| being skipped.
    EXPECT_EQ (EngineOutputText::buildFailureMessage (1, "x\ntrace\nCHUNK|1\n", r), "Voice Clone failed (exit 1): trace");
    const auto longMarker = "DIRECT_SVC_ERROR:" + juce::String::repeatedString ("z", 700);
    // Marker lines are cut at markerCutLength (620), not at cutLength (420).
    EXPECT_EQ (EngineOutputText::buildFailureMessage (1, longMarker, r),
               "Voice Clone failed (exit 1): " + longMarker.substring (0, 620) + "...");
}

TEST (EngineOutputText, SplitLines)
{
    EXPECT_EQ (EngineOutputText::splitLines ("a\nb\r\nc\rd").joinIntoString ("|"), "a|b|c|d");
    // A trailing newline yields a final empty entry, and empty text yields one empty entry.
    EXPECT_EQ (EngineOutputText::splitLines ("a\n").size(), 2);
    EXPECT_EQ (EngineOutputText::splitLines ("").size(), 1);
}

TEST (EngineOutputText, LogHasUnixLineEndsNoBomAndVerdictLinesAppended)
{
    hlc::test::TempFolder temp;
    const auto log = temp.file ("engine.log");
    log.replaceWithText ("old content that must go");

    // CRLF becomes LF and the trailing lone CR is dropped, so the content ends in 'next' with no
    // newline. Each appended verdict is a newline, the line and a newline, giving one line break
    // before the first verdict and a blank line between the two.
    ASSERT_TRUE (EngineOutputText::writeLog (log, juce::String::fromUTF8 ("line \xc3\xa4\r\nnext\r")));
    ASSERT_TRUE (EngineOutputText::appendVerdictLine (log, "ENGINE_COMPLETION|CANCELLED"));
    ASSERT_TRUE (EngineOutputText::appendVerdictLine (log, "SECOND"));

    juce::MemoryBlock bytes;
    log.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("line \xc3\xa4\nnext\nENGINE_COMPLETION|CANCELLED\n\nSECOND\n"));
    // 0xEF would start a UTF-8 byte order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xEF);

    // Writing empty text still truncates the old log to an existing, empty file.
    ASSERT_TRUE (EngineOutputText::writeLog (log, {}));
    EXPECT_TRUE (log.existsAsFile());
    EXPECT_EQ (log.getSize(), 0);
}

TEST (Utf8StreamDecoder, CarriesSplitSequencesAndReplacesInvalidBytes)
{
    struct Case { const char* name; std::vector<std::string> pieces; std::string expected; };
    const std::string fffd = "\xEF\xBF\xBD";
    // Invalid bytes become U+FFFD one by one: overlong C0 AF gives two, a surrogate three and a
    // sequence above U+10FFFF four. A carried prefix broken by the next piece, or left unfinished
    // at flush, gives a single one. NUL is replaced too.
    const Case cases[] = {
        { "ascii", { "abc", "def" }, "abcdef" },
        { "two-byte split", { "a\xC3", "\xBC" "b" }, "a\xC3\xBC" "b" },
        { "four-byte split over three pieces", { "\xF0\x9F", "\x8E", "\xB5!" }, "\xF0\x9F\x8E\xB5!" },
        { "stray continuation", { "a\x80" "b" }, "a" + fffd + "b" },
        { "overlong", { "\xC0\xAF" }, fffd + fffd },
        { "surrogate", { "\xED\xA0\x80" }, fffd + fffd + fffd },
        { "above U+10FFFF", { "\xF4\x90\x80\x80" }, fffd + fffd + fffd + fffd },
        { "carried prefix broken by the next piece", { "\xE2\x82", "A" }, fffd + "A" },
        { "nul", { std::string ("a\0b", 3) }, "a" + fffd + "b" },
        { "unfinished at the end", { "x\xE2\x82" }, "x" + fffd },
    };

    for (const auto& c : cases)
    {
        hlc::Utf8StreamDecoder d;
        std::string out;

        for (const auto& p : c.pieces)
            d.decode (p.data(), p.size(), out);

        // flush turns any prefix still carried into a replacement character.
        d.flush (out);
        EXPECT_EQ (out, c.expected) << c.name;
    }
}

} // namespace
