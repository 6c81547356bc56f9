#pragma once

#include <string>
#include <string_view>

namespace splitter::cli {

// A name as a terminal may show it: always quoted, in the form of a POSIX shell word that
// gives back the name's bytes (the form of `ls --quoting-style=shell-escape-always`). Text
// that is valid UTF-8 and prints stands between single quotes, a single quote in it as '\''.
// Everything else stands, byte by byte, in $'...': the C escapes \a \b \t \n \v \f \r, and
// \ooo in octal for the other control characters (C0, DEL and the C1 range U+0080-U+009F,
// which some terminals obey) and for every byte that is not part of valid UTF-8. NUL is
// \000, which a shell would cut the word at, but which says unambiguously what the byte was.
// The result never holds a control character, so one message stays one line.
std::string shellQuote(std::string_view bytes);

} // namespace splitter::cli
