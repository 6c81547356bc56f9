// The window tests' driver on the Win32 backend. Without a screen (Wine's null graphics driver)
// windows are still made and drawn into memory: clicks are sent as the mouse's messages or
// BM_CLICK, keys go through the same dispatch as the message loop's (IsDialogMessageW), and the
// button is drawn into a bitmap with WM_PRINTCLIENT to see its colours.

#include "driver.h"

#include "tests/splitter/scratch_path.h"

#include "window/forms/win32/Native.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

namespace windowtest {

namespace {

// Looked up again at each use and not kept: pressKey asks a second time after the key down, since
// that key may have ended the window.
HWND handle(const forms::TControl& control)
{
    return forms::win32::handleOf(control);
}

// Return and Enter share VK_RETURN. What tells the keypad's Enter apart is the extended bit in
// lParam, which pressKey and queueKey add themselves.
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
    case Key::F5: return VK_F5;
    case Key::F10: return VK_F10;
    case Key::Menu: return VK_APPS;
    // A letter key's virtual code is its capital in ASCII.
    case Key::O: return 'O';
    }
    return 0;
}

// Holds the modifier keys down, as the thread's keyboard state sees them, while it lives.
class HeldModifiers {
public:
    explicit HeldModifiers(unsigned modifiers)
    {
        // Two copies are read: m_saved stays untouched for the destructor, state is the one
        // changed and put in force.
        GetKeyboardState(m_saved);
        BYTE state[256];
        GetKeyboardState(state);
        // The high bit, 0x80, means down. A modifier that was not asked for is released, so a key
        // really held on the keyboard does not leak into the test.
        const auto hold = [&](int key, bool down) { state[key] = down ? 0x80 : 0; };
        hold(VK_SHIFT, (modifiers & Shift) != 0);
        hold(VK_CONTROL, (modifiers & Control) != 0);
        hold(VK_MENU, (modifiers & Alt) != 0);
        SetKeyboardState(state);
    }
    ~HeldModifiers() { SetKeyboardState(m_saved); }
    // A copy would put the saved state back twice, the second time over whatever had been set in
    // between.
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    BYTE m_saved[256];
};

LPARAM point(int x, int y)
{
    return MAKELPARAM(x, y);
}

// The actions that runSoon has queued and no timer has run yet, oldest first. There is no lock: a
// timer's procedure runs on the thread that set the timer, so both ends of the queue stay on the
// thread that calls runSoon.
std::deque<std::function<void()>>& pending()
{
    static std::deque<std::function<void()>> actions;
    return actions;
}

void CALLBACK runPending(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer from SetTimer repeats until killed. Killing it first keeps it to one action, even if
    // that action runs a message loop of its own.
    KillTimer(nullptr, timer);
    if (!pending().empty()) {
        // The action is taken off the queue before it runs. It may call runSoon or read messages,
        // and a timer that comes due meanwhile then finds the next action at the front and not
        // this one again.
        const std::function<void()> action = std::move(pending().front());
        pending().pop_front();
        action();
    }
}

// EnumChildWindows goes down into the children's children too, so controls nested in a panel of
// the box are found as well.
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

// Reads a box that is open now through its child windows, afresh at each call, so a hook sees the
// effect of its own clicks and keys. It owns neither handle.
class Win32ModalBox final : public ModalBox {
public:
    Win32ModalBox(HWND box, HWND owner)
        : m_box(box)
        , m_owner(owner)
    {
    }

