#pragma once

// Test fixtures are written in UTF-8 for readability and turned into the Windows-1251 bytes
// that real exports hold.

#include "splitter/text.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace splitter::testing {

inline std::string cp1251(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t length;
        if (lead < 0x80) {
            cp = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            length = 3;
        } else {
            throw std::invalid_argument("not in Windows-1251");
        }
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        bool found = false;
        for (unsigned byte = 0; byte < 256 && !found; ++byte) {
            if (cp1251CodePoint(static_cast<unsigned char>(byte)) == cp) {
                out += static_cast<char>(byte);
                found = true;
            }
        }
        if (!found) {
            throw std::invalid_argument("not in Windows-1251");
        }
    }
    return out;
}

// Lines joined with CR LF, as exports and fragments hold them.
inline std::string crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The markers as they stand in an export.
inline const std::string dateMarker = cp1251("Дата в Ми");
inline const std::string titleMarker = cp1251("Название документа");
inline const std::string sourceMarker = cp1251("Источник публикации");

} // namespace splitter::testing
