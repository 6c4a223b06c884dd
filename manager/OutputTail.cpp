/*
 * Converts a program's raw output bytes to UTF-16 with ICU and rejects the whole input if any
 * sequence is ill-formed. It then walks a grapheme-cluster break iterator back from the end to
 * find where the last `characters` clusters begin, and returns that tail as a juce::String. Every
 * failure, from empty input to a missing iterator, yields an empty string.
 */
#include "manager/OutputTail.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <limits>
#include <memory>
#include <vector>

namespace hlc::manager
{

juce::String keepOutputTail (const std::string& bytes, int characters)
{
    // ICU takes lengths as int32_t, so larger inputs are refused before the cast could overflow.
    if (bytes.empty() || characters <= 0 || bytes.size() > (size_t) std::numeric_limits<int32_t>::max())
        return {};

    // u_strFromUTF8 rejects every ill-formed sequence (overlong forms, surrogates, truncated sequences)
    // instead of substituting U+FFFD, which is what tells invalid output apart.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // This pass has no buffer and only measures. On valid input ICU reports the needed UTF-16
    // length together with U_BUFFER_OVERFLOW_ERROR, which is expected here.
    u_strFromUTF8 (nullptr, 0, &length, bytes.data(), (int32_t) bytes.size(), &status);

    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE (status))
        return {};

    // The extra unit leaves room for the terminator the second pass writes.
    std::vector<UChar> utf16 ((size_t) length + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8 (utf16.data(), length + 1, nullptr, bytes.data(), (int32_t) bytes.size(), &status);

    if (U_FAILURE (status))
        return {};

    // This is a read-only alias of the vector's buffer, so utf16 must outlive text.
    const icu::UnicodeString text (false, utf16.data(), length);
    std::unique_ptr<icu::BreakIterator> clusters (icu::BreakIterator::createCharacterInstance (icu::Locale::getRoot(), status));

    if (U_FAILURE (status) || clusters == nullptr)
        return {};

    clusters->setText (text);
    // Each previous() steps back one cluster boundary. For a two-cluster text "ab" with 3
    // requested, start goes 2, 1, 0, then DONE ends the loop and the whole text is kept.
    int32_t start = clusters->last();

    for (int kept = 0; kept < characters; ++kept)
    {
        const auto previous = clusters->previous();

        if (previous == icu::BreakIterator::DONE)
            break;

        start = previous;
    }

    std::string tail;
    text.tempSubString (start).toUTF8String (tail);
    return juce::String::fromUTF8 (tail.data(), (int) tail.size());
}

} // namespace hlc::manager
