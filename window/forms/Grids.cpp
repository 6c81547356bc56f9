// The grid's cells, kept apart from the backend that shows them, so that every backend stores
// and counts them alike.

#include "window/forms/Grids.h"

#include "splitter/text.h"
#include "window/LetterCase.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace forms {

namespace {

void checkCellIndex(int col, int row)
{
    // Only negative indexes throw; those past the counts pass, since setCell may store there.
    if (col < 0 || row < 0) {
        throw std::out_of_range("Grid index out of range");
    }
}

// The code points of a name as the system spells it: UTF-8 on Linux (a byte that is no UTF-8 as
// U+FFFD), UTF-16 on Windows. The overload is chosen by the type of path::native().
template <typename Visit> void forEachCodePoint(const std::string& name, Visit&& visit)
{
    for (std::size_t at = 0; at < name.size();) {
        const splitter::Utf8Sequence sequence = splitter::leadingUtf8Sequence(std::string_view(name).substr(at));
        at += sequence.valid() ? sequence.length : 1;
        if (!visit(sequence.codePoint)) {
            return;
        }
    }
}

template <typename Visit> void forEachCodePoint(const std::wstring& name, Visit&& visit)
{
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = static_cast<char16_t>(name[at++]);
        if (c >= 0xD800 && c < 0xDC00 && at < name.size() && name[at] >= 0xDC00 && name[at] < 0xE000) {
            c = splitter::codePointOfSurrogatePair(c, static_cast<char16_t>(name[at++]));
        }
        if (!visit(c)) {
            return;
        }
    }
}

// The name begins with the prefix, which is in small letters.
bool beginsWith(const std::filesystem::path& name, std::u32string_view prefix)
{
    std::size_t matched = 0;
    forEachCodePoint(name.native(), [&](char32_t c) {
        if (matched == prefix.size() || window::smallLetter(c) != prefix[matched]) {
            return false;
        }
        ++matched;
        return true;
    });
    return matched == prefix.size();
}

} // namespace

int TypeAhead::Typed(const TStringGrid& grid, char32_t typed, Clock::time_point now)
{
    if (now - m_last >= pause) {
        m_typed.clear();
    }
    if (m_typed.empty() && typed == U' ') {
        return 0; // a space begins no name one would look for
    }
    m_last = now;
    m_typed += window::smallLetter(typed);
    // One character, or the same one again: the next name after the current row with it.
    const bool stepping = std::all_of(m_typed.begin(), m_typed.end(), [&](char32_t c) { return c == m_typed.front(); });
    const std::u32string_view prefix = stepping ? std::u32string_view(m_typed).substr(0, 1) : std::u32string_view(m_typed);
    const int rows = grid.RowCount() - TStringGrid::fixedRows;
    const int current = grid.Row() - TStringGrid::fixedRows;
    const int first = stepping ? current + 1 : current;
    for (int step = 0; step < rows; ++step) {
        const int row = (first + step) % rows + TStringGrid::fixedRows;
        if (beginsWith(grid.CellAt(0, row), prefix)) {
            return row;
        }
    }
    return 0;
}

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
