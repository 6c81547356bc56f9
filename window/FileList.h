#pragma once

// The window's list of files: what it shows of its folder, and in which order.
// FileListPosix.cpp and FileListWin32.cpp hold what each system does its own way; CMake picks one.

#include "splitter/platform.h"

#include <filesystem>
#include <vector>

namespace window {

// The entries of the directory that the pattern "*.txt" matches, as the target
// system matches it: letter case ignored, directories and hidden entries included; in the order
// Explorer lists them (NameOrder.h), whatever order the file system keeps.
std::vector<std::filesystem::path> listTextFiles(const splitter::platform::Directory& directory);

// On Windows sorts the names by the system's comparison of Explorer (StrCmpLogicalW), names it
// takes for equal by their code units, and returns true; elsewhere leaves them and returns false.
bool sortByExplorersComparison(std::vector<std::filesystem::path>& names);

} // namespace window
