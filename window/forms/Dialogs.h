#pragma once

// The modal boxes of the program. Texts and captions are UTF-8. Each backend lets its tests see
// and answer every box as it comes up (its Native.h).

#include <string>

namespace forms {

// The icon of a message box (TApplication::ShowMessageBox).
enum class BoxIcon {
    stop, // MB_ICONSTOP, 0x10: the default error box
    warning, // MB_ICONWARNING, 0x30
};

// The plain message dialog: modal, the application title as caption, no icon, the text
// word-wrapped at half the screen width, one "OK" that both Enter and Esc answer.
void ShowMessage(const std::string& text);

// The notice of the program: the text and OK, and with a check box caption also a check box of
// it below the text. Modal, the application title as caption, no icon; Enter, Esc and the close
// box all answer OK, which has the focus. Every notice looks alike, whether or not it has the
// check box. True when the check box was ticked.
bool ShowNotice(const std::string& text, const std::string& checkBox);

// A question for the program's title as caption, with "Да" and "Нет", "Нет" the default: it has
// the focus, and Esc and the close box answer it too. True for "Да".
bool Confirm(const std::string& text);

} // namespace forms
