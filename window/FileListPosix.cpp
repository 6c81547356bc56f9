// The list on the core's walk of the directory, with the pattern's match written out: a POSIX
// system has no match that ignores letter case, and no comparison of Explorer's.

#include "window/FileList.h"

#include "splitter/platform.h"
#include "window/NameOrder.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace window {

std::vector<std::filesystem::path> listTextFiles(const splitter::platform::Directory& directory)
{
    std::vector<std::filesystem::path> names;
    splitter::platform::forEachEntry(directory, [&](std::string_view name) {
        constexpr std::string_view suffix = ".txt";
        if (name.size() >= suffix.size()
            && std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char s, char c) {
                   return s == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
               })) {
            names.emplace_back(std::string(name));
        }
    });
    sortAsExplorerLists(names);
    return names;
}

bool sortByExplorersComparison(std::vector<std::filesystem::path>&)
{
    return false; // no such comparison here: NameOrder.cpp sorts by its own keys
}

} // namespace window
