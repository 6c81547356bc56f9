// The string grid on a list-view in report view, one column per grid column, its header as the
// fixed row 0. The grid keeps its one selected row itself, the focused one (the keys, typing and
// the mouse move it here, never a range), since a single-selection owner-data list takes the
// selection from every row at each move.
// The list holds no texts of its own (LVS_OWNERDATA): it asks the grid's cells for each row it
// draws, so that a name is shown exactly as the directory search returned it.

#include "window/forms/Grids.h"

#include "window/forms/Menus.h"
#include "window/forms/win32/Native.h"

#include "splitter/text.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace forms {

namespace {

constexpr int fixedRows = TStringGrid::fixedRows;
constexpr UINT_PTR subclassId = 1;

class GridImpl final : public TControl::Impl {
public:
    HIMAGELIST rowSizer = nullptr; // an empty image list whose height sets the rows' height
    int rowHeight = 24; // in design pixels
    int headerHeight = 24; // the rows' height in the screen's pixels, which the header takes
    int shownRows = 0;
    int shownCols = 0;
    TypeAhead typeAhead;
    char16_t highSurrogate = 0; // the first half of a character typed beyond U+FFFF
    std::map<int, int> colWidths; // as set, in design pixels
    bool stretchLastCol = false;
    HWND tip = nullptr; // the tooltip that shows a name cut at the column's edge
    int tipItem = -1; // the row under the mouse
    std::wstring tipText;

    void dpiChanged(TControl& control, HFONT formFont) override;

    ~GridImpl() override
    {
        if (tip != nullptr && IsWindow(tip)) {
            DestroyWindow(tip);
        }
        destroyWindow(); // before the image list that sets its rows' height
        if (rowSizer != nullptr) {
            ImageList_Destroy(rowSizer);
        }
    }
};

GridImpl& gridImpl(const TStringGrid& grid)
{
    return static_cast<GridImpl&>(grid.impl());
}

HWND headerOf(HWND list)
{
    return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
}

int currentItem(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void selectItem(HWND list, int item)
{
    const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    LVITEMW state {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    // The row that was selected gives up its selection once it no longer has the focus.
    if (selected >= 0 && selected != item) {
        LVITEMW none {};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&none));
    }
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

// The row a key moves the current row to, as the list-view moves it; -1 for other keys. Page
// Down goes to the last row in view, or a page on from there; Page Up the same upwards.
int rowAfterKey(HWND list, WPARAM key, int count)
{
    const int current = std::max(currentItem(list), 0);
    const int page = std::max(1, static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    int target = -1;
    switch (key) {
    case VK_UP: target = current - 1; break;
    case VK_DOWN: target = current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_NEXT: target = current < top + page - 1 ? top + page - 1 : current + page - 1; break;
    case VK_PRIOR: target = current > top ? top : current - (page - 1); break;
    default: return -1;
    }
    return std::clamp(target, 0, count - 1);
}

// The last column takes the width the others leave inside the list, never less than its own.
void fitLastColumn(HWND list, const GridImpl& impl, const TControl& grid)
{
    if (!impl.stretchLastCol || impl.shownCols == 0) {
        return;
    }
    const int last = impl.shownCols - 1;
    RECT client {};
    GetClientRect(list, &client);
    int others = 0;
    for (int col = 0; col < last; ++col) {
        others += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
    }
    const auto own = impl.colWidths.find(last);
    const int least = grid.Scaled(own != impl.colWidths.end() ? own->second : 64);
    const int width = std::max(least, static_cast<int>(client.right) - others);
    if (width != static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(last), 0))) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(last), MAKELPARAM(width, 0));
    }
}

// Opens the grid's menu at a point of the screen; from the keyboard (-1, -1), below the start of
// the current row, or at the list's top left when that row is out of view.
void openMenu(HWND list, LPARAM at)
{
    auto* grid = dynamic_cast<TStringGrid*>(win32::controlOf(list));
    if (grid == nullptr || grid->PopupMenu() == nullptr) {
        return;
    }
    POINT point { static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at)) };
    if (at == -1) {
        RECT row {};
        row.left = LVIR_LABEL;
        RECT client {};
        GetClientRect(list, &client);
        const int item = currentItem(list);
        RECT overlap {};
        if (item >= 0 && SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row))
            && IntersectRect(&overlap, &row, &client)) {
            point = POINT { row.left, row.bottom };
        } else {
            point = POINT { 0, 0 };
        }
        ClientToScreen(list, &point);
    }
    grid->PopupMenu()->Popup(*grid, point.x, point.y);
}

