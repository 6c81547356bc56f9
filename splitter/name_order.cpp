#include "splitter/name_order.h"

#include <algorithm>
#include <cstddef>

namespace splitter {

namespace {

    constexpr char32_t replacementCharacter = 0xFFFD;

    // The next character of UTF-8 text from `at`, which it advances. Overlong forms, surrogates
    // and values beyond U+10FFFF are invalid, as are cut sequences; each invalid byte is one
    // replacement character.
    char32_t nextCharacter(std::string_view text, std::size_t& at)
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            ++at;
            return lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            least = 0x10000;
        } else {
            ++at;
            return replacementCharacter;
        }
        if (text.size() - at < length) {
            ++at;
            return replacementCharacter;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = byte(at + i);
            if ((next & 0xC0u) != 0x80u) {
                ++at;
                return replacementCharacter;
            }
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            ++at;
            return replacementCharacter;
        }
        at += length;
        return value;
    }

    // The capital of a small letter, for the alphabets a user of this tool writes names in;
    // every other code unit stands for itself.
    char16_t capital(char16_t c)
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

std::u16string capitalisedName(std::string_view utf8Name)
{
    std::u16string units;
    units.reserve(utf8Name.size());
    for (std::size_t at = 0; at < utf8Name.size();) {
        const char32_t character = nextCharacter(utf8Name, at);
        if (character < 0x10000) {
            units.push_back(capital(static_cast<char16_t>(character)));
        } else {
            const char32_t above = character - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (above >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (above & 0x3FFu)));
        }
    }
    return units;
}

void sortAsNtfsLists(std::vector<std::filesystem::path>& names)
{
    struct Keyed {
        std::u16string key;
        std::string bytes;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u8string utf8 = names[i].u8string();
        std::string bytes(utf8.begin(), utf8.end());
        keyed.push_back({ capitalisedName(bytes), std::move(bytes), i });
    }
    // std::string compares its bytes as unsigned values, as the tie-break needs.
    std::sort(keyed.begin(), keyed.end(),
        [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.bytes < b.bytes; });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(names.size());
    for (const Keyed& entry : keyed) {
        sorted.push_back(std::move(names[entry.index]));
    }
    names = std::move(sorted);
}

} // namespace splitter
