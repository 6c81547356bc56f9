#pragma once

// The modal boxes of the program. Every one of them is shown through execModal(), so that a
// test can see and answer each box as it comes up.

#include <QString>

#include <functional>

class QDialog;

namespace forms {

enum class BoxIcon {
    stop, // MB_ICONSTOP, 0x10: the default error box
    warning, // MB_ICONWARNING, 0x30
};

// A message box of one OK button with an icon, owned by the application and modal to all of its
// windows, centred on the screen. Returns when the user has closed it.
void messageBox(const QString& text, const QString& caption, BoxIcon icon);

// The plain message dialog: modal, the application title as caption, no icon, the text
// word-wrapped at half the screen width, one "OK" that both Enter and Esc answer.
void ShowMessage(const QString& text);

enum class MessageAnswer {
    ok, // OK, Enter, Esc, or the box closed
    second, // the second button
};

// The plain message dialog with a second button right of OK, for a choice the user may make
// but need not: Enter and Esc still answer OK, and OK keeps the focus when the box comes up.
MessageAnswer ShowMessage(const QString& text, const QString& secondButton);

// Test seam. When set, each box is handed to the hook once its modal loop runs; the hook looks
// at it and closes it, usually by sending a key, so tests need neither a person nor a sleep.
// A box that the hook leaves open is closed right after it. Empty: boxes wait for the user.
using ModalHook = std::function<void(QDialog& box)>;
void setModalHook(ModalHook hook);

// Runs the box's modal loop, with the normal cursor while the box is up.
int execModal(QDialog& box);

} // namespace forms
