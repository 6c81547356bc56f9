// The grid's current row as the program sets it at start, on the list view: the row becomes
// the focused and the one selected item, scrolled into view, as a click would leave it.

#include "window/forms/Grids.h"

#include "window/forms/win32/Native.h"

#include <commctrl.h>

#include <algorithm>

namespace forms {

void TStringGrid::SetRow(int row)
{
    const int rows = RowCount() - fixedRows;
    if (rows <= 0) {
        return;
    }
    const int item = std::clamp(row - fixedRows, 0, rows - 1);
    HWND list = win32::handleOf(*this);
    LVITEMW state {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

} // namespace forms
