#pragma once

// Where the window starts: `docsplitter [--] [PATH]`. Without PATH it lists the current
// directory. A directory is listed as if the program had been started in it; a file lists its
// directory, with the file's row selected. This is what a file manager's "Open with" hands over.

#include "window/forms/Grids.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace window {

// The command line names no place the window can list; the window does not open.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StartPlace {
    std::filesystem::path directory; // made current; empty: the current directory stays
    std::filesystem::path selected; // the name whose row is selected; empty: the first row
};

// The place the arguments (after the program's name) ask for. Throws StartError for more than
// one PATH, an option, or a PATH that names nothing.
StartPlace startPlace(const std::vector<std::filesystem::path>& arguments);

// Makes the place's directory the current one, which the list and every split run use.
// Throws StartError when the directory cannot be entered.
void enter(const StartPlace& place);

// Selects the row that holds the name exactly as listed; without such a row the first row stays
// selected, as at any start.
void selectRowOf(forms::TStringGrid& grid, const std::filesystem::path& name);

// The message as one line for a terminal: control characters of a name become '?'.
std::string forTerminal(std::string message);

} // namespace window
