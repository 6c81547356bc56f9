#pragma once

#include <string>
#include <string_view>

namespace splitter {

// The Unicode code point of one Windows-1251 byte, after the WHATWG encoding standard (which
// maps the unassigned byte 0x98 to U+0098, so that every byte decodes and round-trips).
char32_t cp1251CodePoint(unsigned char byte) noexcept;

// Appends the UTF-8 form of one Windows-1251 byte (one to three bytes).
void appendCp1251AsUtf8(std::string& out, unsigned char byte);

std::string cp1251ToUtf8(std::string_view text);

} // namespace splitter
