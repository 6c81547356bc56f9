// The modal boxes through MessageBoxW: the error box and the warning box with their icons, the
// plain message dialog without one (MessageBoxW wraps its text itself). The test seam sees each
// box through a WH_CBT hook once the box's own modal loop runs.

#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"
#include "window/forms/win32/Native.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace forms {

namespace {

std::wstring classOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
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

    std::string Caption() const override { return win32::windowText(m_box); }
    std::string Text() const override
    {
        for (HWND child : childrenOf(m_box)) {
            if (classOf(child) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                const std::string text = win32::windowText(child);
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
                buttons.push_back(win32::windowText(child));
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
    int looksBeforeShown = 0;
};
Watch* watch = nullptr;

void CALLBACK answerBox(HWND box, UINT, UINT_PTR timer, DWORD)
{
    // A dialog box shows itself once its loop first runs out of messages, which on a busy
    // machine can come after the timer: until then its buttons are not visible, and the box
    // is looked at again, for two seconds at most.
    constexpr int looks = 200;
    if (!IsWindowVisible(box) && watch != nullptr && ++watch->looksBeforeShown < looks) {
        SetTimer(box, timer, 10, answerBox);
        return;
    }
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

// Runs show(owner), a modal box of the system's dialog class, so that the test seam sees it and
// it wears the normal cursor during a wait.
template <class Show> auto watched(Show show)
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
    const auto result = show(owner);
    if (outer) {
        UnhookWindowsHookEx(current.hook);
        watch = *outer;
    }
    if (waiting) {
        SetCursor(previous);
    }
    return result;
}

void showBox(const std::string& text, const std::string& caption, UINT icon)
{
    watched([&](HWND owner) {
        return MessageBoxW(owner, win32::wide(text).c_str(), win32::wide(caption).c_str(),
            MB_OK | icon | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL));
    });
}

// The plain message dialog with a second button. MessageBoxW cannot name its buttons, so this
// is a small dialog of its own, laid out as the message box lays out its text: wrapped at half
// the screen's width, in the system's message font, the buttons centred below.
constexpr WORD secondButtonId = 100;
constexpr WORD labelId = 101;

struct SecondButtonDialog {
    std::wstring caption;
    std::wstring text;
    std::wstring second;
    HFONT font = nullptr;
};

// The second button is no push button to the dialog manager, so that it never becomes the
// default button with the focus: Enter then still means OK, wherever the focus is.
LRESULT CALLBACK notDefaultButton(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_USERDATA));
    if (message == WM_GETDLGCODE) {
        return DLGC_BUTTON;
    }
    return CallWindowProcW(previous, button, message, wParam, lParam);
}

