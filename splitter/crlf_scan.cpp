#include "splitter/crlf_scan.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace splitter {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

#if defined(__SSE2__) || defined(_M_X64)
#define SPLITTER_SCAN_BLOCKS 1
#endif
#if defined(SPLITTER_SCAN_BLOCKS) && defined(__GNUC__) && defined(__x86_64__)
// Most machines have AVX2, which takes a block in half the steps; the build does not assume it.
#define SPLITTER_SCAN_AVX2 1
#endif

#ifdef SPLITTER_SCAN_BLOCKS
// The scan goes sixty-four places at a time, with a mask of the CRs and one of the LFs among
// them, each byte loaded once. The LF after the last place is the byte after the block, which
// the scan reads only while it lies before `end`.
constexpr std::ptrdiff_t block = 64;

class BlockScan {
public:
    explicit BlockScan(const char* end) noexcept
        : m_stop(end)
    {
    }

    // False when the block holds a CR without its LF, after which the scan is over.
    bool take(const char* p, std::uint64_t crs, std::uint64_t lfs) noexcept
    {
        const std::uint64_t lfsAfter = (lfs >> 1) | (static_cast<std::uint64_t>(p[block] == lineFeed) << (block - 1));
        if (const std::uint64_t lone = crs & ~lfsAfter; lone != 0) {
            const int at = std::countr_zero(lone);
            m_stop = p + at;
            if (const std::uint64_t before = crs & ((std::uint64_t{1} << at) - 1); before != 0) {
                m_lastCrBlock = p;
                m_lastCrs = before;
            }
            return false;
        }
        if (crs != 0) {
            // Where in the block the last CR stands is worked out once, at the end.
            m_lastCrBlock = p;
            m_lastCrs = crs;
        }
        return true;
    }

    const char* stop() const noexcept { return m_stop; }

    CrScan result() const noexcept
    {
        return {m_stop, m_lastCrBlock != nullptr ? m_lastCrBlock + (std::bit_width(m_lastCrs) - 1) : nullptr};
    }

private:
    const char* m_stop;
    const char* m_lastCrBlock = nullptr;
    std::uint64_t m_lastCrs = 0;
};
#endif

// The places that the blocks left, one by one.
CrScan scanRest(const char* p, const char* end, CrScan scan) noexcept
{
    for (; p < end; ++p) {
        if (*p == carriageReturn) {
            if (p + 1 == end || p[1] != lineFeed) {
                scan.stop = p;
                return scan;
            }
            scan.lastCr = p;
        }
    }
    return scan;
}

#ifdef SPLITTER_SCAN_AVX2
__attribute__((target("avx2"))) CrScan scanCarriageReturnsAvx2(const char* p, const char* end) noexcept
{
    const __m256i cr = _mm256_set1_epi8(carriageReturn);
    const __m256i lf = _mm256_set1_epi8(lineFeed);
    BlockScan scan(end);
    for (; end - p > block; p += block) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto lowCrs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
        const auto highCrs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
        const auto lowLfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)));
        const auto highLfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)));
        if (!scan.take(p, lowCrs | std::uint64_t{highCrs} << 32, lowLfs | std::uint64_t{highLfs} << 32)) {
            return scan.result();
        }
    }
    return scanRest(p, end, scan.result());
}
#endif

#ifdef SPLITTER_SCAN_BLOCKS
CrScan scanCarriageReturnsSse2(const char* p, const char* end) noexcept
{
    const __m128i cr = _mm_set1_epi8(carriageReturn);
    const __m128i lf = _mm_set1_epi8(lineFeed);
    BlockScan scan(end);
    for (; end - p > block; p += block) {
        std::uint64_t crs = 0;
        std::uint64_t lfs = 0;
        for (int k = 0; k < block; k += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)))) << k;
            lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)))) << k;
        }
        if (!scan.take(p, crs, lfs)) {
            return scan.result();
        }
    }
    return scanRest(p, end, scan.result());
}
#endif

} // namespace

bool available(ScanWidth width) noexcept
{
    switch (width) {
    case ScanWidth::oneByte:
        return true;
    case ScanWidth::sse2:
#ifdef SPLITTER_SCAN_BLOCKS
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

CrScan scanCarriageReturns(const char* begin, const char* end, ScanWidth width) noexcept
{
#ifdef SPLITTER_SCAN_AVX2
    if (width == ScanWidth::avx2 && available(width)) {
        return scanCarriageReturnsAvx2(begin, end);
    }
#endif
#ifdef SPLITTER_SCAN_BLOCKS
    if (width != ScanWidth::oneByte) {
        return scanCarriageReturnsSse2(begin, end);
    }
#endif
    (void)width;
    return scanRest(begin, end, {end, nullptr});
}

CrScan scanCarriageReturns(const char* begin, const char* end) noexcept
{
    static const ScanWidth widest
        = available(ScanWidth::avx2) ? ScanWidth::avx2 : available(ScanWidth::sse2) ? ScanWidth::sse2 : ScanWidth::oneByte;
    return scanCarriageReturns(begin, end, widest);
}

} // namespace splitter
