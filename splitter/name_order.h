#pragma once

// The order in which a Windows user sees a directory: an NTFS directory keeps its entries
// sorted by name, each name compared in UTF-16 code units after every letter has been made a
// capital. Linux lists a directory in whatever order its file system stores it, so the window
// sorts the list this way there, for the same file list on both systems.

#include <filesystem>
#include <vector>

namespace splitter {

// Sorts names by their capitalised form (capitalisedUtf16); names that are equal in it (which
// NTFS cannot hold side by side, but Linux can: "a.txt" and "A.txt") by their bytes.
void sortAsNtfsLists(std::vector<std::filesystem::path>& names);

} // namespace splitter
