// The list by the system's own directory search, so that "*.txt" matches what it matches in
// Explorer (8.3 short names too), and in the order of Explorer's own comparison.

#include "window/FileList.h"

#include "splitter/error.h"
#include "splitter/platform.h"
#include "window/NameOrder.h"

#include <algorithm>
#include <memory>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shlwapi.h>

namespace window {

namespace {

[[noreturn]] void raiseListingError()
{
    const int code = static_cast<int>(::GetLastError());
    throw splitter::IoError(splitter::platform::causeOf(code), code, splitter::FileOperation::list, ".");
}

} // namespace

std::vector<std::filesystem::path> listTextFiles(const splitter::platform::Directory& directory)
{
    WIN32_FIND_DATAW entry {};
    const HANDLE search = ::FindFirstFileW((directory.fullPath() / L"*.txt").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        raiseListingError();
    }
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, &::FindClose);
    std::vector<std::filesystem::path> names;
    do {
        names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        raiseListingError();
    }
    sortAsExplorerLists(names);
    return names;
}

bool sortByExplorersComparison(std::vector<std::filesystem::path>& names)
{
    // Stable, so that a comparison that is not quite an order cannot throw the sort off its bounds.
    std::stable_sort(names.begin(), names.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        const int order = ::StrCmpLogicalW(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a.native() < b.native();
    });
    return true;
}

} // namespace window
