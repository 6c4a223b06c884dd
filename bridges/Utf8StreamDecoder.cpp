#include "bridges/Utf8StreamDecoder.h"

namespace hlc
{
namespace
{
constexpr char replacement[] = "\xEF\xBF\xBD";

size_t sequenceLength (unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0; // continuation byte, C0/C1 (always overlong) or F5..FF
}

// Whether `b` may follow at position `index` (1-based) of a sequence that begins with `lead`.
bool isValidContinuation (unsigned char lead, size_t index, unsigned char b)
{
    if ((b & 0xC0) != 0x80)
        return false;

    if (index == 1)
    {
        if (lead == 0xE0) return b >= 0xA0;   // overlong
        if (lead == 0xED) return b <= 0x9F;   // surrogates
        if (lead == 0xF0) return b >= 0x90;   // overlong
        if (lead == 0xF4) return b <= 0x8F;   // above U+10FFFF
    }

    return true;
}
} // namespace

void Utf8StreamDecoder::decode (const char* data, size_t size, std::string& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    // Finish the sequence carried over from the previous piece first.
    while (pendingSize > 0 && i < size)
    {
        const auto needed = sequenceLength (pending[0]);
        const auto b = bytes[i];

        if (! isValidContinuation (pending[0], pendingSize, b))
        {
            out += replacement; // the carried prefix is invalid; `b` is looked at again below
            pendingSize = 0;
            break;
        }

        pending[pendingSize++] = b;
        ++i;

        if (pendingSize == needed)
        {
            out.append (reinterpret_cast<const char*> (pending), pendingSize);
            pendingSize = 0;
        }
    }

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead == 0)
        {
            out += replacement;
            ++i;
            continue;
        }

        if (lead < 0x80)
        {
            // Copy a run of ASCII at once: engine output is mostly ASCII.
            size_t end = i + 1;
            while (end < size && bytes[end] != 0 && bytes[end] < 0x80)
                ++end;
            out.append (reinterpret_cast<const char*> (bytes + i), end - i);
            i = end;
            continue;
        }

        const auto needed = sequenceLength (lead);

        if (needed == 0)
        {
            out += replacement;
            ++i;
            continue;
        }

        size_t have = 1;
        while (have < needed && i + have < size && isValidContinuation (lead, have, bytes[i + have]))
            ++have;

        if (have == needed)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), needed);
            i += needed;
        }
        else if (i + have == size)
        {
            // A valid beginning that the next piece may complete.
            for (size_t k = 0; k < have; ++k)
                pending[k] = bytes[i + k];
            pendingSize = have;
            i = size;
        }
        else
        {
            out += replacement; // cut short by a byte that cannot continue it
            i += have;
        }
    }
}

void Utf8StreamDecoder::flush (std::string& out)
{
    if (pendingSize > 0)
        out += replacement;

    pendingSize = 0;
}

} // namespace hlc
