#pragma once

// The Win32 backend's side of the layer: each control's window, the message dispatch that the
// message loop and the tests share, and the conversions between UTF-8 and UTF-16. Only the
// backend and its tests include this.

#include "window/forms/Forms.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace forms {

class TBitBtn;
class TStringGrid;

namespace win32 {
// The window property that leads from a control's window to the control.
inline constexpr wchar_t controlProperty[] = L"formsControl";
} // namespace win32

class TControl::Impl {
public:
    Impl() = default;
    virtual ~Impl() { destroyWindow(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The form moved to a screen of another scale (control.Scaled() is at the new one) and now
    // has this font; a control that draws in a font of its own or sizes its parts overrides it.
    virtual void dpiChanged(TControl& /*control*/, HFONT formFont)
    {
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), TRUE);
    }

    // The window leads to no control any more while it is destroyed, so that the messages of
    // its end find none that is half gone.
    void destroyWindow()
    {
        if (hwnd != nullptr && IsWindow(hwnd)) {
            RemovePropW(hwnd, win32::controlProperty);
            DestroyWindow(hwnd);
        }
        hwnd = nullptr;
    }

    HWND hwnd = nullptr;
};

// The thread's message queue is all the application needs; nothing more is kept.
class TApplication::Impl {};

namespace win32 {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);
std::string utf8(const wchar_t* text, int length);

// A window's text (a form's caption, a button's, a box's), as UTF-8.
std::string windowText(HWND window);

inline HWND handleOf(const TControl& control)
{
    return control.impl().hwnd;
}

// The control whose window this is, if any.
TControl* controlOf(HWND window);

// One message as the main loop handles it: Enter with Shift, Ctrl or Alt is dropped, the form's
// dialog keys (Tab, Enter, Esc, Space on the button) go through IsDialogMessageW, the rest is
// translated and dispatched.
void dispatch(MSG& message);

// Handles every message waiting in the queue, as the loop would, without waiting.
void processPending();

COLORREF colorRef(TColor color);

// What the form's window procedure hands to the grid and the button (win32/Grids.cpp,
// win32/Buttons.cpp), and how deep the wait cursor is nested.
bool gridNotify(TStringGrid& grid, NMHDR& header, LRESULT& result);
void drawButton(TBitBtn& button, const DRAWITEMSTRUCT& item);
int waitDepth();

// The window class's name, as the system registered it ("#32770" for a dialog box).
std::wstring className(HWND window);

// The tests' way to each modal box. When set, the hook gets every box of Dialogs.h (a window of
// the dialog class) and the window that owns it, if any, once the box's own modal loop runs, so
// that a test needs neither a person nor a sleep; empty, boxes wait for the user.
using BoxShown = std::function<void(HWND box, HWND owner)>;
void setBoxShownHook(BoxShown hook);

// The same for the pop-up menus: the hook gets the menu and the window that owns it once the
// menu's own loop runs.
using MenuShown = std::function<void(HMENU menu, HWND owner)>;
void setMenuShownHook(MenuShown hook);

// When set, these stand in for the user at the system's folder dialog and for Explorer
// (Shell.h): the first answers with the folder the user would choose, or none for a cancel.
using FolderChosen = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>;
void setFolderDialogHook(FolderChosen hook);
using FolderShown = std::function<bool(const std::filesystem::path& directory)>;
void setShowFolderHook(FolderShown hook);

// A font of the layer in pixels of a screen of this scale; the family the system maps the name
// to where it lacks it. The handle lives as long as the program.
HFONT fontHandle(const TFont& font, int dpi);

} // namespace win32

} // namespace forms
