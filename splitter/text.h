#pragma once

// Text as the program converts it: Windows-1251 and UTF-8 read, UTF-8 and UTF-16 written, and
// the closing period of a message. A byte that begins no character means something different
// to each user (U+FFFD in a name's order, an escape on a terminal, itself in a title), so the
// UTF-8 decoder says where one stands instead of replacing it. What runs once per character of a UTF-16 export is inline.

#include <cstddef>
#include <string>
#include <string_view>

namespace splitter {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Windows-1251

// The Unicode code point of one Windows-1251 byte, after the WHATWG encoding standard (which
// maps the unassigned byte 0x98 to U+0098, so that every byte decodes and round-trips).
char32_t cp1251CodePoint(unsigned char byte) noexcept;

std::string cp1251ToUtf8(std::string_view text);

// UTF-16

constexpr bool isHighSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(char32_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr bool isSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

constexpr char32_t codePointOfSurrogatePair(char32_t high, char32_t low) noexcept
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Hands `put` the UTF-16 units of one code point: one unit, or a surrogate pair beyond U+FFFF.
// A surrogate code point is its own unit, so that an unpaired one of a UTF-16 export goes back
// as it came.
template <typename PutUnit>
constexpr void forEachUtf16Unit(char32_t codePoint, PutUnit&& put)
{
    if (codePoint < 0x10000) {
        put(static_cast<char16_t>(codePoint));
    } else {
        put(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
}

// UTF-8

constexpr bool isUtf8Continuation(unsigned char byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

// What the bytes at the start of a text begin: a code point and the bytes it takes, or, with
// length 0 and U+FFFD, no sequence at all.
struct Utf8Sequence {
    char32_t codePoint = replacementCharacter;
    std::size_t length = 0;

    constexpr bool valid() const noexcept { return length != 0; }
};

// The sequence that the text begins with, read as WTF-8: a lone continuation byte, a sequence
// cut short, an overlong form and a value beyond U+10FFFF begin none, but a surrogate in three
// bytes is taken as it stands, for that is how the run's text carries an unpaired surrogate of
// a UTF-16 export. Empty text begins none.
constexpr Utf8Sequence leadingWtf8Sequence(std::string_view text) noexcept
{
    if (text.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                      ? 3
        : lead >= 0xF0 && lead <= 0xF4                      ? 4
                                                            : 0;
    if (length == 0 || text.size() < length) {
        return {};
    }
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isUtf8Continuation(byte)) {
            return {};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Overlong forms and what lies beyond Unicode name no character of their own.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF) {
        return {};
    }
    return {codePoint, length};
}

// The same, read as UTF-8 proper: a surrogate too begins no character.
constexpr Utf8Sequence leadingUtf8Sequence(std::string_view text) noexcept
{
    const Utf8Sequence sequence = leadingWtf8Sequence(text);
    return isSurrogate(sequence.codePoint) ? Utf8Sequence{} : sequence;
}

// The code point of the WTF-8 sequence at `at`, which it then passes; U+FFFD for a byte that
// begins none, which it passes alone, so that the bytes after a broken one are read again.
constexpr char32_t nextCodePoint(std::string_view text, std::size_t& at) noexcept
{
    const Utf8Sequence sequence = leadingWtf8Sequence({text.data() + at, text.size() - at});
    at += sequence.valid() ? sequence.length : 1;
    return sequence.codePoint;
}

// Appends the UTF-8 (for a surrogate, WTF-8) form of one code point.
inline void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// How much of a text stands before a sequence that its end cuts short, for text that comes in
// pieces: all of it when nothing is cut. A sequence is as long as its first byte says by its
// high bits (two for 110xxxxx, three for 1110xxxx, four for 11110xxx and above), valid or not.
std::size_t lengthBeforeCutSequence(std::string_view text) noexcept;

// Messages

// How a message is shown to a user: a period is added unless the text is empty or already
// ends in "." or a byte below it.
std::string withTerminalPeriod(std::string message);

} // namespace splitter