SIZE textSize(HDC dc, const std::wstring& text)
{
    SIZE size {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void layOut(HWND dialog, const SecondButtonDialog& content)
{
    HWND label = GetDlgItem(dialog, labelId);
    HWND ok = GetDlgItem(dialog, IDOK);
    HWND second = GetDlgItem(dialog, secondButtonId);
    for (HWND control : { dialog, label, ok, second }) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(content.font), FALSE);
    }
    HDC dc = GetDC(dialog);
    const HGDIOBJ before = SelectObject(dc, content.font);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    RECT text { 0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0 };
    DrawTextW(dc, content.text.c_str(), static_cast<int>(content.text.size()), &text,
        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    const int margin = metrics.tmHeight;
    const int buttonHeight = metrics.tmHeight * 7 / 4;
    const int okWidth = std::max<int>(textSize(dc, L"OK").cx + 2 * margin, 6 * margin);
    const int secondWidth = static_cast<int>(textSize(dc, content.second).cx) + 2 * margin;
    SelectObject(dc, before);
    ReleaseDC(dialog, dc);

    const int gap = margin / 2;
    const int buttonsWidth = okWidth + gap + secondWidth;
    const int clientWidth = std::max<int>(text.right, buttonsWidth) + 2 * margin;
    const int buttonsTop = margin + text.bottom + margin;
    const int clientHeight = buttonsTop + buttonHeight + margin;
    SetWindowPos(label, nullptr, margin, margin, text.right, text.bottom, SWP_NOZORDER);
    const int left = (clientWidth - buttonsWidth) / 2;
    SetWindowPos(ok, nullptr, left, buttonsTop, okWidth, buttonHeight, SWP_NOZORDER);
    SetWindowPos(second, nullptr, left + okWidth + gap, buttonsTop, secondWidth, buttonHeight, SWP_NOZORDER);

    RECT outer { 0, 0, clientWidth, clientHeight };
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
        static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
}

INT_PTR CALLBACK secondButtonProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto& content = *reinterpret_cast<const SecondButtonDialog*>(lParam);
        SetWindowTextW(dialog, content.caption.c_str());
        SetDlgItemTextW(dialog, labelId, content.text.c_str());
        SetDlgItemTextW(dialog, IDOK, L"OK");
        SetDlgItemTextW(dialog, secondButtonId, content.second.c_str());
        HWND second = GetDlgItem(dialog, secondButtonId);
        SetWindowLongPtrW(second, GWLP_USERDATA, GetWindowLongPtrW(second, GWLP_WNDPROC));
        SetWindowLongPtrW(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(notDefaultButton));
        layOut(dialog, content);
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: // Esc and the close box mean OK
            EndDialog(dialog, IDOK);
            return TRUE;
        case secondButtonId:
            EndDialog(dialog, secondButtonId);
            return TRUE;
        default: break;
        }
        break;
    default: break;
    }
    return FALSE;
}

// The dialog's template: its three controls, which WM_INITDIALOG names and places.
std::vector<WORD> secondButtonTemplate()
{
    std::vector<WORD> words;
    const auto dword = [&](DWORD value) {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    const auto text = [&](const wchar_t* value) {
        for (; *value != L'\0'; ++value) {
            words.push_back(static_cast<WORD>(*value));
        }
        words.push_back(0);
    };
    dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    dword(0); // extended style
    words.push_back(3); // controls
    words.insert(words.end(), { 0, 0, 0, 0 }); // place and size, set when it opens
    words.insert(words.end(), { 0, 0 }); // no menu, the dialog class
    text(L""); // caption, set when it opens
    words.push_back(8); // point size of the font below, replaced by the message font
    text(L"MS Shell Dlg");
    const auto control = [&](DWORD style, WORD id, WORD classAtom) {
        if (words.size() % 2 != 0) {
            words.push_back(0); // each control's part starts on a DWORD
        }
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        words.insert(words.end(), { 0, 0, 0, 0 });
        words.push_back(id);
        words.insert(words.end(), { 0xFFFF, classAtom });
        text(L"");
        words.push_back(0); // no creation data
    };
    control(SS_LEFT | SS_NOPREFIX, labelId, 0x0082);
    control(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0x0080);
    control(BS_PUSHBUTTON | WS_TABSTOP, secondButtonId, 0x0080);
    return words;
}

HFONT messageFont()
{
    static const HFONT font = [] {
        NONCLIENTMETRICSW metrics {};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }();
    return font;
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

MessageAnswer ShowMessage(const std::string& text, const std::string& secondButton)
{
    if (secondButton.empty()) {
        ShowMessage(text);
        return MessageAnswer::ok;
    }
    const SecondButtonDialog content { win32::wide(Application != nullptr ? Application->Title() : std::string()),
        win32::wide(text), win32::wide(secondButton), messageFont() };
    const std::vector<WORD> dialogTemplate = secondButtonTemplate();
    const INT_PTR answer = watched([&](HWND owner) {
        return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
            reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), owner, secondButtonProc,
            reinterpret_cast<LPARAM>(&content));
    });
    return answer == secondButtonId ? MessageAnswer::second : MessageAnswer::ok;
}

} // namespace forms