    std::string Caption() const override { return forms::win32::windowText(m_box); }
    std::string Text() const override
    {
        for (HWND child : childrenOf(m_box)) {
            // The style's type bits hold one number and not separate flags, so they are masked
            // before comparing. The icon's static is passed over and the first other static with
            // text is the message.
            if (isStatic(child) && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
                const std::string text = forms::win32::windowText(child);
                if (!text.empty()) {
                    return text;
                }
            }
        }
        return {};
    }
    std::optional<forms::BoxIcon> Icon() const override
    {
        for (HWND child : childrenOf(m_box)) {
            if (!isStatic(child) || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON
                || !IsWindowVisible(child)) {
                continue;
            }
            const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            if (icon == nullptr) {
                continue;
            }
            // LoadIconW with a null instance gives the system's shared icon, the same handle at
            // each call, so comparing handles is enough. An icon other than these two ends as
            // nullopt.
            if (icon == LoadIconW(nullptr, IDI_HAND)) {
                return forms::BoxIcon::stop;
            }
            if (icon == LoadIconW(nullptr, IDI_EXCLAMATION)) {
                return forms::BoxIcon::warning;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> Buttons() const override
    {
        std::vector<std::pair<LONG, std::string>> found;
        for (HWND child : childrenOf(m_box)) {
            // Check boxes are of the class Button as well, so the class name alone does not tell
            // them apart.
            if (isButton(child) && IsWindowVisible(child) && !isCheckBox(child)) {
                RECT place {};
                GetWindowRect(child, &place);
                found.emplace_back(place.left, forms::win32::windowText(child));
            }
        }
        // Windows come in the order of the enumeration, not of the screen. Buttons found at left
        // 200 and 100 are returned as 100, 200; the stable sort keeps the found order where two
        // share a left edge.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> buttons;
        for (auto& button : found) {
            buttons.push_back(std::move(button.second));
        }
        return buttons;
    }
    std::string CheckBox() const override
    {
        HWND box = checkBox();
        return box != nullptr ? forms::win32::windowText(box) : std::string();
    }
    std::string FocusedButton() const override
    {
        HWND focus = GetFocus();
        // Empty when the focus is outside the box, on its check box or on a control that is no
        // button.
        return focus != nullptr && IsChild(m_box, focus) && isButton(focus) && !isCheckBox(focus)
            ? forms::win32::windowText(focus)
            : std::string();
    }
    void ClickCheckBox() override
    {
        if (HWND box = checkBox()) {
            SendMessageW(box, BM_CLICK, 0, 0);
        }
    }
    bool ApplicationModal() const override
    {
        // A modal box disables its owner while it is up, so the owner's state alone answers when
        // there is one.
        if (m_owner != nullptr) {
            return !IsWindowEnabled(m_owner);
        }
        // Without an owner every other window of the program is disabled.
        struct Search {
            HWND box;
            bool allDisabled = true;
        } search { m_box };
        // Only the top-level windows of this thread are looked at. Hidden ones do not count, as
        // the user could not reach them anyway.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* found = reinterpret_cast<Search*>(data);
                if (window != found->box && IsWindowVisible(window) && IsWindowEnabled(window)) {
                    found->allDisabled = false;
                }
                // TRUE goes on with the enumeration; a window found enabled is remembered in the
                // flag and does not stop it.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.allDisabled;
    }
    // The system's arrow is a shared cursor, so equal handles mean the arrow is showing and not,
    // say, the hourglass.
    bool NormalCursor() const override { return GetCursor() == LoadCursorW(nullptr, IDC_ARROW); }
    void Press(Key key) override
    {
        HWND focus = GetFocus();
        // With the focus outside the box the key goes to the box itself, since IsDialogMessageW
        // handles only messages for the dialog or its children.
        if (focus == nullptr || (focus != m_box && !IsChild(m_box, focus))) {
            focus = m_box;
        }
        const UINT vk = virtualKey(key);
        // The box's own loop routes its keys through IsDialogMessageW, as the key is sent here.
        const auto send = [this](MSG message) {
            // IsDialogMessageW returns nonzero once it has dealt with the message, which must then
            // not be dispatched a second time. What it leaves goes the usual way, where
            // TranslateMessage makes the characters.
            if (!IsDialogMessageW(m_box, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        };
        send(MSG { focus, WM_KEYDOWN, vk, 1, 0, {} });
        // The key down may have closed the box, as Escape or Return does, and then no window is
        // left to get the key up.
        if (IsWindow(focus) && Open()) {
            // Repeat count 1 with bits 30 and 31 set: the key was down before and is now being
            // released.
            send(MSG { focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001), 0, {} });
        }
    }
    bool Open() const override { return IsWindow(m_box) && IsWindowVisible(m_box); }
    void Close() override
    {
        if (IsWindow(m_box)) {
            // EndDialog only marks the dialog as ended. The box goes away when its own modal loop
            // next runs, after the hook has returned.
            EndDialog(m_box, IDOK);
        }
    }

private:
    static bool isStatic(HWND window) { return forms::win32::className(window) == L"Static"; }
    static bool isButton(HWND window) { return forms::win32::className(window) == L"Button"; }
    static bool isCheckBox(HWND button)
    {
        // The button types are numbers in the low bits, so each is compared whole; testing single
        // bits would mix them up with other kinds of button.
        const LONG type = GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK;
        return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
    }
    HWND checkBox() const
    {
        for (HWND child : childrenOf(m_box)) {
            if (isButton(child) && IsWindowVisible(child) && isCheckBox(child)) {
                return child;
            }
        }
        return nullptr;
    }

    HWND m_box;
    HWND m_owner;
};

// Stands for a popup menu while its loop runs. It remembers whether an item was chosen, which
// setMenuHook needs to decide if the menu must be ended.
class Win32ModalMenu final : public ModalMenu {
public:
    Win32ModalMenu(HMENU menu, HWND owner)
        : m_menu(menu)
        , m_owner(owner)
    {
    }

    std::vector<std::string> Items() const override
    {
        std::vector<std::string> items;
        for (int i = 0; i < GetMenuItemCount(m_menu); ++i) {
            wchar_t text[256] = {};
            // By position, as items without a command of their own have to be listed too. A text
            // longer than 255 characters is cut to fit the buffer with its null.
            GetMenuStringW(m_menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
            items.push_back(forms::win32::utf8(std::wstring(text)));
        }
        return items;
    }

    // Down to the item, then Enter, as the menu's own loop reads them from the queue.
    void Choose(const std::string& caption) override
    {
        const std::vector<std::string> items = Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == caption) {
                // No item is highlighted at first, so the first Down lands on index 0 and index i
                // takes i + 1 of them: for the third item, i = 2, three are posted.
                for (std::size_t step = 0; step <= i; ++step) {
                    // Posted and not sent: the menu's loop takes its keys from the thread's queue,
                    // and they wait there until the hook has returned. A caption that is not found
                    // posts nothing and leaves m_chosen false.
                    PostMessageW(m_owner, WM_KEYDOWN, VK_DOWN, 1);
                }
                PostMessageW(m_owner, WM_KEYDOWN, VK_RETURN, 1);
                m_chosen = true;
                return;
            }
        }
    }

    bool Chosen() const { return m_chosen; }

private:
    HMENU m_menu;
    HWND m_owner;
    bool m_chosen = false;
};

// Grid rows count from 1, with 0 for the header, while list items count from 0. Row 1 is item 0;
// with bounds 0 to 300 across and 20 to 38 down its centre is (150, 29), in the list's client
// coordinates.
POINT rowCentre(HWND list, int row)
{
    RECT item {};
    // LVM_GETITEMRECT reads from left which rectangle is wanted, then overwrites the whole
    // structure with the answer.
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
    return POINT { (item.left + item.right) / 2, (item.top + item.bottom) / 2 };
}

} // namespace

void setMenuHook(MenuHook hook)
{
    // An empty function takes the hook away; wrapping it would instead throw bad_function_call
    // when the next menu opens.
    if (!hook) {
        forms::win32::setMenuShownHook({});
        return;
    }
    forms::win32::setMenuShownHook([hook = std::move(hook)](HMENU menu, HWND owner) {
        Win32ModalMenu seen(menu, owner);
        hook(seen);
        // Without a key waiting for it the menu's loop would go on for ever and the test would
        // hang, so a menu in which the hook chose nothing is ended here.
        if (!seen.Chosen()) {
            EndMenu();
        }
    });
}

void setFolderDialogHook(std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)> hook)
{
    forms::win32::setFolderDialogHook(std::move(hook));
}

void setShowFolderHook(std::function<bool(const std::filesystem::path& directory)> hook)
{
    forms::win32::setShowFolderHook(std::move(hook));
}

void doubleClickGridRow(forms::TStringGrid& grid, int row)
{
    HWND list = handle(grid);
    const POINT at = rowCentre(list, row);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point(at.x, at.y));
    SendMessageW(list, WM_LBUTTONUP, 0, point(at.x, at.y));
    // Windows reports a double click as down, up, double click, up: the second press comes as
    // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN.
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point(at.x, at.y));
    SendMessageW(list, WM_LBUTTONUP, 0, point(at.x, at.y));
    forms::win32::processPending();
}

