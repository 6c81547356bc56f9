#include "cli/quote.h"

#include <cstddef>

namespace splitter::cli {

namespace {

// The length of the UTF-8 sequence at the start of text when it is valid (shortest form, no
// surrogate, at most U+10FFFF), or 0.
std::size_t validSequenceLength(std::string_view text) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0)) {
            return 0; // overlong, or a surrogate
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)) {
            return 0; // overlong, or beyond U+10FFFF
        }
        return 4;
    }
    return 0;
}

bool printable(std::string_view sequence) noexcept
{
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return lead >= 0x20 && lead != 0x7F;
    }
    // U+0080-U+009F are C2 80 to C2 9F.
    return !(lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0);
}

void appendEscaped(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

} // namespace

std::string shellQuote(std::string_view bytes)
{
    enum class Part { none, quoted, escaped };
    Part open = Part::none;
    std::string out;
    out.reserve(bytes.size() + 2);
    const auto enter = [&](Part part) {
        if (open == part) {
            return;
        }
        if (open != Part::none) {
            out += '\'';
        }
        out += part == Part::escaped ? "$'" : "'";
        open = part;
    };
    while (!bytes.empty()) {
        const std::size_t length = validSequenceLength(bytes);
        if (length != 0 && printable(bytes.substr(0, length))) {
            enter(Part::quoted);
            if (bytes[0] == '\'') {
                out += "'\\''";
            } else {
                out.append(bytes.data(), length);
            }
            bytes.remove_prefix(length);
        } else {
            // An invalid sequence is escaped one byte at a time, so that the bytes after a
            // broken lead byte are looked at again.
            const std::size_t escaped = length == 0 ? 1 : length;
            enter(Part::escaped);
            for (std::size_t i = 0; i < escaped; ++i) {
                appendEscaped(out, static_cast<unsigned char>(bytes[i]));
            }
            bytes.remove_prefix(escaped);
        }
    }
    if (open == Part::none) {
        return "''";
    }
    out += '\'';
    return out;
}

} // namespace splitter::cli
