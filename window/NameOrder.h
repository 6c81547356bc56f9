#pragma once

// The order in which Explorer lists a folder, whatever order the file system returns it in (an
// NTFS directory comes sorted its own way, a FAT32 or exFAT one in the order of creation): letter
// case ignored, a run of digits compared as the number it spells, punctuation before digits and
// digits before letters, the Cyrillic letters in the order of the alphabet with Ё after Е.

#include <filesystem>
#include <string>
#include <vector>

namespace window {

// Sorts names as Explorer lists them: on Windows by the system's own comparison
// (sortByExplorersComparison, FileList.h); elsewhere by explorerOrderKey. Names that are then equal
// ("a.txt" and "A.txt", which Linux holds side by side) by their code units.
void sortAsExplorerLists(std::vector<std::filesystem::path>& names);

// What decides a name's place where the system has no comparison of Explorer's (Linux): its
// characters made capitals and weighed punctuation, digit runs, letters, in that order, and a
// digit run as its count of digits without leading zeros followed by the digits. A byte that is
// no UTF-8 weighs as U+FFFD, after every letter.
std::u32string explorerOrderKey(const std::filesystem::path& name);

} // namespace window
