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
        WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOPREFIX, 0, 0, 0, 0,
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

void TLabel::SetCaption(const std::string& caption)
{
    SetWindowTextW(win32::handleOf(*this), win32::wide(caption).c_str());
}

} // namespace forms
