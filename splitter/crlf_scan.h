#pragma once

namespace splitter {

struct CrScan {
    const char* stop; // the first CR not followed by LF before `end`, or `end`
    const char* lastCr; // the last CR before `stop`, or nullptr
};

// How many bytes the scan looks at in one step. All give the same result; which ones this
// build and processor have is for available() to say.
enum class ScanWidth { oneByte, sse2, avx2 };

bool available(ScanWidth width) noexcept;

// One pass over the bytes from `begin` to `end`, exclusive, that finds where the lines ending in
// CR LF stop; a CR in the last place counts as not followed by LF. The first form takes the
// widest step available.
CrScan scanCarriageReturns(const char* begin, const char* end) noexcept;
CrScan scanCarriageReturns(const char* begin, const char* end, ScanWidth width) noexcept;

} // namespace splitter
