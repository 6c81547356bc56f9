#pragma once

// Where the window starts: `docsplitter [--] [PATH]`. Without PATH it lists the current
// directory. A directory is listed as if the program had been started in it; a file lists its
// directory, with the file's row selected. This is what a file manager's "Open with" hands over.

#include "window/forms/Grids.h"

#include "splitter/platform.h"

#include <filesystem>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace window {

// The command line names no place the window can list; the window does not open. what() is
// the line for a terminal; the box says it in Russian from the kind and the fields
// (Messages.h).
class StartError : public std::runtime_error {
public:
    enum class Kind {
        option,     // an option the window does not know
        emptyPath,
        missing,    // PATH names nothing
        unreadable, // the system could not tell what PATH is
        notEntered, // the directory could not be opened as the window's folder
    };

    StartError(Kind kind, const std::filesystem::path& path, std::error_code code = {});

    Kind kind() const noexcept { return m_kind; }
    const std::filesystem::path& path() const noexcept { return *m_path; }
    std::error_code code() const noexcept { return m_code; }

private:
    Kind m_kind;
    std::shared_ptr<const std::filesystem::path> m_path; // shared: a copy of the error cannot throw
    std::error_code m_code;
};

struct StartPlace {
    std::filesystem::path directory; // made the window's folder; empty: the folder stays
    std::filesystem::path selected; // the name whose row is selected; empty: the first row
    // How many PATHs came after the first, which the window leaves alone: it splits one file
    // at a time, and says so.
    std::size_t others = 0;
    // --help or --version: the program says it and ends, without a window.
    enum class Asks { window, help, version } asks = Asks::window;
};

// The place the arguments (after the program's name) ask for: that of the first PATH, as when
// several files are dropped onto the program; --help or --version before "--" asks for nothing
// else. Throws StartError for another option, or a first PATH that names nothing.
StartPlace startPlace(const std::vector<std::filesystem::path>& arguments);

// The folder that the window lists and splits in: its path, from the process's current
// directory, which names the source of a run (empty: the current directory itself), and the
// directory held open, which the run writes into.
struct Folder {
    std::filesystem::path path;
    splitter::platform::Directory directory;
};

// Opens the place's directory as a folder, a relative one found from `from`, as a program
// started there would find it; nothing for a place without a directory, which stays in `from`.
// Throws StartError when the directory cannot be entered.
std::optional<Folder> openFolder(const StartPlace& place, const Folder& from);

// Makes the place's directory the folder that the next window lists and splits in; without
// one, that is the current directory. The process's current directory never changes. Throws
// StartError when the directory cannot be entered.
void enter(const StartPlace& place);

// The folder that enter() named, handed over once: the current directory when none was named.
Folder takeStartFolder();

// The folder as a whole path, for the system's dialogs and its file manager.
std::filesystem::path wholePath(const Folder& folder);

// Selects the row that holds the name exactly as listed; without such a row the first row stays
// selected, as at any start.
void selectRowOf(forms::TStringGrid& grid, const std::filesystem::path& name);

// The message as one line for a terminal: control characters of a name become '?'.
std::string forTerminal(std::string message);

} // namespace window
