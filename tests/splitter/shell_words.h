#pragma once

// Reads back a name that the command line quoted, as a POSIX shell would read the word, so
// that a test can tell whether the quoted form gives the name whole. Written apart from the
// quoting itself: '...' is taken literally, \' outside quotes is a quote, and $'...' takes
// the C escapes and \ooo octal (\000 is NUL, which a real shell would cut the word at).

#include <optional>
#include <string>
#include <string_view>

namespace splitter::testing {

inline std::optional<std::string> readShellWord(std::string_view word)
{
    std::string bytes;
    std::size_t i = 0;
    while (i < word.size()) {
        if (word[i] == '\'') {
            const std::size_t end = word.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            bytes.append(word.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (word.substr(i, 2) == "\\'") {
            bytes += '\'';
            i += 2;
        } else if (word.substr(i, 2) == "$'") {
            i += 2;
            for (;;) {
                if (i >= word.size()) {
                    return std::nullopt;
                }
                const char c = word[i++];
                if (c == '\'') {
                    break;
                }
                if (c != '\\' || i >= word.size()) {
                    bytes += c;
                    continue;
                }
                const char e = word[i++];
                switch (e) {
                case 'a': bytes += '\a'; break;
                case 'b': bytes += '\b'; break;
                case 't': bytes += '\t'; break;
                case 'n': bytes += '\n'; break;
                case 'v': bytes += '\v'; break;
                case 'f': bytes += '\f'; break;
                case 'r': bytes += '\r'; break;
                case '\\': bytes += '\\'; break;
                case '\'': bytes += '\''; break;
                default:
                    if (e < '0' || e > '7' || i + 2 > word.size()) {
                        return std::nullopt;
                    }
                    int value = e - '0';
                    for (int k = 0; k < 2; ++k) {
                        const char digit = word[i++];
                        if (digit < '0' || digit > '7') {
                            return std::nullopt;
                        }
                        value = value * 8 + (digit - '0');
                    }
                    bytes += static_cast<char>(value);
                }
            }
        } else {
            return std::nullopt; // an unquoted byte: the form always quotes
        }
    }
    return bytes;
}

// True when the text holds no byte that a terminal takes as a control (C0, DEL, or the UTF-8
// form of a C1 control).
inline bool freeOfControls(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return false;
        }
    }
    return true;
}

} // namespace splitter::testing