void rightClickGridRow(forms::TStringGrid& grid, int row)
{
    HWND list = handle(grid);
    const POINT at = rowCentre(list, row);
    SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, point(at.x, at.y));
    SendMessageW(list, WM_RBUTTONUP, 0, point(at.x, at.y));
    forms::win32::processPending();
}

void turnWheel(forms::TStringGrid& grid, int notches)
{
    HWND list = handle(grid);
    RECT client {};
    GetClientRect(list, &client);
    POINT at { client.right / 2, client.bottom / 2 };
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, which carry client
    // ones.
    ClientToScreen(list, &at);
    // A negative delta turns the wheel towards the user, so positive notches scroll down. Two
    // notches give -240, which the casts put into the high word as 0xFF10.
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(-WHEEL_DELTA * notches))),
        point(at.x, at.y));
    forms::win32::processPending();
}

// A drop as Explorer hands it over: the names after a DROPFILES header, each ended by a null and
// the list by another, in memory that the program releases with DragFinish.
void dropFiles(forms::TForm& form, const std::vector<std::filesystem::path>& files)
{
    std::wstring names;
    for (const std::filesystem::path& file : files) {
        // Made absolute, since the receiver of a drop gets full paths and knows nothing of a
        // directory they could be relative to.
        names += std::filesystem::absolute(splitter::testing::scratchPath(file)).wstring();
        names += L'\0';
    }
    names += L'\0';
    // In bytes, while names counts characters: two names of 5 letters take 5 + 1 + 5 + 1 + 1 = 13
    // of them, so 26 bytes after the header.
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the header to the first name; fWide says that the names are
    // UTF-16.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES)));
    GlobalUnlock(memory);
    // From here the memory belongs to the receiver of the message, so it is not freed here.
    PostMessageW(handle(form), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    forms::win32::processPending();
}

void resizeForm(forms::TForm& form, int width, int height)
{
    // The size is that of the whole window, frame and caption included. Position, stacking order
    // and activation stay as they are.
    SetWindowPos(handle(form), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    forms::win32::processPending();
}

int topRow(forms::TStringGrid& grid)
{
    // The list's index counts from 0, so index 0 is row 1.
    return static_cast<int>(SendMessageW(handle(grid), LVM_GETTOPINDEX, 0, 0)) + 1;
}

int innerWidth(forms::TStringGrid& grid)
{
    RECT client {};
    GetClientRect(handle(grid), &client);
    // The client area leaves out the border and a vertical scroll bar if one is showing, so the
    // value shrinks when the bar appears.
    return client.right;
}

// The pointer moved onto the row, and the text the list gives its tooltip then, as the tooltip
// asks for it once the pointer rests there.
std::string toolTipAt(forms::TStringGrid& grid, int row)
{
    HWND list = handle(grid);
    const POINT at = rowCentre(list, row);
    SendMessageW(list, WM_MOUSEMOVE, 0, point(at.x, at.y));
    NMTTDISPINFOW info {};
    info.hdr.hwndFrom = nullptr;
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    // The structure starts zeroed, so a list that fills in no text leaves a null pointer, returned
    // here as an empty string.
    return info.lpszText != nullptr ? forms::win32::utf8(std::wstring(info.lpszText)) : std::string();
}

void setModalHook(ModalHook hook)
{
    // As in setMenuHook, an empty function removes the hook and is not wrapped.
    if (!hook) {
        forms::win32::setBoxShownHook({});
        return;
    }
    forms::win32::setBoxShownHook([hook = std::move(hook)](HWND box, HWND owner) {
        Win32ModalBox seen(box, owner);
        hook(seen);
        // A box that the hook left open would keep its modal loop, and with it the test, waiting
        // for ever.
        if (seen.Open()) {
            seen.Close();
        }
    });
}

void showForm(forms::TForm& form)
{
    form.Show();
    forms::win32::processPending();
    // Checked once the pending messages are through; a form that stays hidden stops the test here
    // and not in some later, less telling check.
    if (!IsWindowVisible(handle(form))) {
        throw std::runtime_error("the form did not come up");
    }
}

void clickGridRow(forms::TStringGrid& grid, int row, unsigned modifiers)
{
    // Must live until the messages have been processed, as the handling of a click may ask for the
    // key state as well as read the MK_ flags. Alt has no such flag and shows only in the key
    // state.
    const HeldModifiers held(modifiers);
    const WPARAM buttons = MK_LBUTTON | ((modifiers & Shift) != 0 ? MK_SHIFT : 0)
        | ((modifiers & Control) != 0 ? MK_CONTROL : 0);
    HWND list = handle(grid);
    if (row == 0) {
        // The header is a window of its own inside the list, with its own coordinates. The point
        // (10, 5) lies near its left end, in the first column.
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        SendMessageW(header, WM_LBUTTONDOWN, buttons, point(10, 5));
        SendMessageW(header, WM_LBUTTONUP, 0, point(10, 5));
        forms::win32::processPending();
        return;
    }
    RECT item {};
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
    const LPARAM at = point((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, buttons, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    forms::win32::processPending();
}

void clickButton(forms::TBitBtn& button)
{
    SendMessageW(handle(button), BM_CLICK, 0, 0);
    forms::win32::processPending();
}

void pressKey(forms::TControl& control, Key key, unsigned modifiers)
{
    const HeldModifiers held(modifiers);
    const bool alt = (modifiers & Alt) != 0;
    const UINT vk = virtualKey(key);
    LPARAM flags = 1;
    if (key == Key::Enter) {
        // For Enter the flags become 0x01000001: repeat count 1 and bit 24.
        flags |= 1 << 24; // the extended key: the keypad's Enter
    }
    // Windows sends a key pressed with Alt as a WM_SYS message, which is where menu keys and the
    // like are handled.
    MSG down { handle(control), static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), vk, flags, 0, {} };
    forms::win32::dispatch(down);
    forms::win32::processPending();
    // The key down may have closed the form, and the window with it; the key up is then left out.
    if (IsWindow(handle(control))) {
        MSG up { handle(control), static_cast<UINT>(alt ? WM_SYSKEYUP : WM_KEYUP), vk,
            flags | static_cast<LPARAM>(0xC0000000), 0, {} };
        forms::win32::dispatch(up);
    }
    forms::win32::processPending();
}

// Only puts the key into the queue and returns, so that a loop started afterwards, such as a modal
// box's, is the one to read it. pressKey by contrast handles the key before it returns.
void queueKey(forms::TControl& control, Key key)
{
    const UINT vk = virtualKey(key);
    const LPARAM flags = key == Key::Enter ? 1 | (1 << 24) : 1;
    PostMessageW(handle(control), WM_KEYDOWN, vk, flags);
    PostMessageW(handle(control), WM_KEYUP, vk, flags | static_cast<LPARAM>(0xC0000000));
}

void typeText(forms::TControl& control, const std::string& text, unsigned modifiers)
{
    const HeldModifiers held(modifiers);
    for (const wchar_t unit : forms::win32::wide(text)) {
        // VkKeyScanW gives the key in the low byte and the shift state in the high one, or -1 when
        // the keyboard layout has no key for the character. Such a character goes with key code 0
        // and arrives through its WM_CHAR alone.
        const SHORT scan = VkKeyScanW(unit);
        const auto key = static_cast<WPARAM>(scan == -1 ? 0 : LOBYTE(scan));
        MSG down { handle(control), WM_KEYDOWN, key, 1, 0, {} };
        forms::win32::dispatch(down);
        // The dialog's handling of the key may have translated it into its character already.
        MSG translated;
        // Looks without removing. If a WM_CHAR is waiting already, sending another would type the
        // character twice; the waiting one is delivered by processPending below. As the queue is
        // emptied after each character, what is found here belongs to this key.
        if (!PeekMessageW(&translated, handle(control), WM_CHAR, WM_CHAR, PM_NOREMOVE)) {
            MSG typed { handle(control), WM_CHAR, static_cast<WPARAM>(unit), 1, 0, {} };
            forms::win32::dispatch(typed);
        }
        MSG up { handle(control), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001), 0, {} };
        forms::win32::dispatch(up);
        forms::win32::processPending();
    }
}

void postCloseRequest(forms::TForm& form)
{
    // Posted, so the form has not yet been asked to close when this returns; that happens at the
    // next read of the queue.
    PostMessageW(handle(form), WM_CLOSE, 0, 0);
}

void processEvents()
{
    forms::win32::processPending();
}

bool hasFocus(forms::TControl& control)
{
    return GetFocus() == handle(control);
}

bool isShown(forms::TForm& form)
{
    return IsWindowVisible(handle(form)) != FALSE;
}

std::string shownText(forms::TStringGrid& grid, int row)
{
    wchar_t text[1024] = {};
    if (row == 0) {
        HWND header = reinterpret_cast<HWND>(SendMessageW(handle(grid), LVM_GETHEADER, 0, 0));
        HDITEMW item {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 1024;
        // Item 0 of the header is the first column's title.
        SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return forms::win32::utf8(std::wstring(text));
    }
    LVITEMW item {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(handle(grid), LVM_GETITEMTEXTW, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
    // The list may point pszText at a text of its own and leave the buffer alone, so the pointer
    // is read back and not the buffer.
    return forms::win32::utf8(std::wstring(item.pszText != nullptr ? item.pszText : L""));
}

int shownRows(forms::TStringGrid& grid)
{
    return static_cast<int>(SendMessageW(handle(grid), LVM_GETITEMCOUNT, 0, 0));
}

int selectedRows(forms::TStringGrid& grid)
{
    return static_cast<int>(SendMessageW(handle(grid), LVM_GETSELECTEDCOUNT, 0, 0));
}

int columnWidth(forms::TStringGrid& grid, int col)
{
    return static_cast<int>(SendMessageW(handle(grid), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
}

int rowHeight(forms::TStringGrid& grid, int row)
{
    RECT bounds {};
    if (row == 0) {
        HWND header = reinterpret_cast<HWND>(SendMessageW(handle(grid), LVM_GETHEADER, 0, 0));
        // In screen coordinates, while an item's bounds are in client ones. Only the difference of
        // bottom and top is used, so it makes no odds.
        GetWindowRect(header, &bounds);
    } else {
        bounds.left = LVIR_BOUNDS;
        SendMessageW(handle(grid), LVM_GETITEMRECT, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&bounds));
    }
    return bounds.bottom - bounds.top;
}

Rect outerBounds(forms::TForm& form)
{
    RECT bounds {};
    GetWindowRect(handle(form), &bounds);
    return { bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top };
}

Rect bounds(forms::TControl& control)
{
    RECT bounds {};
    GetWindowRect(handle(control), &bounds);
    // The rectangle is mapped as two points, from the screen to the parent's client area. With
    // that area at (100, 200), a control at 110, 220 to 210, 245 comes out as { 10, 20, 100, 25 }.
    MapWindowPoints(nullptr, GetParent(handle(control)), reinterpret_cast<POINT*>(&bounds), 2);
    return { bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top };
}

Rect desktop()
{
    return { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
}

namespace {

// The button as it draws itself now, as 0xRRGGBB pixels.
std::vector<std::uint32_t> drawn(forms::TBitBtn& button, int& width)
{
    RECT client {};
    GetClientRect(handle(button), &client);
    width = client.right;
    const int height = client.bottom;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so pixel i lies in line i / width counted from
    // the top. At 32 bits a pixel the lines have no padding, and the bits can be read as one run.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(handle(button), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // GDI may batch its drawing; without the flush the bits could be read before all of it has
    // reached them.
    GdiFlush();
    // A copy, as the memory behind bits belongs to the bitmap and goes with it below.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = source[i] & 0xFFFFFF; // BI_RGB keeps 0x00RRGGBB
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

bool alike(std::uint32_t pixel, std::uint32_t rgb)
{
    const auto channel = [](std::uint32_t value, int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    for (const int shift : { 0, 8, 16 }) {
        // Each channel may differ by up to 47, which lets smoothed edges count. Against 0x008000,
        // 0x10A020 is alike with differences of 16, 32 and 32, while 0x00B000 is not, its green
        // being 48 away. The channels are signed so that the difference can be negative.
        if (std::abs(channel(pixel, shift) - channel(rgb, shift)) >= 48) {
            return false;
        }
    }
    return true;
}

} // namespace

int pixelsOf(forms::TBitBtn& button, std::uint32_t rgb)
{
    int width = 0;
    int count = 0;
    for (const std::uint32_t pixel : drawn(button, width)) {
        count += alike(pixel, rgb) ? 1 : 0;
    }
    return count;
}

bool hasGlyph(forms::TBitBtn& button)
{
    int width = 0;
    const std::vector<std::uint32_t> pixels = drawn(button, width);
    int green = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // i % width is the pixel's x, and only the left half counts. With a width of 80, pixel 170
        // is at x = 10 and is looked at, pixel 210 at x = 50 is not.
        if (static_cast<int>(i % static_cast<std::size_t>(width)) < width / 2 && alike(pixels[i], 0x008000)) {
            ++green;
        }
    }
    // A few green pixels are not enough: it takes at least 6.
    return green > 5;
}

void runSoon(std::function<void()> action)
{
    pending().push_back(std::move(action));
    // With no window each call makes a new timer under its own id, so there is one timer for each
    // queued action. runPending gets that id and kills the timer by it. The thread has to read its
    // messages for the action to run.
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, runPending);
    // Due when this returns, so that the next read of the queue runs it, also one that a run
    // makes in its first milliseconds.
    Sleep(2 * USER_TIMER_MINIMUM);
}

// Listens in on the button's window by subclassing it and writes each WM_ENABLE into the owner's
// changes, with the caption and font colour the button has at that moment.
struct EnabledChanges::Native {
    static LRESULT CALLBACK watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        if (message == WM_ENABLE) {
            auto* native = reinterpret_cast<Native*>(data);
            // Noted before the message is passed on, so the entry shows the button as it was when
            // the change reached it.
            native->owner.changes.push_back(
                { wParam != FALSE, native->button.Caption(), native->button.FontColor() });
        }
        // Every message goes on, WM_ENABLE too; otherwise the button would stop working while it
        // is watched.
        return DefSubclassProc(window, message, wParam, lParam);
    }

    Native(forms::TBitBtn& button, EnabledChanges& owner)
        : button(button)
        , owner(owner)
    {
        // The window keeps this address until the destructor removes the subclass, which is why
        // Native can be neither copied nor assigned.
        SetWindowSubclass(handle(button), watch, 7, reinterpret_cast<DWORD_PTR>(this));
    }
    // Procedure and id together name the subclass, so both must match those given to
    // SetWindowSubclass. The button has to outlive this object, as its handle is asked for here.
    ~Native() { RemoveWindowSubclass(handle(button), watch, 7); }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    forms::TBitBtn& button;
    EnabledChanges& owner;
};

EnabledChanges::EnabledChanges(forms::TBitBtn& button)
    : m_native(std::make_unique<Native>(button, *this))
{
}

// Defined here because Native is complete only in this place, and deleting it through a
// std::unique_ptr needs the complete type.
EnabledChanges::~EnabledChanges() = default;

} // namespace windowtest
