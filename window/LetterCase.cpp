#include "window/LetterCase.h"

#include "splitter/text.h"

#include <cstddef>

namespace window {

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
        const splitter::Utf8Sequence sequence = splitter::leadingUtf8Sequence(utf8.substr(at));
        at += sequence.valid() ? sequence.length : 1;
        splitter::forEachUtf16Unit(sequence.codePoint, [&](char16_t unit) { units.push_back(capitalLetter(unit)); });
    }
    return units;
}

} // namespace window
