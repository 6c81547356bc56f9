#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace splitter {

// Byte sequences, up to three, at which scanCrLfLines stops as it stops at a CR without its
// LF, so that a caller can take the lines before them in one piece and look closer only at the
// line that may hold what it seeks. A sequence stops the scan by its first three bytes, which
// must hold no CR or LF; the bytes after them are for the caller to compare. Each sequence
// costs the wide scan three comparisons per byte, so there is room for three only.
class StopSequences {
public:
    static constexpr std::size_t length = 3;
    static constexpr std::size_t capacity = 3;
    using Sequence = std::array<char, length>;

    constexpr StopSequences(std::initializer_list<std::string_view> beginnings)
    {
        // Unused places hold CR CR CR, which never stops a scan that a lone CR has not stopped
        // already: the wide steps test every place alike, with no count to look at.
        m_sequences.fill({'\r', '\r', '\r'});
        std::size_t at = 0;
        for (const std::string_view beginning : beginnings) {
            if (at == capacity || beginning.size() < length) {
                throw std::invalid_argument("stop sequences: at most three sequences of three bytes or more");
            }
            for (std::size_t i = 0; i < length; ++i) {
                if (beginning[i] == '\r' || beginning[i] == '\n') {
                    throw std::invalid_argument("stop sequences: a sequence begins with a CR or LF");
                }
                m_sequences[at][i] = beginning[i];
            }
            ++at;
        }
    }

    const std::array<Sequence, capacity>& sequences() const noexcept { return m_sequences; }

private:
    std::array<Sequence, capacity> m_sequences{};
};

// Where the whole lines ending in CR LF from the scan's start on end.
struct CrLfLineScan {
    // The first CR not followed by LF before `end`, the first byte 0x1A (which ends a text as
    // the end of its file does), the first place where a stop sequence begins and stands whole
    // before `end`, or `end`.
    const char* stop;
    const char* lastCr; // the CR of the last CR LF before `stop`, or nullptr
};

// How many bytes the scan looks at in one step. All give the same result; which ones this
// build and processor have is for available() to say.
enum class ScanWidth { oneByte, sse2, avx2 };

bool available(ScanWidth width) noexcept;

// One pass over the bytes from `begin` to `end`, exclusive, that finds where the lines ending in
// CR LF stop; a CR in the last place counts as not followed by LF. The first form takes the
// widest step available.
CrLfLineScan scanCrLfLines(const char* begin, const char* end, const StopSequences& stops) noexcept;
CrLfLineScan scanCrLfLines(const char* begin, const char* end, const StopSequences& stops, ScanWidth width) noexcept;

} // namespace splitter
