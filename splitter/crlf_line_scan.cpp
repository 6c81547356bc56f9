#include "splitter/crlf_line_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SPLITTER_SCAN_SSE2 1
#endif
#if defined(SPLITTER_SCAN_SSE2) && defined(__GNUC__) && defined(__x86_64__)
// Most machines have AVX2, which takes a step in half the instructions; the build does not
// assume it.
#include <immintrin.h>
#define SPLITTER_SCAN_AVX2 1
#endif

namespace splitter {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfText = '\x1A';

// The places from `p` on, one by one.
const char* findStopBytewise(const char* p, const char* end, const StopSequences& stops) noexcept
{
    for (; p < end; ++p) {
        if (*p == carriageReturn) {
            if (p + 1 == end || p[1] != lineFeed) {
                return p;
            }
        } else if (*p == endOfText) {
            return p;
        } else if (end - p >= static_cast<std::ptrdiff_t>(StopSequences::length)) {
            for (const StopSequences::Sequence& sequence : stops.sequences()) {
                if (*p == sequence[0] && std::memcmp(p + 1, sequence.data() + 1, sequence.size() - 1) == 0) {
                    return p;
                }
            }
        }
    }
    return end;
}

// A wide step looks at `step` places and at the two bytes after them, so it runs only while
// they lie before `end`; the rest goes byte by byte.
constexpr std::ptrdiff_t lookAhead = StopSequences::length - 1;

// A wide step first asks of each place only whether it holds a CR without its LF, the end of
// the text, or the first byte of a stop sequence, which is rare in running text; only a step
// where one of the first bytes stands is looked at again, for the whole sequences.

#ifdef SPLITTER_SCAN_AVX2
struct Avx2Stops {
    __m256i cr;
    __m256i lf;
    __m256i endOfText;
    __m256i bytes[StopSequences::capacity][StopSequences::length];
};

// Over 32 places: a byte of ones where a place may stop the scan, and where it does.
__attribute__((target("avx2"), always_inline)) inline __m256i mayStopAvx2(const char* at, const Avx2Stops& k) noexcept
{
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i lone = _mm256_andnot_si256(_mm256_cmpeq_epi8(b1, k.lf), _mm256_cmpeq_epi8(b0, k.cr));
    const __m256i first = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b0, k.bytes[0][0]), _mm256_cmpeq_epi8(b0, k.bytes[1][0])),
        _mm256_cmpeq_epi8(b0, k.bytes[2][0]));
    return _mm256_or_si256(_mm256_or_si256(lone, _mm256_cmpeq_epi8(b0, k.endOfText)), first);
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t stopsAvx2(const char* at, const Avx2Stops& k) noexcept
{
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    __m256i found = _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi8(b1, k.lf), _mm256_cmpeq_epi8(b0, k.cr)),
        _mm256_cmpeq_epi8(b0, k.endOfText));
    for (const auto& sequence : k.bytes) {
        found = _mm256_or_si256(found,
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b0, sequence[0]), _mm256_cmpeq_epi8(b1, sequence[1])),
                _mm256_cmpeq_epi8(b2, sequence[2])));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(found));
}

__attribute__((target("avx2"))) const char* findStopAvx2(const char* p, const char* end, const StopSequences& stops) noexcept
{
    Avx2Stops k{_mm256_set1_epi8(carriageReturn), _mm256_set1_epi8(lineFeed), _mm256_set1_epi8(endOfText), {}};
    for (std::size_t i = 0; i < StopSequences::capacity; ++i) {
        for (std::size_t j = 0; j < StopSequences::length; ++j) {
            k.bytes[i][j] = _mm256_set1_epi8(stops.sequences()[i][j]);
        }
    }
    constexpr std::ptrdiff_t step = 64;
    for (; end - p >= step + lookAhead; p += step) {
        const __m256i any = _mm256_or_si256(mayStopAvx2(p, k), mayStopAvx2(p + 32, k));
        if (!_mm256_testz_si256(any, any)) {
            if (const std::uint64_t mask = stopsAvx2(p, k) | std::uint64_t{stopsAvx2(p + 32, k)} << 32; mask != 0) {
                return p + std::countr_zero(mask);
            }
        }
    }
    return findStopBytewise(p, end, stops);
}
#endif

