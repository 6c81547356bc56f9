#pragma once

// The modal boxes of the program. Every one of them passes the test seam, so that a test can see
// and answer each box as it comes up. Texts and captions are UTF-8.

#include "window/forms/Graphics.h"

#include <functional>
#include <string>
#include <vector>

namespace forms {

enum class BoxIcon {
    none, // the plain message dialog
    stop, // MB_ICONSTOP, 0x10: the default error box
    warning, // MB_ICONWARNING, 0x30
};

// A message box of one OK button with an icon, owned by the application and modal to all of its
// windows, centred on the screen. Returns when the user has closed it.
void messageBox(const std::string& text, const std::string& caption, BoxIcon icon);

// The plain message dialog: modal, the application title as caption, no icon, the text
// word-wrapped at half the screen width, one "OK" that both Enter and Esc answer.
void ShowMessage(const std::string& text);

// A box while its modal loop runs, as the test seam hands it over.
class ModalBox {
public:
    virtual ~ModalBox() = default;
    virtual std::string Caption() const = 0;
    virtual std::string Text() const = 0;
    virtual BoxIcon Icon() const = 0;
    // The push buttons' captions, left to right.
    virtual std::vector<std::string> Buttons() const = 0;
    // The caption of the box's check box; empty when it has none.
    virtual std::string CheckBox() const = 0;
    // The caption of the button that has the keyboard focus.
    virtual std::string FocusedButton() const = 0;
    // The application's other windows take no input while the box is up.
    virtual bool ApplicationModal() const = 0;
    // The box wears the normal cursor, even during a wait.
    virtual bool NormalCursor() const = 0;
    // A key pressed on the box's focused control, as the user would press it.
    virtual void Press(Key key) = 0;
    // Ticks the check box (or clears it) as a click of the user would.
    virtual void ClickCheckBox() = 0;
    virtual bool Open() const = 0;
    // Closes the box as if the user had answered it.
    virtual void Close() = 0;
};

// The notice of the program: the text and OK, and with a check box caption also a check box of
// it below the text. Modal, the application title as caption, no icon; Enter, Esc and the close
// box all answer OK, which has the focus. Every notice looks alike, whether or not it has the
// check box. True when the check box was ticked.
bool ShowNotice(const std::string& text, const std::string& checkBox);

// A question for the program's title as caption, with "Да" and "Нет", "Нет" the default: it has
// the focus, and Esc and the close box answer it too. True for "Да".
bool Confirm(const std::string& text);

// Test seam. When set, each box is handed to the hook once its modal loop runs; the hook looks
// at it and closes it, usually by pressing a key, so tests need neither a person nor a sleep.
// A box that the hook leaves open is closed right after it. Empty: boxes wait for the user.
using ModalHook = std::function<void(ModalBox& box)>;
void setModalHook(ModalHook hook);
const ModalHook& modalHook();

} // namespace forms
