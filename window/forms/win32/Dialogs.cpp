// The modal boxes through MessageBoxW: the error box and the warning box with their icons, the
// plain message dialog without one (MessageBoxW wraps its text itself). The test seam sees each
// box through a WH_CBT hook once the box's own modal loop runs.

#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"
#include "window/forms/win32/Native.h"

#include <optional>

namespace forms {

namespace win32 {
int waitDepth();
} // namespace win32

namespace {

std::wstring classOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::string textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return win32::utf8(text.data(), length);
}

std::vector<HWND> childrenOf(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

UINT virtualKey(Key key)
{
    switch (key) {
    case Key::Return:
    case Key::Enter: return VK_RETURN;
    case Key::Space: return VK_SPACE;
    case Key::Escape: return VK_ESCAPE;
    case Key::Tab: return VK_TAB;
    case Key::Up: return VK_UP;
    case Key::Down: return VK_DOWN;
    case Key::PageUp: return VK_PRIOR;
    case Key::PageDown: return VK_NEXT;
    case Key::Home: return VK_HOME;
    case Key::End: return VK_END;
    case Key::F2: return VK_F2;
    }
    return 0;
}

class Win32ModalBox final : public ModalBox {
public:
    Win32ModalBox(HWND box, HWND owner)
        : m_box(box)
        , m_owner(owner)
    {
    }

    std::string Caption() const override { return textOf(m_box); }
    std::string Text() const override
    {
        for (HWND child : childrenOf(m_box)) {
            if (classOf(child) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                const std::string text = textOf(child);
                if (!text.empty()) {
                    return text;
                }
            }
        }
        return {};
    }
    BoxIcon Icon() const override
    {
        for (HWND child : childrenOf(m_box)) {
            if (classOf(child) != L"Static" || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON
                || !IsWindowVisible(child)) {
                continue;
            }
            const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            if (icon == nullptr) {
                continue;
            }
            if (icon == LoadIconW(nullptr, IDI_HAND)) {
                return BoxIcon::stop;
            }
            if (icon == LoadIconW(nullptr, IDI_EXCLAMATION)) {
                return BoxIcon::warning;
            }
        }
        return BoxIcon::none;
    }
    std::vector<std::string> Buttons() const override
    {
        std::vector<std::string> buttons;
        for (HWND child : childrenOf(m_box)) {
            if (classOf(child) == L"Button" && IsWindowVisible(child)) {
                buttons.push_back(textOf(child));
            }
        }
        return buttons;
    }
    bool ApplicationModal() const override
    {
        if (m_owner != nullptr) {
            return !IsWindowEnabled(m_owner);
        }
        // Without an owner every other window of the program is disabled.
        struct Search {
            HWND box;
            bool allDisabled = true;
        } search { m_box };
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* found = reinterpret_cast<Search*>(data);
                if (window != found->box && IsWindowVisible(window) && IsWindowEnabled(window)) {
                    found->allDisabled = false;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.allDisabled;
    }
    bool NormalCursor() const override { return GetCursor() == LoadCursorW(nullptr, IDC_ARROW); }
    void Press(Key key) override
    {
        HWND focus = GetFocus();
        if (focus == nullptr || (focus != m_box && !IsChild(m_box, focus))) {
            focus = m_box;
        }
        const UINT vk = virtualKey(key);
        // The box's own loop routes its keys through IsDialogMessageW, as the key is sent here.
        const auto send = [this](MSG message) {
            if (!IsDialogMessageW(m_box, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        };
        send(MSG { focus, WM_KEYDOWN, vk, 1, 0, {} });
        if (IsWindow(focus) && Open()) {
            send(MSG { focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001), 0, {} });
        }

    }
    bool Open() const override { return IsWindow(m_box) && IsWindowVisible(m_box); }
    void Close() override
    {
        if (IsWindow(m_box)) {
            EndDialog(m_box, IDOK);
        }
    }

private:
    HWND m_box;
    HWND m_owner;
};

// The box of the MessageBoxW call under way, while the test seam watches.
struct Watch {
    HHOOK hook = nullptr;
    HWND owner = nullptr;
    HWND box = nullptr;
};
Watch* watch = nullptr;

void CALLBACK answerBox(HWND box, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(box, timer);
    const ModalHook hook = modalHook();
    if (!hook || watch == nullptr) {
        return;
    }
    Win32ModalBox seen(box, watch->owner);
    hook(seen);
    if (seen.Open()) {
        seen.Close();
    }
}

LRESULT CALLBACK watchBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && watch != nullptr && watch->box == nullptr) {
        const auto box = reinterpret_cast<HWND>(wParam);
        if (classOf(box) == L"#32770") {
            watch->box = box;
            // Handed to the hook from the box's own modal loop, once it runs.
            SetTimer(box, 1, 0, answerBox);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void showBox(const std::string& text, const std::string& caption, UINT icon)
{
    HWND owner = nullptr;
    if (Application != nullptr && Application->MainForm() != nullptr) {
        HWND main = win32::handleOf(*Application->MainForm());
        if (IsWindowVisible(main)) {
            owner = main;
        }
    }
    // A box shown during a split run does not wear the run's wait cursor.
    const bool waiting = win32::waitDepth() > 0;
    HCURSOR previous = waiting ? SetCursor(LoadCursorW(nullptr, IDC_ARROW)) : nullptr;

    Watch current;
    std::optional<Watch*> outer;
    if (modalHook()) {
        current.owner = owner;
        current.hook = SetWindowsHookExW(WH_CBT, watchBoxes, nullptr, GetCurrentThreadId());
        outer = watch;
        watch = &current;
    }
    MessageBoxW(owner, win32::wide(text).c_str(), win32::wide(caption).c_str(),
        MB_OK | icon | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL));
    if (outer) {
        UnhookWindowsHookEx(current.hook);
        watch = *outer;
    }
    if (waiting) {
        SetCursor(previous);
    }
}

} // namespace

void messageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    showBox(text, caption, icon == BoxIcon::stop ? MB_ICONSTOP : icon == BoxIcon::warning ? MB_ICONWARNING : 0);
}

void ShowMessage(const std::string& text)
{
    showBox(text, Application != nullptr ? Application->Title() : std::string(), 0);
}

} // namespace forms
