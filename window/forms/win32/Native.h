#pragma once

// The Win32 backend's side of the layer: each control's window, the message dispatch that the
// message loop and the tests share, and the conversions between UTF-8 and UTF-16. Only the
// backend and its tests include this.

#include "window/forms/Forms.h"

#include <windows.h>

#include <string>

namespace forms {

class TControl::Impl {
public:
    Impl() = default;
    virtual ~Impl()
    {
        if (hwnd != nullptr && IsWindow(hwnd)) {
            DestroyWindow(hwnd);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    HWND hwnd = nullptr;
};

class TApplication::Impl {
public:
    HINSTANCE instance = nullptr;
};

namespace win32 {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);
std::string utf8(const wchar_t* text, int length);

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

// A font of the layer in pixels of this screen; the family the system maps the name to where it
// lacks it. The handle lives as long as the program.
HFONT fontHandle(const TFont& font);

} // namespace win32

} // namespace forms
