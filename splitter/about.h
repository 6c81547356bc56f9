#pragma once

// The lines that follow a program's name and version in its --version, as the GNU programs
// print them: the copyright and the licence.

namespace splitter {

inline constexpr const char* copyrightLines = "Copyright (C) 2026 the docsplitter developers.\n"
                                              "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                              "This is free software: you are free to change and redistribute it.\n"
                                              "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace splitter
