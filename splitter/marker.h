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

} // namespace splitter
