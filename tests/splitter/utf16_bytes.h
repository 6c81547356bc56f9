#pragma once

// UTF-8 text as the bytes of a UTF-16 export, as the tests build their UTF-16 sources: the units
// in the export's byte order, without a byte order mark (a test adds one where it wants it).

#include "splitter/export_encoding.h"
#include "splitter/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace splitter::testing {

inline std::string utf16Bytes(std::string_view utf8, Encoding encoding)
{
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        forEachUtf16Unit(nextCodePoint(utf8, at), [&](char16_t unit) {
            const auto low = static_cast<char>(unit & 0xFF);
            const auto high = static_cast<char>(unit >> 8);
            bytes += encoding == Encoding::utf16le ? std::string{low, high} : std::string{high, low};
        });
    }
    return bytes;
}

} // namespace splitter::testing
