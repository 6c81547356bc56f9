/*
 * Builds the shell word in one pass over the input, taking one UTF-8 sequence at a time and
 * sorting it into a quoted or an escaped part. The lambda enter changes parts only when the kind
 * changes, so neighbours of one kind share their quotes. The escaped parts get their bytes from
 * appendEscaped.
 */
#include "cli/quote.h"

#include "splitter/text.h"

#include <cstddef>

namespace splitter::cli {

namespace {

// C0, DEL and the C1 range U+0080-U+009F, which some terminals obey.
bool isControl(char32_t codePoint) noexcept
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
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
    // Three digits every time, so that a digit after the escape is not read into it: 0x1B gives
    // \033.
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
        // Both kinds of part end with the same quote. A line feed between a and b gives
        // 'a'$'\n''b'.
        if (open != Part::none) {
            out += '\'';
        }
        out += part == Part::escaped ? "$'" : "'";
        open = part;
    };
    while (!bytes.empty()) {
        const Utf8Sequence sequence = leadingUtf8Sequence(bytes);
        if (sequence.valid() && !isControl(sequence.codePoint)) {
            enter(Part::quoted);
            if (bytes[0] == '\'') {
                // Closes the quotes, adds an escaped quote and opens them again, so open stays
                // Part::quoted.
                out += "'\\''";
            } else {
                out.append(bytes.data(), sequence.length);
            }
            bytes.remove_prefix(sequence.length);
        } else {
            // An invalid sequence is escaped one byte at a time, so that the bytes after a
            // broken lead byte are looked at again.
            const std::size_t escaped = sequence.valid() ? sequence.length : 1;
            enter(Part::escaped);
            // A valid control character can take two bytes: U+0085 is C2 85 and becomes \302\205.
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
