// The application object, the form and the controls' common part on the Win32 API, wide calls
// only. The form is a plain top-level window that acts as a dialog: its message loop routes the
// keys through IsDialogMessageW, and it answers DM_GETDEFID with its default button, since an
// owner-drawn button cannot itself be the default push button.

#include "window/forms/win32/Native.h"

#include "window/forms/Buttons.h"
#include "window/forms/Grids.h"
#include "window/forms/Menus.h"

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <vector>
#include <memory>
#include <stdexcept>
#include <utility>

namespace forms {

namespace {

constexpr wchar_t formClass[] = L"TForm";

// Takes an end asked for with PostQuitMessage off the thread's queue, unanswered.
void discardQuit()
{
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

int screenDpi()
{
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

// The scale of the screen the window is on, for a program that scales itself per screen; the
// system's scale where the system cannot tell one window's.
int windowDpi(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpi>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpiForWindow != nullptr && window != nullptr ? getDpiForWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : screenDpi();
}

int scaledPixels(int designPixels, int dpi)
{
    return MulDiv(designPixels, dpi, 96);
}

class FormImpl final : public TControl::Impl {
public:
    RECT design {};
    bool hasDesign = false;
    TPosition position = poDesigned;
    HBRUSH brush = nullptr; // for a colour that is no system colour
    HFONT font = nullptr;
    HWND focusLentBy = nullptr; // the disabled control whose focus the form holds
    HWND focusWhenLeft = nullptr; // the control that had the focus when the form was deactivated
    bool shownOnce = false;
    int dpi = 96; // of the screen the form is on
    std::optional<TFont> designFont; // the font the form was given, for another screen's scale

    ~FormImpl() override
    {
        // The controls are gone; the messages of the form's own end find no form.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (brush != nullptr) {
            DeleteObject(brush);
        }
    }
};

FormImpl& formImpl(const TForm& form)
{
    return static_cast<FormImpl&>(form.impl());
}

void placeForm(TForm& form)
{
    FormImpl& impl = formImpl(form);
    if (!impl.hasDesign) {
        return;
    }
    const int width = scaledPixels(impl.design.right, impl.dpi);
    const int height = scaledPixels(impl.design.bottom, impl.dpi);
    int left = scaledPixels(impl.design.left, impl.dpi);
    int top = scaledPixels(impl.design.top, impl.dpi);
    if (impl.position == poDesktopCenter) {
        left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    SetWindowPos(impl.hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The controls follow the edges they are anchored to, by as much as the window differs from
// its design size.
void layOutControls(TForm& form)
{
    const FormImpl& impl = formImpl(form);
    if (!impl.hasDesign) {
        return;
    }
    RECT outer {};
    GetWindowRect(impl.hwnd, &outer);
    const int dx = (outer.right - outer.left) - scaledPixels(impl.design.right, impl.dpi);
    const int dy = (outer.bottom - outer.top) - scaledPixels(impl.design.bottom, impl.dpi);
    for (TControl* control : form.Controls()) {
        const TBounds& design = control->DesignBounds();
        if (design.width == 0) {
            continue;
        }
        const TBounds placed { scaledPixels(design.left, impl.dpi), scaledPixels(design.top, impl.dpi),
            scaledPixels(design.width, impl.dpi), scaledPixels(design.height, impl.dpi) };
        const TBounds at = anchoredBounds(placed, control->Anchors(), dx, dy);
        SetWindowPos(win32::handleOf(*control), nullptr, at.left, at.top, at.width, at.height,
            SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The files of a drop, in the order the system hands them over; the drop is released.
std::vector<std::filesystem::path> droppedFiles(HDROP drop)
{
    std::vector<std::filesystem::path> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(static_cast<std::size_t>(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        const UINT length = DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
        name.resize(length);
        files.emplace_back(name);
    }
    DragFinish(drop);
    return files;
}

LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case DM_GETDEFID:
        if (TBitBtn* button = form->DefaultButton()) {
            return MAKELRESULT(GetDlgCtrlID(win32::handleOf(*button)), DC_HASDEFID);
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
            if (auto* button = dynamic_cast<TBitBtn*>(win32::controlOf(reinterpret_cast<HWND>(lParam)))) {
                button->Click();
            }
        }
        return 0; // Esc (IDCANCEL) and Enter without a default button do nothing
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (auto* grid = dynamic_cast<TStringGrid*>(win32::controlOf(header->hwndFrom))) {
            LRESULT result = 0;
            if (win32::gridNotify(*grid, *header, result)) {
                return result;
            }
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (auto* button = dynamic_cast<TBitBtn*>(win32::controlOf(item->hwndItem))) {
            win32::drawButton(*button, *item);
            return TRUE;
        }
        break;
    }
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(window, &client);
        const FormImpl& impl = formImpl(*form);
        FillRect(reinterpret_cast<HDC>(wParam), &client,
            impl.brush != nullptr ? impl.brush : GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            layOutControls(*form);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        const TBounds& least = form->MinSize();
        if (least.width > 0 && least.height > 0) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = scaledPixels(least.width, formImpl(*form).dpi);
            limits->ptMinTrackSize.y = scaledPixels(least.height, formImpl(*form).dpi);
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a screen of another scale: the fonts, the controls and the window at that scale,
        // the window where the system suggests, so that the system stretches nothing.
        FormImpl& impl = formImpl(*form);
        impl.dpi = LOWORD(wParam) > 0 ? LOWORD(wParam) : impl.dpi;
        if (impl.designFont) {
            impl.font = win32::fontHandle(*impl.designFont, impl.dpi);
        }
        for (TControl* control : form->Controls()) {
            control->impl().dpiChanged(*control, impl.font);
        }
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layOutControls(*form);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case WM_DROPFILES: {
        const std::vector<std::filesystem::path> files = droppedFiles(reinterpret_cast<HDROP>(wParam));
        if (!files.empty() && form->OnDropFiles && Application != nullptr) {
            Application->HandleEvent([form, &files] { form->OnDropFiles(files); });
        }
        return 0;
    }
    case WM_SETFONT:
        formImpl(*form).font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(formImpl(*form).font);
    case WM_SETCURSOR:
        if (win32::waitDepth() > 0) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_ACTIVATE: {
        // A plain window gives the focus to itself when it is activated; a dialog gives it back to
        // the control that had it, so that the keys go on where they were after a box or a switch
        // to another window.
        FormImpl& impl = formImpl(*form);
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && (focus == window || IsChild(window, focus))) {
                impl.focusWhenLeft = focus;
            }
            return 0;
        }
        if (HIWORD(wParam) != 0) {
            return 0; // minimised: the focus comes back when it is restored
        }
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) {
            return 0; // given back already, by the box that had it
        }
        focus = impl.focusWhenLeft;
        if (focus == nullptr || !IsWindow(focus) || (focus != window && !IsChild(window, focus))
            || (focus != window && !IsWindowEnabled(focus))) {
            focus = GetNextDlgTabItem(window, nullptr, FALSE);
        }
        SetFocus(focus != nullptr ? focus : window);
        return 0;
    }
    case WM_CLOSE:
        if (BusyWindows::Active()) {
            BusyWindows::NoteRequest(BusyRequest::close); // asked about by the work, which goes on
            return 0;
        }
        // Closing asks no question; the main form's end is the end of the message loop, and the
        // application object destroys the forms afterwards.
        ShowWindow(window, SW_HIDE);
        if (Application != nullptr && Application->MainForm() == form) {
            PostQuitMessage(0);
        }
        return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerFormClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = formProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr; // WM_ERASEBKGND paints the form's colour
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = formClass;
        if (RegisterClassExW(&windowClass) == 0) {
            throw std::runtime_error("cannot register the form's window class");
        }
        return true;
    }();
    (void)registered;
}

} // namespace

namespace win32 {

std::wstring wide(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string utf8(const wchar_t* text, int length)
{
    if (length <= 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return utf8(text.data(), length);
}

std::string utf8(const std::wstring& text)
{
    return utf8(text.data(), static_cast<int>(text.size()));
}

TControl* controlOf(HWND window)
{
    return window == nullptr ? nullptr : static_cast<TControl*>(GetPropW(window, win32::controlProperty));
}

// A key pressed on a form that a shortcut of its menus names runs the item instead.
bool isShortCut(const MSG& message, HWND root)
{
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    auto* form = dynamic_cast<TForm*>(controlOf(root));
    if (form == nullptr) {
        return false;
    }
    TShortCut key = static_cast<TShortCut>(message.wParam & 0xFF);
    key |= GetKeyState(VK_SHIFT) < 0 ? scShift : 0;
    key |= GetKeyState(VK_CONTROL) < 0 ? scCtrl : 0;
    key |= GetKeyState(VK_MENU) < 0 ? scAlt : 0;
    return form->IsShortCut(key);
}

void dispatch(MSG& message)
{
    const bool enter = (message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR)
        && (message.wParam == VK_RETURN || message.wParam == L'\r');
    if (enter && (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)) {
        return; // Enter with a modifier clicks nothing
    }
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && isShortCut(message, root)) {
        return;
    }
    if (root != nullptr && dynamic_cast<TForm*>(controlOf(root)) != nullptr && IsDialogMessageW(root, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void processPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop that waits for it
            return;
        }
        dispatch(message);
    }
}

COLORREF colorRef(TColor color)
{
    switch (color) {
    case clWindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case clBtnFace: return GetSysColor(COLOR_BTNFACE);
    default: return static_cast<COLORREF>(color & 0xFFFFFF); // 0x00BBGGRR, as COLORREF is
    }
}

HFONT fontHandle(const TFont& font, int dpi)
{
    static std::map<std::tuple<std::string, int, int>, HFONT> fonts;
    const auto key = std::make_tuple(font.name, font.height, dpi);
    const auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second;
    }
    const std::wstring face = wide(font.name);
    HFONT handle = CreateFontW(-scaledPixels(std::abs(font.height), dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
        face.c_str());
    fonts.emplace(key, handle);
    return handle;
}

} // namespace win32

void TControl::ImplDeleter::operator()(Impl* impl) const noexcept
{
    delete impl;
}

void TControl::setImpl(std::unique_ptr<Impl> impl)
{
    m_impl.reset(impl.release());
    SetPropW(m_impl->hwnd, win32::controlProperty, this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_designBounds = TBounds { left, top, width, height };
    if (m_owner == nullptr) {
        FormImpl& impl = formImpl(static_cast<TForm&>(*this));
        impl.design = RECT { left, top, width, height };
        impl.hasDesign = true;
        placeForm(static_cast<TForm&>(*this));
        return;
    }
    const int dpi = formImpl(*m_owner).dpi;
    SetWindowPos(m_impl->hwnd, nullptr, scaledPixels(left, dpi), scaledPixels(top, dpi), scaledPixels(width, dpi),
        scaledPixels(height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

int TControl::Scaled(int designPixels) const
{
    const TForm& form = m_owner != nullptr ? *m_owner : static_cast<const TForm&>(*this);
    return scaledPixels(designPixels, formImpl(form).dpi);
}

bool TControl::Enabled() const
{
    return IsWindowEnabled(m_impl->hwnd) != FALSE;
}

void TControl::SetEnabled(bool enabled)
{
    const bool hadFocus = GetFocus() == m_impl->hwnd;
    EnableWindow(m_impl->hwnd, enabled ? TRUE : FALSE);
    if (m_owner == nullptr) {
        return;
    }
    HWND form = win32::handleOf(*m_owner);
    if (!enabled && hadFocus) {
        // A disabled window cannot keep the focus; the form keeps it meanwhile, so that the
        // button that disables itself while it works has it back when it is enabled again.
        SetFocus(form);
        formImpl(*m_owner).focusLentBy = m_impl->hwnd;
    } else if (enabled && GetFocus() == form && formImpl(*m_owner).focusLentBy == m_impl->hwnd) {
        SetFocus(m_impl->hwnd);
    }
    if (enabled) {
        formImpl(*m_owner).focusLentBy = nullptr;
    }
}

TForm::TForm()
    : TControl(nullptr)
{
    registerFormClass();
    auto impl = std::make_unique<FormImpl>();
    // A sizeable border with the system menu, minimise and maximise buttons.
    impl->hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, formClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (impl->hwnd == nullptr) {
        throw std::runtime_error("cannot create the form's window");
    }
    impl->dpi = windowDpi(impl->hwnd);
    // Files dropped from Explorer, onto the form or any of its controls.
    DragAcceptFiles(impl->hwnd, TRUE);
    setImpl(std::move(impl));
}

std::string TForm::Caption() const
{
    return win32::windowText(win32::handleOf(*this));
}

void TForm::SetCaption(const std::string& caption)
{
    SetWindowTextW(win32::handleOf(*this), win32::wide(caption).c_str());
}

void TForm::SetPosition(TPosition position)
{
    formImpl(*this).position = position;
    placeForm(*this);
}

void TForm::SetColor(TColor color)
{
    FormImpl& impl = formImpl(*this);
    if (impl.brush != nullptr) {
        DeleteObject(impl.brush);
        impl.brush = nullptr;
    }
    if (color != clBtnFace) {
        impl.brush = CreateSolidBrush(win32::colorRef(color));
    }
    InvalidateRect(impl.hwnd, nullptr, TRUE);
}

void TForm::SetFont(const TFont& font, TColor /*color: the controls draw their own text*/)
{
    formImpl(*this).designFont = font;
    SendMessageW(win32::handleOf(*this), WM_SETFONT,
        reinterpret_cast<WPARAM>(win32::fontHandle(font, formImpl(*this).dpi)), TRUE);
}

void TForm::Show()
{
    FormImpl& impl = formImpl(*this);
    if (!impl.shownOnce) {
        impl.shownOnce = true;
        placeForm(*this);
    }
    ShowWindow(impl.hwnd, SW_SHOWNORMAL);
    UpdateWindow(impl.hwnd);
    SetForegroundWindow(impl.hwnd);
    // The control first in the tab order holds the focus when the window opens.
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(impl.hwnd, focus)) {
        HWND first = GetNextDlgTabItem(impl.hwnd, nullptr, FALSE);
        SetFocus(first != nullptr ? first : impl.hwnd);
    }
}

void TForm::Close()
{
    SendMessageW(win32::handleOf(*this), WM_CLOSE, 0, 0);
}

namespace {
int waits = 0;
HCURSOR cursorBeforeWait = nullptr;
} // namespace

int win32::waitDepth()
{
    return waits;
}

WaitCursor::WaitCursor()
{
    if (waits++ == 0) {
        cursorBeforeWait = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
}

WaitCursor::~WaitCursor()
{
    if (--waits == 0) {
        SetCursor(cursorBeforeWait != nullptr ? cursorBeforeWait : LoadCursorW(nullptr, IDC_ARROW));
    }
}

namespace {

// What a key or click that the busy windows drop asked for, if anything.
void noteDroppedInput(const MSG& message)
{
    const bool alt = (message.lParam & (1 << 29)) != 0;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        BusyWindows::NoteRequest(BusyRequest::stop);
    } else if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && alt) {
        BusyWindows::NoteRequest(BusyRequest::close);
    } else if (message.message == WM_NCLBUTTONDOWN && message.wParam == HTCLOSE) {
        BusyWindows::NoteRequest(BusyRequest::close);
    }
}

// Takes the keys and clicks off the queue unanswered; Esc and the ways to close a window are
// noted. A click on the frame is dropped too, since the system's loops that move a window or
// press its close box would hand the other input to the form meanwhile.
void dropInput()
{
    MSG message;
    for (const auto& [first, last] : { std::pair<UINT, UINT> { WM_KEYFIRST, WM_KEYLAST },
             { WM_MOUSEFIRST, WM_MOUSELAST }, { WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK } }) {
        // Bounded, should input keep coming faster than it is dropped.
        for (int round = 0; round < 1024 && PeekMessageW(&message, nullptr, first, last, PM_REMOVE); ++round) {
            noteDroppedInput(message);
        }
    }
    // A drop is a click too.
    for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE); ++round) {
        DragFinish(reinterpret_cast<HDROP>(message.wParam));
    }
}

// A close that the system or another program posts (the window manager's close box under Wine,
// taskkill, the taskbar's menu) waits in the queue like input, and would close the window once
// the work is over: it is handled now, to be noted as a request. Minimising and restoring are
// handled too; the other commands (moving, sizing, the window menu) start loops of their own that
// would hand the input to the form, and are dropped.
void takeCloseRequests()
{
    MSG message;
    for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE); ++round) {
        DispatchMessageW(&message);
    }
    for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE);
         ++round) {
        const WPARAM command = message.wParam & 0xFFF0;
        if (command == SC_CLOSE || command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) {
            DispatchMessageW(&message);
        }
    }
}

} // namespace

// Nothing to start: while the work runs no message loop reads the queue, and
// ProcessPaintMessages() drops the input it finds there.
void BusyWindows::startRefusingInput() {}

void BusyWindows::stopRefusingInput()
{
    // The keys and clicks that came meanwhile are not kept for later, nor is a close that came
    // too late to be asked about: the window does not vanish with the result of the work.
    takeCloseRequests();
    dropInput();
}

void BusyWindows::ProcessPaintMessages()
{
    // Paint and timer messages and the requests to close, then the input is dropped. Reading the
    // queue at all is what keeps the system from greying the window out as not responding; a
    // message that another thread sends is handled in any of these calls, and finds no handler
    // that runs. The rounds are bounded, should a window keep asking to be painted.
    MSG message;
    for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++round) {
        DispatchMessageW(&message);
    }
    for (int round = 0; round < 64 && PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++round) {
        DispatchMessageW(&message);
    }
    takeCloseRequests();
    dropInput();
}

TApplication::TApplication()
    : m_impl(std::make_unique<Impl>())
{
    if (Application != nullptr) {
        throw std::logic_error("one application object at a time");
    }
    INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES };
    InitCommonControlsEx(&controls);
    // An end asked for by an earlier application object of this thread is no end of this one.
    discardQuit();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    m_title = titleFromExecutable(win32::utf8(path));
    Application = this;
}

TApplication::~TApplication()
{
    destroyMainForm();
    discardQuit();
    Application = nullptr;
}

void TApplication::runMessageLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        win32::dispatch(message);
    }
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_mainForm) {
        ShowWindow(win32::handleOf(*m_mainForm), SW_HIDE);
    }
    PostQuitMessage(0);
}

std::vector<std::filesystem::path> TApplication::Arguments() const
{
    return CommandLineArguments();
}

std::vector<std::filesystem::path> CommandLineArguments()
{
    std::vector<std::filesystem::path> arguments;
    int count = 0;
    wchar_t** all = CommandLineToArgvW(GetCommandLineW(), &count);
    if (all != nullptr) {
        for (int i = 1; i < count; ++i) {
            arguments.emplace_back(std::wstring(all[i]));
        }
        LocalFree(all);
    }
    return arguments;
}

} // namespace forms