// The row's name if the first column cuts it, for the tooltip; empty when it fits. The list draws
// a label within about 6 pixels of margin on each side.
std::wstring cutName(HWND list, const TStringGrid& grid, int item)
{
    if (item < 0 || item + fixedRows >= grid.RowCount()) {
        return {};
    }
    const std::wstring& name = grid.CellAt(0, item + fixedRows).native();
    const int needed = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(name.c_str())));
    const int room = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    return needed + grid.Scaled(12) > room ? name : std::wstring();
}

// One tool over the whole list, whose text the list gives for the row under the mouse.
HWND makeToolTip(HWND list)
{
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, list, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tip == nullptr) {
        return nullptr;
    }
    TOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = list;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return tip;
}

// The keyboard's menu key and Shift+F10; their key-up is the list's too, so that the system
// makes no second menu of it.
bool isMenuKey(UINT message, WPARAM key)
{
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (!down && !up) {
        return false;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool others = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    return !others && ((key == VK_APPS && !shift) || (key == VK_F10 && shift));
}

// The header row has the rows' height.
LRESULT CALLBACK headerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == HDM_LAYOUT) {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        const int height = *reinterpret_cast<const int*>(data);
        layout->pwpos->cy = height;
        layout->prc->top = layout->pwpos->y + height;
        return result;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// The list's own ways with the mouse, where they differ from a list-view's: a click picks
// a row and never takes the selection away (a click below the rows only gives the focus), a
// double click on a row acts as Enter does there, a right click opens the grid's menu.
LRESULT CALLBACK listProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* impl = reinterpret_cast<GridImpl*>(data);
    if (isMenuKey(message, wParam)) {
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            openMenu(window, -1);
        }
        return 0;
    }
    switch (message) {
    case WM_CONTEXTMENU:
        openMenu(window, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        ClientToScreen(window, &at);
        openMenu(window, MAKELPARAM(at.x, at.y));
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Another row under the mouse: the tooltip of the last one goes, and waits to ask again.
        LVHITTESTINFO hit {};
        hit.pt = POINT { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        const int item = static_cast<int>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (item != impl->tipItem) {
            impl->tipItem = item;
            if (impl->tip != nullptr) {
                SendMessageW(impl->tip, TTM_POP, 0, 0);
                MSG move { window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {} };
                SendMessageW(impl->tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
            }
        }
        break;
    }
    case WM_SIZE: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (auto* grid = win32::controlOf(window)) {
            fitLastColumn(window, *impl, *grid);
        }
        return result;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        LVHITTESTINFO hit {};
        hit.pt = POINT { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        const int item = static_cast<int>(SendMessageW(window, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        SetFocus(window);
        if (item >= 0) {
            selectItem(window, item);
        }
        auto* grid = dynamic_cast<TStringGrid*>(win32::controlOf(window));
        if (message == WM_LBUTTONDBLCLK && item >= 0 && grid != nullptr && grid->OnDblClick && Application != nullptr) {
            Application->HandleEvent(grid->OnDblClick);
        }
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
        SetFocus(window);
        return 0;
    case WM_KEYDOWN: {
        // The keys that move the row are the grid's own: with Ctrl a list-view moves its focus
        // without the selection, and an owner-data list that moves its one selected row itself
        // takes the selection from every row in turn, which a large directory feels at each key.
        // Ctrl+Space would take the selection away; the grid's current row is its one selected
        // row, so Ctrl changes nothing.
        if (wParam == VK_SPACE || (wParam == 'A' && GetKeyState(VK_CONTROL) < 0)) {
            return 0; // Ctrl+A would select every row, Shift+Space a range
        }
        const int count = impl->shownRows;
        const int target = count > 0 ? rowAfterKey(window, wParam, count) : -1;
        if (target >= 0) {
            selectItem(window, target);
            return 0;
        }
        break;
    }
    case WM_CHAR: {
        // Typing is the grid's own too: the list-view's search would select a range with Shift.
        auto* grid = dynamic_cast<TStringGrid*>(win32::controlOf(window));
        const auto unit = static_cast<char16_t>(wParam);
        if (grid == nullptr || unit < 0x20 || unit == 0x7F) {
            return 0;
        }
        if (unit >= 0xD800 && unit < 0xDC00) {
            impl->highSurrogate = unit;
            return 0;
        }
        char32_t typed = unit;
        if (unit >= 0xDC00 && unit < 0xE000 && impl->highSurrogate != 0) {
            typed = splitter::codePointOfSurrogatePair(impl->highSurrogate, unit);
        }
        impl->highSurrogate = 0;
        const int row = impl->typeAhead.Typed(*grid, typed);
        if (row >= fixedRows) {
            selectItem(window, row - fixedRows);
        }
        return 0;
    }
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
        if (notice->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            const auto* grid = dynamic_cast<const TStringGrid*>(win32::controlOf(window));
            impl->tipText = grid != nullptr ? cutName(window, *grid, impl->tipItem) : std::wstring();
            info->lpszText = impl->tipText.data();
            info->hinst = nullptr;
            return 0;
        }
        if (notice->code == HDN_BEGINTRACKW || notice->code == HDN_BEGINTRACKA || notice->code == HDN_DIVIDERDBLCLICKW) {
            return TRUE; // the column widths are the form's
        }
        break;
    }
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void applyRowHeight(TStringGrid& grid)
{
    GridImpl& impl = gridImpl(grid);
    if (impl.rowSizer != nullptr) {
        ImageList_Destroy(impl.rowSizer);
    }
    impl.headerHeight = grid.Scaled(impl.rowHeight);
    impl.rowSizer = ImageList_Create(1, impl.headerHeight, ILC_COLOR, 1, 0);
    SendMessageW(impl.hwnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(impl.rowSizer));
    // The header lays itself out again at its new height.
    RECT bounds;
    GetWindowRect(impl.hwnd, &bounds);
    SetWindowPos(impl.hwnd, nullptr, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top + 1,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(impl.hwnd, nullptr, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rows, the header and the columns at the new scale, in the form's font.
void GridImpl::dpiChanged(TControl& control, HFONT formFont)
{
    Impl::dpiChanged(control, formFont);
    auto& grid = static_cast<TStringGrid&>(control);
    applyRowHeight(grid);
    for (const auto& [col, width] : colWidths) {
        SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(grid.Scaled(width), 0));
    }
    fitLastColumn(hwnd, *this, grid);
}

void setHeaderText(const TStringGrid& grid, int col)
{
    std::wstring text = grid.CellAt(col, 0).wstring();
    LVCOLUMNW column {};
    column.mask = LVCF_TEXT;
    column.pszText = text.data();
    SendMessageW(gridImpl(grid).hwnd, LVM_SETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column));
}

} // namespace

namespace win32 {

bool gridNotify(TStringGrid& grid, NMHDR& header, LRESULT& result)
{
    GridImpl& impl = gridImpl(grid);
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr && info.item.cchTextMax > 0) {
            const std::wstring text = grid.CellAt(info.item.iSubItem, info.item.iItem + fixedRows).wstring();
            const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
            const std::size_t length = std::min(room, text.size());
            std::copy_n(text.data(), length, info.item.pszText);
            info.item.pszText[length] = L'\0';
        }
        result = 0;
        return true;
    }
    case LVN_ITEMCHANGED: {
        // The current row is always the one selected row: a selection taken away by the list's
        // own keys (Ctrl+Space) is given back.
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) != 0 && (change.uOldState & LVIS_SELECTED) != 0
            && (change.uNewState & LVIS_SELECTED) == 0 && change.iItem >= 0 && change.iItem == currentItem(impl.hwnd)) {
            LVITEMW state {};
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            SendMessageW(impl.hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(change.iItem), reinterpret_cast<LPARAM>(&state));
        }
        return false;
    }
    case LVN_ODFINDITEMW: {
        // A search for a name that another program asks the list for (typing is the grid's
        // own): the next row from the start it gives whose name begins with the text, letter
        // case ignored, round past the last row if asked; -1 when none does.
        const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
        result = -1;
        if ((find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find.lvfi.psz == nullptr) {
            return true;
        }
        const std::wstring typed = find.lvfi.psz;
        const int count = impl.shownRows;
        const int start = find.iStart >= 0 && find.iStart < count ? find.iStart : 0;
        const bool whole = (find.lvfi.flags & LVFI_PARTIAL) == 0;
        for (int step = 0; step < count && !typed.empty(); ++step) {
            const int item = (start + step) % count;
            // The name as the grid holds it, not a copy: a folder may list a hundred thousand.
            const std::wstring& name = grid.CellAt(0, item + fixedRows).native();
            if ((whole ? name.size() == typed.size() : name.size() >= typed.size())
                && CompareStringOrdinal(name.data(), static_cast<int>(typed.size()), typed.data(),
                       static_cast<int>(typed.size()), TRUE)
                    == CSTR_EQUAL) {
                result = item;
                break;
            }
            if ((find.lvfi.flags & LVFI_WRAP) == 0 && item == count - 1) {
                break;
            }
        }
        return true;
    }
    case LVN_BEGINLABELEDITW:
        result = TRUE; // no editing
        return true;
    default: return false;
    }
}

} // namespace win32

TStringGrid::TStringGrid(TForm* owner)
    : TControl(owner)
{
    auto impl = std::make_unique<GridImpl>();
    impl->hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA
            | LVS_NOSORTHEADER,
        0, 0, 0, 0, win32::handleOf(*owner), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (impl->hwnd == nullptr) {
        throw std::runtime_error("cannot create the grid's window");
    }
    GridImpl* raw = impl.get();
    SendMessageW(raw->hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
        LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SetWindowSubclass(raw->hwnd, listProc, subclassId, reinterpret_cast<DWORD_PTR>(raw));
    raw->tip = makeToolTip(raw->hwnd);
    SetWindowSubclass(headerOf(raw->hwnd), headerProc, subclassId, reinterpret_cast<DWORD_PTR>(&raw->headerHeight));
    // The window's font, as every control takes its form's.
    const auto font = SendMessageW(win32::handleOf(*owner), WM_GETFONT, 0, 0);
    if (font != 0) {
        SendMessageW(raw->hwnd, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    } else {
        SendMessageW(raw->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(win32::fontHandle(classicFont(), Scaled(96))), TRUE);
    }
    setImpl(std::move(impl));
    sizeChanged();
    applyRowHeight(*this);
}

TStringGrid::~TStringGrid()
{
    HWND list = gridImpl(*this).hwnd;
    if (list != nullptr && IsWindow(list)) {
        RemoveWindowSubclass(headerOf(list), headerProc, subclassId);
        RemoveWindowSubclass(list, listProc, subclassId);
    }
}

// The focused row, which is the one selected row and the one the list shows highlighted.
int TStringGrid::Row() const
{
    return std::max(currentItem(gridImpl(*this).hwnd), 0) + fixedRows;
}

// The row becomes the focused and the one selected item, scrolled into view, as a click would
// leave it.
void TStringGrid::SetRow(int row)
{
    const int rows = RowCount() - fixedRows;
    if (rows <= 0) {
        return;
    }
    selectItem(gridImpl(*this).hwnd, std::clamp(row - fixedRows, 0, rows - 1));
}

void TStringGrid::SetColWidth(int col, int width)
{
    GridImpl& impl = gridImpl(*this);
    impl.colWidths[col] = width;
    SendMessageW(impl.hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(Scaled(width), 0));
    fitLastColumn(impl.hwnd, impl, *this);
}

void TStringGrid::SetStretchLastCol(bool stretch)
{
    GridImpl& impl = gridImpl(*this);
    impl.stretchLastCol = stretch;
    fitLastColumn(impl.hwnd, impl, *this);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    gridImpl(*this).rowHeight = height;
    applyRowHeight(*this);
}

void TStringGrid::SetColor(TColor color)
{
    HWND list = gridImpl(*this).hwnd;
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(win32::colorRef(color)));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(win32::colorRef(color)));
    InvalidateRect(list, nullptr, TRUE);
}

void TStringGrid::cellChanged(int col, int row)
{
    GridImpl& impl = gridImpl(*this);
    if (row < fixedRows) {
        setHeaderText(*this, col);
    } else {
        SendMessageW(impl.hwnd, LVM_REDRAWITEMS, static_cast<WPARAM>(row - fixedRows), row - fixedRows);
    }
}

void TStringGrid::sizeChanged()
{
    GridImpl& impl = gridImpl(*this);
    while (impl.shownCols < m_colCount) {
        LVCOLUMNW column {};
        column.mask = LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = Scaled(64); // a new grid's default column width
        SendMessageW(impl.hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(impl.shownCols), reinterpret_cast<LPARAM>(&column));
        setHeaderText(*this, impl.shownCols);
        ++impl.shownCols;
    }
    while (impl.shownCols > m_colCount) {
        --impl.shownCols;
        SendMessageW(impl.hwnd, LVM_DELETECOLUMN, static_cast<WPARAM>(impl.shownCols), 0);
    }
    const int rows = m_rowCount - fixedRows;
    if (rows != impl.shownRows) {
        const int current = currentItem(impl.hwnd);
        impl.shownRows = rows;
        SendMessageW(impl.hwnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
        InvalidateRect(impl.hwnd, nullptr, TRUE);
        // The current row stays; when the rows below it went away, the last row becomes current.
        selectItem(impl.hwnd, current < 0 ? 0 : std::min(current, rows - 1));
    }
    // A scroll bar that came or went changed the room of the last column.
    fitLastColumn(impl.hwnd, impl, *this);
}

} // namespace forms
