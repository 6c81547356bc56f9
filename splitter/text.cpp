#include "splitter/text.h"

#include <array>

namespace splitter {

namespace {

constexpr std::array<char16_t, 128> upperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,};

} // namespace

char32_t cp1251CodePoint(unsigned char byte) noexcept
{
    return byte < 0x80 ? byte : upperHalf[byte - 0x80];
}

std::string cp1251ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        appendUtf8(out, cp1251CodePoint(static_cast<unsigned char>(c)));
    }
    return out;
}

std::size_t lengthBeforeCutSequence(std::string_view text) noexcept
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (!isUtf8Continuation(byte)) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? text.size() - back : text.size();
        }
    }
    return text.size();
}

char32_t smallLetter(char32_t c) noexcept
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return c;
}

namespace {

// The capital of a small letter of the Latin, Greek and Cyrillic alphabets, the ones a user of
// this tool writes names in; every other unit, a surrogate included, stands for itself.
char16_t capitalLetter(char16_t c) noexcept
{
    const auto odd = [](char16_t u) { return (u & 1u) != 0; };
    const auto minus = [](char16_t u, int by) { return static_cast<char16_t>(u - by); };
    if (c < 0x80) {
        return c >= u'a' && c <= u'z' ? minus(c, 0x20) : c;
    }
    // Latin-1: à to þ, but not the division sign; ÿ has its capital in Latin Extended-A.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return minus(c, 0x20);
    }
    if (c == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A: capital and small letter side by side; the dotless i and the letters
    // without a capital of their own are left out.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return odd(c) ? minus(c, 1) : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return odd(c) ? c : minus(c, 1);
    }
    // Greek.
    if (c == 0x3C2) {
        return 0x3A3; // final sigma
    }
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) {
        return minus(c, 0x20);
    }
    if (c == 0x3AC) {
        return 0x386;
    }
    if (c >= 0x3AD && c <= 0x3AF) {
        return minus(c, 0x25);
    }
    if (c == 0x3CC) {
        return 0x38C;
    }
    if (c == 0x3CD || c == 0x3CE) {
        return minus(c, 0x3F);
    }
    // Cyrillic: а to я, then ѐ to џ (ё among them), then the letters in pairs.
    if (c >= 0x430 && c <= 0x44F) {
        return minus(c, 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return minus(c, 0x50);
    }
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        return odd(c) ? minus(c, 1) : c;
    }
    if (c >= 0x4C1 && c <= 0x4CE) {
        return odd(c) ? c : minus(c, 1);
    }
    if (c == 0x4CF) {
        return 0x4C0;
    }
    return c;
}

} // namespace

std::u16string capitalisedUtf16(std::string_view utf8)
{
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Sequence sequence = leadingUtf8Sequence(utf8.substr(at));
        at += sequence.valid() ? sequence.length : 1;
        forEachUtf16Unit(sequence.codePoint, [&](char16_t unit) { units.push_back(capitalLetter(unit)); });
    }
    return units;
}

std::string withTerminalPeriod(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

} // namespace splitter
