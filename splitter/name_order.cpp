/*
 * Computes each name's capitalised key once, sorts the keys along with their original positions,
 * then moves the paths into that order.
 */
#include "splitter/name_order.h"

#include "splitter/text.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace splitter {

void sortAsNtfsLists(std::vector<std::filesystem::path>& names)
{
    struct Keyed {
        std::u16string key;
        std::string bytes;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u8string utf8 = names[i].u8string();
        std::string bytes(utf8.begin(), utf8.end());
        // Braces evaluate left to right, so the key is made from bytes before they are moved away.
        keyed.push_back({ capitalisedUtf16(bytes), std::move(bytes), i });
    }
    // std::string compares its bytes as unsigned values, as the tie-break needs.
    std::sort(keyed.begin(), keyed.end(),
        [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.bytes < b.bytes; });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(names.size());
    for (const Keyed& entry : keyed) {
        // Each index occurs once in keyed, so no path is moved from twice.
        sorted.push_back(std::move(names[entry.index]));
    }
    names = std::move(sorted);
}

} // namespace splitter
