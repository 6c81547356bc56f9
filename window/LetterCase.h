#pragma once

// The letter case of the window's list: the small letters that its type-ahead and the program's
// title are matched and written in, and the capitals that its order weighs (NameOrder.h).

#include <string>
#include <string_view>

namespace window {

// The small letter of a capital of ASCII, Latin-1 and the Cyrillic of Russian and its
// neighbours (U+0400-U+042F), the letters a title can hold; everything else stands for itself.
char32_t smallLetter(char32_t codePoint) noexcept;

// The UTF-16 form of UTF-8 text with capitals for small letters, which the list's order
// weighs. A byte that begins no character of UTF-8 proper counts as U+FFFD, the character it is
// shown as.
std::u16string capitalisedUtf16(std::string_view utf8);

} // namespace window
