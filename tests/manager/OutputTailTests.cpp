/*
 * Checks keepOutputTail, which keeps the last given number of characters of a command's output and
 * returns empty text when the bytes are not valid UTF-8 anywhere. Characters are counted as a
 * reader sees them: a letter with its combining mark, a joined emoji sequence, a flag and CR LF
 * each count as one and are kept or dropped whole.
 */
#include "manager/OutputTail.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using hlc::manager::keepOutputTail;

// A count of zero or less gives an empty string.
std::string repeat (const std::string& s, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += s;

    return out;
}

const std::string eAcute = "e\xcc\x81";                                              // e + combining acute
const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // man ZWJ woman ZWJ girl
const std::string flagDe = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";                        // two regional indicators

TEST (OutputTail, KeepsTheLastCharactersWithoutSplittingOne)
{
    // Each long input is exactly one character over the limit of 1600, and that one character at
    // the front is what gets dropped, for example X before 1600 accented e, or the whole family
    // sequence before 1600 c.
    const struct Case
    {
        const char* name;
        std::string output;
        std::string kept;
    } cases[] = {
        { "shorter than the limit", "removed: x\n", "removed: x\n" },
        { "exactly the limit", repeat ("a", 1600), repeat ("a", 1600) },
        { "longer: the end is kept", "HEAD" + repeat ("a", 1600), repeat ("a", 1600) },
        { "combining marks count with their letter", "X" + repeat (eAcute, 1600), repeat (eAcute, 1600) },
        { "cut right after a combining mark", "X" + eAcute + repeat ("b", 1599), eAcute + repeat ("b", 1599) },
        { "emoji sequence at the cut stays whole", "X" + family + repeat ("c", 1599), family + repeat ("c", 1599) },
        { "emoji sequence just outside goes whole", family + repeat ("c", 1600), repeat ("c", 1600) },
        { "flag at the cut", "X" + flagDe + repeat ("d", 1599), flagDe + repeat ("d", 1599) },
        { "CR LF is one character", "X\r\n" + repeat ("e", 1599), "\r\n" + repeat ("e", 1599) },
        { "nothing", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The limit counts characters, not bytes: 1600 e with a combining acute take 4800 bytes
        // and are all kept.
        const auto kept = keepOutputTail (c.output, 1600);
        EXPECT_EQ (kept.toStdString(), c.kept);
    }
}

TEST (OutputTail, OutputThatIsNotUtf8IsEmpty)
{
    const std::string cases[] = {
        "ok\xff",                   // a byte that never occurs
        "\xc0\xaf",                 // overlong slash
        "\xed\xa0\x80",             // a surrogate
        "abc\xe2\x82",              // truncated at the end
        "\xf4\x90\x80\x80",         // above U+10FFFF
        repeat ("a", 5000) + "\x80", // invalid far outside the kept part still spoils the whole output
    };

    for (const auto& bytes : cases)
        EXPECT_TRUE (keepOutputTail (bytes, 1600).isEmpty()) << bytes.size();
}
} // namespace
