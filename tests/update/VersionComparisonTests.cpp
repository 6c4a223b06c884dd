#include "update/PluginUpdateChecker.h"

#include <gtest/gtest.h>

namespace
{
using hlc::PluginUpdateChecker;

TEST (VersionComparison, CandidateAgainstCurrent)
{
    struct Case { const char* current; const char* candidate; bool newer; };
    const Case cases[] = {
        { "11.0.184", "11.0.185", true },
        { "11.0.184", "11.1", true },
        { "11.0.184", "11.0.184", false },
        { "11.0.184", "11.0", false },
        { "11.0.184", "11.0.184.1", true },
        { "11.0.184", "v11.0.184", false },
        { "11.0.184", "11.0.184-beta", false },
        { "11.0.184", "11.0.184+1", true },
        { "11.9.9", "12", true },
        { "11.0.185", "11.0.184", false },
        { "11.0.184", "11.0.185rc2", true },        // a piece's leading digits count
        { "11.0.184", "11.0.184.x.9", false },      // nothing after a piece without digits counts
        { "11.0.184", "11..185", false },           // an empty piece ends the list: 11 < 11.0.184
        { "2.0", "2_1", true },
        { "  2.0  ", "\t2.0.0\n", false },
        // Blank texts are neither newer nor older than anything.
        { "", "1.0", false },
        { "11.0.184", "", false },
        { "   ", "1.0", false },
        { "11.0.184", " \t ", false },
        // A text without digits has no parts, which compare as zeros.
        { "beta", "0.0.1", true },
        { "beta", "0", false },
        { "1.0", "beta", false },
        // A part too large for an int saturates: huge stays huge instead of wrapping to a negative number.
        { "2.0", "3000000000", true },
        { "11.0.184", "11.0.99999999999999999999", true },
        { "3000000000", "2.0", false },
        { "2147483647", "99999999999", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginUpdateChecker::isNewerVersion (c.current, c.candidate), c.newer)
            << "current '" << c.current << "', candidate '" << c.candidate << "'";
}
} // namespace
