// Final names of arbitrary titles: their shape, a literal step-by-step derivation to compare
// with, and the folded title that sees the text in pieces against the whole text at once.

#include "fuzz/fuzz_support.h"
#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/platform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using splitter::fuzz::require;

// Each rule done the literal way: find the leftmost occurrence, change it, look again (from
// there, as nothing before it can match any more).
std::string literalFinalName(std::string title)
{
    for (const char c : {'.', ':', '(', ')', '>', '<', '?', '/', ','}) {
        for (std::size_t at = 0; (at = title.find(c, at)) != std::string::npos;) {
            title[at] = ' ';
        }
    }
    for (std::size_t at = 0; (at = title.find('"', at)) != std::string::npos;) {
        title.erase(at, 1);
    }
    for (std::size_t at = 0; (at = title.find(' ', at)) != std::string::npos;) {
        title[at] = '_';
    }
    for (std::size_t at = 0; (at = title.find("__", at)) != std::string::npos;) {
        title.erase(at, 1);
    }
    for (std::size_t at = 0; (at = title.find('_', at)) != std::string::npos;) {
        title[at] = ' ';
    }
    if (title.size() > 150) {
        title.resize(150);
    }
    return title + ".txt";
}

void requireShape(const std::string& name, splitter::TextEncoding encoding)
{
    // In UTF-8 a character takes up to four bytes.
    const std::size_t longest = encoding == splitter::TextEncoding::utf8 ? 4 * 150 + 4 : 154;
    require(name.size() <= longest, "a final name is longer than 150 characters and .txt");
    require(name.ends_with(".txt"), "a final name does not end in .txt");
    const std::string_view base = std::string_view(name).substr(0, name.size() - 4);
    require(base.find_first_of(".:()><?/,\"_") == std::string_view::npos, "a base name holds a replaced character");
    require(base.find("  ") == std::string_view::npos, "a base name holds two spaces in a row");
    // The derivation of the base name alone, which is the final name without its ".txt".
    std::string again(base);
    splitter::deriveFinalName(again, encoding);
    require(again == name, "a base name is not left as it is by a second derivation");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto number = input.ConsumeIntegralInRange<std::int32_t>(1, INT32_MAX);
    // The titles of UTF-8 and UTF-16 exports, broken sequences and all.
    const splitter::TextEncoding encoding
        = input.ConsumeBool() ? splitter::TextEncoding::utf8 : splitter::TextEncoding::windows1251;
    splitter::DocumentTitle folded;
    folded.restart(number, encoding);
    std::string whole = std::to_string(number);
    // A repeat count lets a short input stand for a title long enough to be folded many times.
    while (input.remaining_bytes() > 0 && whole.size() < (1U << 20)) {
        const auto repeat = input.ConsumeIntegralInRange<int>(1, 300);
        const std::string piece = input.ConsumeRandomLengthString(64);
        for (int i = 0; i < repeat; ++i) {
            folded.append(piece);
            whole += piece;
        }
    }

    std::string name = whole;
    splitter::deriveFinalName(name, encoding);
    requireShape(name, encoding);
    if (encoding == splitter::TextEncoding::windows1251 && whole.size() <= 4096) {
        require(name == literalFinalName(whole), "the derivation differs from the literal rules");
    }
    require(folded.deriveFinalName() == name, "the title in pieces derives another name than the whole");
    // A document without a title reuses the final name before it.
    std::string reused = name;
    splitter::deriveFinalName(reused, encoding);
    require(folded.deriveFinalName() == reused, "a reused final name derives differently");
    requireShape(reused, encoding);

    // Windows refuses control characters in names, and so does every system here.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    try {
        const std::string native = splitter::platform::nativeFileName(name, encoding).string();
        require(native.size() <= 255 && native.ends_with(".txt"), "a native name does not fit a Linux name");
        require(!control, "a control character reached a native name");
    } catch (const splitter::IoError&) {
        require(control, "a name without a control character was refused");
    }
    return 0;
}
