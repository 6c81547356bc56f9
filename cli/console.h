#pragma once

#include <cstdio>
#include <string_view>

namespace splitter::cli {

// Writes UTF-8 text to the standard output or the standard error. A Windows console gets it
// through the wide console interface, which shows every character whatever the console's code
// page (866 or 1251 on a Russian Windows, where UTF-8 bytes would show as other letters); a
// file or a pipe gets the bytes as they are, as on every other system. False when the text
// could not be written; the stream's error state says so too, for a check at the end.
bool writeText(std::FILE* stream, std::string_view text);

// True when something written to the stream has failed, by writeText or otherwise.
bool writeFailed(std::FILE* stream);

} // namespace splitter::cli
