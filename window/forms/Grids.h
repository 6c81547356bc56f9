#pragma once

// The string grid: cells by column and row, with row 0 as the one fixed header row and no fixed
// column, which is all the form uses of a grid.

#include "window/forms/Forms.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace forms {

class TStringGrid : public TControl {
public:
    // A cell holds a name as the directory search returned it (bytes on Linux, UTF-16 on
    // Windows), so that a listed file name comes back exactly; the backend shows it decoded.
    using Cell = std::filesystem::path;

    // Cells(col, row) reads and writes one cell; a cell never written reads as empty.
    class CellRef {
    public:
        CellRef& operator=(const Cell& text);
        operator Cell() const;

    private:
        friend class TStringGrid;
        CellRef(TStringGrid& grid, int col, int row)
            : m_grid(grid)
            , m_col(col)
            , m_row(row)
        {
        }
        TStringGrid& m_grid;
        int m_col;
        int m_row;
    };

    explicit TStringGrid(TForm* owner);
    ~TStringGrid() override;

    // A double click on a row, after the click has made it the current row.
    std::function<void()> OnDblClick;

    // A write to a row at or beyond RowCount is kept and shows once RowCount includes the row;
    // a cell never written reads as empty.
    CellRef Cells(int col, int row) { return CellRef(*this, col, row); }
    const Cell& CellAt(int col, int row) const;

    // Rows including the header row 0; at least 2, since the header row is fixed.
    int RowCount() const noexcept { return m_rowCount; }
    void SetRowCount(int rowCount);
    int ColCount() const noexcept { return m_colCount; }
    void SetColCount(int colCount);

    // The current row, always between 1 and RowCount - 1; the user moves it. The program reads
    // it, and sets it only at start, to the row of the file it was started with.
    int Row() const;
    // Makes the row, held between 1 and RowCount - 1, the current and selected one, scrolled
    // into view.
    void SetRow(int row);

    void SetColWidth(int col, int width);
    // The last column takes the width the others leave, never less than its own width.
    void SetStretchLastCol(bool stretch);
    void SetDefaultRowHeight(int height);
    void SetColor(TColor color);

    static constexpr int fixedRows = 1;

private:
    void setCell(int col, int row, const Cell& text);
    // The backend's part: show what changed. Each backend knows what it shows, so a change of
    // size needs no numbers from here.
    void cellChanged(int col, int row);
    void sizeChanged();

    std::map<std::pair<int, int>, Cell> m_cells; // (col, row) -> text, sparse
    // A new grid's defaults; the form sets its own.
    int m_rowCount = 5;
    int m_colCount = 5;
};

// Typing in the list, as in Explorer, alike on every backend: a character moves to the next name
// after the current row that begins with it, round past the last row, and the same character
// again to the next one after that; characters typed in quick succession move to the first name
// from the current row on that begins with all of them. Letter case is ignored.
class TypeAhead {
public:
    using Clock = std::chrono::steady_clock;
    // A pause this long begins a new search.
    static constexpr std::chrono::milliseconds pause { 1000 };

    // The row the character typed moves the grid's current row to; 0 when no name matches, and
    // the row stays.
    int Typed(const TStringGrid& grid, char32_t typed, Clock::time_point now = Clock::now());

private:
    std::u32string m_typed; // in small letters
    Clock::time_point m_last;
};

} // namespace forms
