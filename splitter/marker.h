#pragma once

#include <cstring>
#include <string_view>

namespace splitter {

// A fixed byte string looked for anywhere in a line, exactly and case-sensitively. The search
// is anchored on the marker's first byte: every marker of an export begins with a capital
// Cyrillic letter, rare in running text, so memchr skips most of a line in one vectorised
// step and the whole marker is compared only where that letter stands.
class Marker {
public:
    explicit constexpr Marker(std::string_view text) noexcept
        : m_text(text)
    {
    }

    bool foundIn(std::string_view line) const noexcept
    {
        if (m_text.empty()) {
            return true;
        }
        const char* next = line.data();
        const char* const end = line.data() + line.size();
        while (static_cast<std::size_t>(end - next) >= m_text.size()) {
            const std::size_t starts = static_cast<std::size_t>(end - next) - m_text.size() + 1;
            const void* first = std::memchr(next, m_text.front(), starts);
            if (first == nullptr) {
                return false;
            }
            const char* candidate = static_cast<const char*>(first);
            if (std::memcmp(candidate + 1, m_text.data() + 1, m_text.size() - 1) == 0) {
                return true;
            }
            next = candidate + 1;
        }
        return false;
    }

private:
    std::string_view m_text;
};

} // namespace splitter
