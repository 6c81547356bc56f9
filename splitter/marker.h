#pragma once

#include <cstring>
#include <string_view>

namespace splitter {

// A fixed, non-empty byte string looked for anywhere in a line, exactly and case-sensitively.
// The search is anchored on the marker's first byte: every marker of an export begins with a
// capital Cyrillic letter, rare in running text, so memchr skips most of a line in one
// vectorised step and the whole marker is compared only where that letter stands.
class Marker {
public:
    explicit constexpr Marker(std::string_view text) noexcept
        : m_text(text)
    {
    }

    bool foundIn(std::string_view line) const noexcept { return find(line) != nullptr; }

    // The first occurrence in the text, or nullptr.
    const char* find(std::string_view text) const noexcept
    {
        const char* next = text.data();
        const char* const end = text.data() + text.size();
        while (static_cast<std::size_t>(end - next) >= m_text.size()) {
            const std::size_t starts = static_cast<std::size_t>(end - next) - m_text.size() + 1;
            const void* first = std::memchr(next, m_text.front(), starts);
            if (first == nullptr) {
                return nullptr;
            }
            const char* candidate = static_cast<const char*>(first);
            if (std::memcmp(candidate + 1, m_text.data() + 1, m_text.size() - 1) == 0) {
                return candidate;
            }
            next = candidate + 1;
        }
        return nullptr;
    }

    std::size_t size() const noexcept { return m_text.size(); }

private:
    std::string_view m_text;
};

// The markers of an export: the date marker begins a document, the title marker the lines of
// its title, the last of which holds the source marker. A line holds them in Windows-1251 or
// in UTF-8; the UTF-8 forms are also the words the front ends name to people.
namespace markers {
inline constexpr std::string_view windows1251Date = "\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8";
inline constexpr std::string_view windows1251Title
    = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
inline constexpr std::string_view windows1251Source
    = "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8";
inline constexpr std::string_view utf8Date = "Дата в Ми";
inline constexpr std::string_view utf8Title = "Название документа";
inline constexpr std::string_view utf8Source = "Источник публикации";
} // namespace markers

} // namespace splitter
