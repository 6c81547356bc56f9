/*
 * Builds sort keys that imitate Explorer's order and sorts a list of names by them when the system
 * offers no comparison of its own. explorerOrderKey turns a name into a string of weights whose
 * plain lexicographic comparison gives the order. sortAsExplorerLists computes each key once,
 * sorts keys with indices, then moves the names into place.
 */
#include "window/NameOrder.h"

#include "window/FileList.h"
#include "window/LetterCase.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace window {

namespace {

// The classes of what a name holds, in the order Explorer puts them.
constexpr char32_t punctuation = 0x100000;
constexpr char32_t digitRun = 0x200000;
constexpr char32_t letter = 0x300000; // two weights per code unit, to fit Ё in after Е
// Above the highest letter weight, 0x300000 + 2 * 0xFFFF = 0x31FFFE, so the classes do not
// overlap.
constexpr char32_t undecodable = 0x500000;

bool isPunctuation(char16_t unit) noexcept
{
    if (unit < 0x80) {
        return !((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'));
    }
    return unit <= 0xBF || unit == 0xD7 || unit == 0xF7 || (unit >= 0x2000 && unit <= 0x2BFF)
        || (unit >= 0x3000 && unit <= 0x303F);
}

// Doubling leaves a free odd weight after each letter: Е gives 0x82A, Ё takes 0x82B, Ж gives
// 0x82C.
char32_t letterWeight(char16_t capital) noexcept
{
    constexpr char16_t yo = 0x401;
    constexpr char16_t ye = 0x415;
    return letter + (capital == yo ? 2 * ye + 1 : 2 * static_cast<char32_t>(capital));
}

} // namespace

std::u32string explorerOrderKey(const std::filesystem::path& name)
{
    const std::u8string utf8 = name.u8string();
    const std::u16string units = capitalisedUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    std::u32string key;
    key.reserve(units.size() + 4);
    for (std::size_t at = 0; at < units.size();) {
        const char16_t unit = units[at];
        if (unit >= u'0' && unit <= u'9') {
            std::size_t end = at;
            while (end < units.size() && units[end] >= u'0' && units[end] <= u'9') {
                ++end;
            }
            std::size_t first = at;
            // Stops before the last digit, so "000" keeps one zero.
            while (first + 1 < end && units[first] == u'0') {
                ++first;
            }
            key += digitRun;
            // The count comes first so that a shorter number sorts lower: "2" gives 1, '2' and
            // "010" gives 2, '1', '0'.
            key += static_cast<char32_t>(end - first);
            key.append(units.begin() + static_cast<std::ptrdiff_t>(first), units.begin() + static_cast<std::ptrdiff_t>(end));
            at = end;
            continue;
        }
        key += unit == 0xFFFD ? undecodable : isPunctuation(unit) ? punctuation + unit : letterWeight(unit);
        ++at;
    }
    return key;
}

void sortAsExplorerLists(std::vector<std::filesystem::path>& names)
{
    if (sortByExplorersComparison(names)) {
        return;
    }
    struct Keyed {
        std::u32string key;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        keyed.push_back({ explorerOrderKey(names[i]), i });
    }
    // The comparison reads names by index, so they must stay unmoved until the sort is done.
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : names[a.index].native() < names[b.index].native();
    });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(names.size());
    for (const Keyed& entry : keyed) {
        sorted.push_back(std::move(names[entry.index]));
    }
    names = std::move(sorted);
}

} // namespace window
