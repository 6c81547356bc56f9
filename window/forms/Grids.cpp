// The grid's cells, kept apart from the backend that shows them, so that every backend stores
// and counts them alike.

#include "window/forms/Grids.h"

#include <algorithm>
#include <stdexcept>

namespace forms {

namespace {

void checkCellIndex(int col, int row)
{
    // Only negative indexes throw; those past the counts pass, since setCell may store there.
    if (col < 0 || row < 0) {
        throw std::out_of_range("Grid index out of range");
    }
}

} // namespace

TStringGrid::CellRef& TStringGrid::CellRef::operator=(const Cell& text)
{
    m_grid.setCell(m_col, m_row, text);
    return *this;
}

TStringGrid::CellRef::operator Cell() const
{
    return m_grid.CellAt(m_col, m_row);
}

const TStringGrid::Cell& TStringGrid::CellAt(int col, int row) const
{
    // Static, so the reference returned for a missing cell outlives the call.
    static const Cell empty;
    checkCellIndex(col, row);
    const auto found = m_cells.find({ col, row });
    return found == m_cells.end() ? empty : found->second;
}

void TStringGrid::setCell(int col, int row, const Cell& text)
{
    checkCellIndex(col, row);
    // Empty text is kept as no entry at all, which CellAt reads back the same.
    if (text.empty()) {
        m_cells.erase({ col, row });
    } else {
        m_cells.insert_or_assign({ col, row }, text);
    }
    // A cell outside the counts has no place in the view yet, so it is stored without notice.
    if (col < m_colCount && row < m_rowCount) {
        cellChanged(col, row);
    }
}

void TStringGrid::SetRowCount(int rowCount)
{
    const int old = m_rowCount;
    // A count of 0 becomes 2. Shrinking leaves the cells in the map, so they show again when the
    // count grows.
    m_rowCount = std::max(rowCount, fixedRows + 1);
    if (m_rowCount != old) {
        sizeChanged();
    }
}

void TStringGrid::SetColCount(int colCount)
{
    const int old = m_colCount;
    m_colCount = std::max(colCount, 1);
    if (m_colCount != old) {
        sizeChanged();
    }
}

} // namespace forms