#ifdef SPLITTER_SCAN_SSE2
struct Sse2Stops {
    __m128i cr;
    __m128i lf;
    __m128i endOfText;
    __m128i bytes[StopSequences::capacity][StopSequences::length];
};

// As mayStopAvx2 and stopsAvx2, over 16 places.
inline __m128i mayStopSse2(const char* at, const Sse2Stops& k) noexcept
{
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(b1, k.lf), _mm_cmpeq_epi8(b0, k.cr));
    const __m128i first = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b0, k.bytes[0][0]), _mm_cmpeq_epi8(b0, k.bytes[1][0])),
        _mm_cmpeq_epi8(b0, k.bytes[2][0]));
    return _mm_or_si128(_mm_or_si128(lone, _mm_cmpeq_epi8(b0, k.endOfText)), first);
}

inline std::uint32_t stopsSse2(const char* at, const Sse2Stops& k) noexcept
{
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    __m128i found
        = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(b1, k.lf), _mm_cmpeq_epi8(b0, k.cr)), _mm_cmpeq_epi8(b0, k.endOfText));
    for (const auto& sequence : k.bytes) {
        found = _mm_or_si128(found,
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, sequence[0]), _mm_cmpeq_epi8(b1, sequence[1])),
                _mm_cmpeq_epi8(b2, sequence[2])));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
}

const char* findStopSse2(const char* p, const char* end, const StopSequences& stops) noexcept
{
    Sse2Stops k{_mm_set1_epi8(carriageReturn), _mm_set1_epi8(lineFeed), _mm_set1_epi8(endOfText), {}};
    for (std::size_t i = 0; i < StopSequences::capacity; ++i) {
        for (std::size_t j = 0; j < StopSequences::length; ++j) {
            k.bytes[i][j] = _mm_set1_epi8(stops.sequences()[i][j]);
        }
    }
    constexpr std::ptrdiff_t step = 32;
    for (; end - p >= step + lookAhead; p += step) {
        const __m128i any = _mm_or_si128(mayStopSse2(p, k), mayStopSse2(p + 16, k));
        if (_mm_movemask_epi8(any) != 0) {
            if (const std::uint32_t mask = stopsSse2(p, k) | stopsSse2(p + 16, k) << 16; mask != 0) {
                return p + std::countr_zero(mask);
            }
        }
    }
    return findStopBytewise(p, end, stops);
}
#endif

// Every CR before the stop is followed by its LF, so the last line end before it is found
// looking back from there, over what is most often a single line.
const char* lastCarriageReturn(const char* begin, const char* stop) noexcept
{
    for (const char* p = stop; p != begin;) {
        --p;
        if (*p == carriageReturn) {
            return p;
        }
    }
    return nullptr;
}

} // namespace

bool available(ScanWidth width) noexcept
{
    switch (width) {
    case ScanWidth::oneByte:
        return true;
    case ScanWidth::sse2:
#ifdef SPLITTER_SCAN_SSE2
        return true;
#else
        return false;
#endif
    case ScanWidth::avx2:
#ifdef SPLITTER_SCAN_AVX2
    {
        static const bool hasAvx2 = __builtin_cpu_supports("avx2");
        return hasAvx2;
    }
#else
        return false;
#endif
    }
    return false;
}

CrLfLineScan scanCrLfLines(const char* begin, const char* end, const StopSequences& stops, ScanWidth width) noexcept
{
    (void)width;
    const char* stop = nullptr;
#ifdef SPLITTER_SCAN_AVX2
    if (width == ScanWidth::avx2 && available(width)) {
        stop = findStopAvx2(begin, end, stops);
    }
#endif
#ifdef SPLITTER_SCAN_SSE2
    if (stop == nullptr && width != ScanWidth::oneByte) {
        stop = findStopSse2(begin, end, stops);
    }
#endif
    if (stop == nullptr) {
        stop = findStopBytewise(begin, end, stops);
    }
    return {stop, lastCarriageReturn(begin, stop)};
}

CrLfLineScan scanCrLfLines(const char* begin, const char* end, const StopSequences& stops) noexcept
{
    static const ScanWidth widest
        = available(ScanWidth::avx2) ? ScanWidth::avx2 : available(ScanWidth::sse2) ? ScanWidth::sse2 : ScanWidth::oneByte;
    return scanCrLfLines(begin, end, stops, widest);
}

} // namespace splitter
