// The label on a static control: one line, centred, ending in "…" where it is cut.

#include "window/forms/StdCtrls.h"

#include "window/forms/win32/Native.h"

#include <stdexcept>

namespace forms {

TLabel::TLabel(TForm* owner)
    : TControl(owner)
{
    auto impl = std::make_unique<Impl>();
    impl->hwnd = CreateWindowExW(0, L"STATIC", L"",
        WS_CHILD | SS_CENTER | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOPREFIX, 0, 0, 0, 0,
        win32::handleOf(*owner), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (impl->hwnd == nullptr) {
        throw std::runtime_error("cannot create the label's window");
    }
    const auto font = SendMessageW(win32::handleOf(*owner), WM_GETFONT, 0, 0);
    SendMessageW(impl->hwnd, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    setImpl(std::move(impl));
}

TLabel::~TLabel() = default;

std::string TLabel::Caption() const
{
    return win32::windowText(win32::handleOf(*this));
}

// An empty label is hidden: a static control without text paints nothing, not even its
// background, so what the list drew there while the window was resized would stay.
void TLabel::SetCaption(const std::string& caption)
{
    HWND label = win32::handleOf(*this);
    SetWindowTextW(label, win32::wide(caption).c_str());
    ShowWindow(label, caption.empty() ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(label, nullptr, TRUE);
}

} // namespace forms
