#pragma once

#include <string>

namespace hlc
{

/*  Turns a byte stream that should be UTF-8 into valid UTF-8, piece by piece.

    A multi-byte sequence split between two pieces is carried over to the next one; every byte that cannot
    be part of a valid sequence (stray continuation bytes, overlong forms, surrogates, values above
    U+10FFFF, a sequence cut short) becomes U+FFFD, and so does a NUL byte, which juce::String cannot hold.
    The result is always safe for juce::String::fromUTF8.
*/
class Utf8StreamDecoder
{
public:
    // Appends the valid UTF-8 text of `size` more bytes to `out`.
    void decode (const char* data, size_t size, std::string& out);

    // Ends the stream: an incomplete sequence still carried becomes U+FFFD.
    void flush (std::string& out);

private:
    unsigned char pending[4] {};
    size_t pendingSize = 0;
};

} // namespace hlc
