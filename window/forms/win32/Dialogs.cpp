// The modal boxes through MessageBoxW: the error box and the warning box with their icons, the
// plain message dialog without one (MessageBoxW wraps its text itself); the notice and the
// question as task dialogs. The tests' hook sees each box through a WH_CBT hook once the box's
// own modal loop runs.

#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"
#include "window/forms/win32/Native.h"

#include <commctrl.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace forms {

namespace {

win32::BoxShown& boxShownHook()
{
    static win32::BoxShown hook;
    return hook;
}

// The box of the call under way, while the tests' hook watches.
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
    const win32::BoxShown hook = boxShownHook();
    if (hook && watch != nullptr) {
        hook(box, watch->owner);
    }
}

LRESULT CALLBACK watchBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && watch != nullptr && watch->box == nullptr) {
        const auto box = reinterpret_cast<HWND>(wParam);
        if (win32::className(box) == L"#32770") {
            watch->box = box;
            // Handed to the hook from the box's own modal loop, once it runs.
            SetTimer(box, 1, 0, answerBox);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs show(owner), a modal box of the system's dialog class, so that the tests' hook sees it and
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
    if (boxShownHook()) {
        current.owner = owner;
        current.hook = SetWindowsHookExW(WH_CBT, watchBoxes, nullptr, GetCurrentThreadId());
        outer = watch;
        watch = &current;
    }
    // The box takes the focus from the owner when it disables it, before the owner is told it
    // lost the activation; it is given back once the box is gone.
    HWND focus = GetFocus();
    HWND focusWindow = focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
    const auto result = show(owner);
    if (focus != nullptr && IsWindow(focus) && focusWindow != focus && IsWindowVisible(focusWindow)
        && IsWindowEnabled(focus) && GetAncestor(focus, GA_ROOT) == focusWindow) {
        SetFocus(focus);
    }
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

// Esc and the close box answer as the default button does. A task dialog without a Cancel button
// takes them only with TDF_ALLOW_DIALOG_CANCELLATION, which not every implementation of it
// honours, so the cancel command becomes a click of the default button.
LRESULT CALLBACK cancelIsTheDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR defaultButton)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && GetDlgItem(dialog, IDCANCEL) == nullptr) {
        SendMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(defaultButton), 0);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(dialog, cancelIsTheDefault, id);
    }
    return DefSubclassProc(dialog, message, wParam, lParam);
}

HRESULT CALLBACK taskDialogEvents(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR defaultButton)
{
    if (notification == TDN_DIALOG_CONSTRUCTED) {
        SetWindowSubclass(dialog, cancelIsTheDefault, 1, static_cast<DWORD_PTR>(defaultButton));
    }
    return S_OK;
}

// The notice and the question: task dialogs, which name their buttons themselves (MessageBoxW
// takes the system's language for them) and give the notice its check box.
int taskDialog(const std::string& text, const std::vector<TASKDIALOG_BUTTON>& buttons, int defaultButton,
    const std::string& checkBox, bool* checked)
{
    const std::wstring caption = win32::wide(Application != nullptr ? Application->Title() : std::string());
    const std::wstring content = win32::wide(text);
    const std::wstring verification = win32::wide(checkBox);
    TASKDIALOGCONFIG config {};
    config.cbSize = sizeof config;
    config.hInstance = GetModuleHandleW(nullptr);
    // Esc and the close box answer as the default button does.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = defaultButton;
    config.pfCallback = taskDialogEvents;
    config.lpCallbackData = defaultButton;
    if (!verification.empty()) {
        config.pszVerificationText = verification.c_str();
    }
    int pressed = 0;
    BOOL ticked = FALSE;
    const HRESULT result = watched([&](HWND owner) {
        config.hwndParent = owner;
        return TaskDialogIndirect(&config, &pressed, nullptr, verification.empty() ? nullptr : &ticked);
    });
    if (FAILED(result)) {
        throw std::runtime_error("cannot show a dialog box");
    }
    if (checked != nullptr) {
        *checked = ticked != FALSE;
    }
    return pressed;
}

} // namespace

std::wstring win32::className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void win32::setBoxShownHook(BoxShown hook)
{
    boxShownHook() = std::move(hook);
}

void TApplication::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    showBox(text, caption, icon == BoxIcon::stop ? MB_ICONSTOP : MB_ICONWARNING);
}

void ShowMessage(const std::string& text)
{
    showBox(text, Application != nullptr ? Application->Title() : std::string(), 0);
}

bool ShowNotice(const std::string& text, const std::string& checkBox)
{
    bool checked = false;
    taskDialog(text, { TASKDIALOG_BUTTON { IDOK, L"OK" } }, IDOK, checkBox, &checked);
    return checked;
}

bool Confirm(const std::string& text)
{
    return taskDialog(text, { TASKDIALOG_BUTTON { IDYES, L"Да" }, TASKDIALOG_BUTTON { IDNO, L"Нет" } }, IDNO,
               std::string(), nullptr)
        == IDYES;
}

} // namespace forms
