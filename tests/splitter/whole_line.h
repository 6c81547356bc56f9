#pragma once

// A whole line from a TextReader, gathered from the pieces that readPiece() gives, as the tests
// and the line reader's fuzzer compare lines whatever their length.

#include "splitter/text_file.h"

#include <string>
#include <string_view>

namespace splitter::testing {

// The next line without its terminator, or the empty line once at the end. A line in the
// buffer's room is the reader's own view, so that withCrLf() still gives it back with its CR LF;
// a longer one is gathered into `gathered`, and the view is of that.
inline std::string_view readWholeLine(TextReader& reader, std::string& gathered)
{
    const std::string_view piece = reader.readPiece();
    if (!reader.lineContinues()) {
        return piece;
    }
    gathered.assign(piece);
    while (reader.lineContinues()) {
        gathered.append(reader.readPiece());
    }
    return gathered;
}

} // namespace splitter::testing
