#pragma once

// The words of the window's error boxes. The splitter's errors carry English words for the
// command line; the window, which speaks Russian, says from an I/O error's cause or a refusal's
// reason which file it concerns, what happened and what the user can do.

#include <exception>
#include <string>

namespace splitter {
struct RenameFailure;
}

namespace window {

struct StartPlace;

// The text of the default error box for an exception that left an event handler or the start,
// without the closing period, which the box adds.
std::string errorBoxText(std::exception_ptr error);

// The notice of a document that could not take its name: what happened, and the name it is
// under now.
std::string renameNoticeText(const splitter::RenameFailure& failure);

// What --help and --version say, on standard output on Linux and in a box on Windows.
std::string helpText();
std::string versionText();

// What the window says when it was given several files: it lists the first one's place.
std::string oneFileAtATimeText(const StartPlace& place);

} // namespace window
