#pragma once

// What the program asks of the system's shell: a folder to work in, and a folder shown in the
// file manager. Each backend lets its tests stand in for the user (its Native.h).

#include <filesystem>
#include <optional>
#include <string>

namespace forms {

// The system's dialog that picks a folder, opened at start; the folder chosen, or none when
// the user cancelled.
std::optional<std::filesystem::path> SelectDirectory(const std::string& caption, const std::filesystem::path& start);

// Opens the folder in the system's file manager (Explorer on Windows); false when the system
// could not.
bool ShowFolder(const std::filesystem::path& directory);

} // namespace forms
