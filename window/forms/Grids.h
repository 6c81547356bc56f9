#pragma once

// The string grid: cells by column and row, with row 0 as the one fixed header row
// and no fixed column, which is all the form uses of the original grid.

#include "window/forms/Graphics.h"

#include <QTableView>

#include <filesystem>

namespace forms {

class CellModel;

class TStringGrid : public QTableView {
    Q_OBJECT

public:
    // A cell's text as the system spells names (bytes on Linux, UTF-16 on Windows), so that a
    // listed file name comes back byte for byte; it is shown decoded (NativeName.h).
    using Cell = std::filesystem::path;

    // Cells(col, row) reads and writes one cell, like the original grid's Cells[col][row].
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

    explicit TStringGrid(QWidget* parent);

    // A write to a row at or beyond RowCount is kept and shows once RowCount includes the row;
    // a cell never written reads as empty.
    CellRef Cells(int col, int row) { return CellRef(*this, col, row); }

    // Rows including the header row 0; at least 2, since the header row is fixed.
    int RowCount() const;
    void SetRowCount(int rowCount);
    int ColCount() const;
    void SetColCount(int colCount);

    // The current row, always between 1 and RowCount - 1; the user moves it, the program
    // only reads it.
    int Row() const;

    void SetColWidth(int col, int width);
    void SetDefaultRowHeight(int height);
    void SetColor(TColor color);
    void SetBounds(int left, int top, int width, int height);

protected:
    // The left button picks a row; the header row is no row one can pick, nor is the empty
    // space below the last row.
    void mousePressEvent(QMouseEvent* event) override;
    // The wheel moves the current row, as it did in the original grid, instead of scrolling.
    void wheelEvent(QWheelEvent* event) override;
    // The current row is always the one selected row.
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    void keepCurrentRow();
    void moveCurrentRowBy(int rows);

    CellModel* m_cells;
    int m_wheelAngle = 0;
};

} // namespace forms
