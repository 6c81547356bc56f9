#include "window/forms/Grids.h"

#include "window/forms/NativeName.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace forms {

namespace {

void checkCellIndex(int col, int row)
{
    if (col < 0 || row < 0) {
        throw std::out_of_range("Grid index out of range");
    }
}

constexpr int fixedRows = 1;

} // namespace

// The cells of the grid, kept sparse so that writes beyond RowCount are stored. Row 0 is the
// header, which Qt shows as the horizontal header; grid row r is model row r - 1.
class CellModel final : public QAbstractTableModel {
public:
    using Cell = TStringGrid::Cell;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rowCount - fixedRows;
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_colCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: return displayName(cell(index.column(), index.row() + fixedRows));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: return displayName(cell(section, 0));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    const Cell& cell(int col, int row) const
    {
        static const Cell empty;
        checkCellIndex(col, row);
        const auto found = m_cells.find({ col, row });
        return found == m_cells.end() ? empty : found->second;
    }

    void setCell(int col, int row, const Cell& text)
    {
        checkCellIndex(col, row);
        if (text.empty()) {
            m_cells.erase({ col, row });
        } else {
            m_cells.insert_or_assign({ col, row }, text);
        }
        if (col >= m_colCount || row >= m_rowCount) {
            return;
        }
        if (row < fixedRows) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex changed = index(row - fixedRows, col);
            emit dataChanged(changed, changed);
        }
    }

    int gridRowCount() const { return m_rowCount; }
    int gridColCount() const { return m_colCount; }

    void setGridRowCount(int rowCount)
    {
        rowCount = std::max(rowCount, fixedRows + 1);
        if (rowCount > m_rowCount) {
            beginInsertRows(QModelIndex(), m_rowCount - fixedRows, rowCount - fixedRows - 1);
            m_rowCount = rowCount;
            endInsertRows();
        } else if (rowCount < m_rowCount) {
            beginRemoveRows(QModelIndex(), rowCount - fixedRows, m_rowCount - fixedRows - 1);
            m_rowCount = rowCount;
            endRemoveRows();
        }
    }

    void setGridColCount(int colCount)
    {
        colCount = std::max(colCount, 1);
        if (colCount > m_colCount) {
            beginInsertColumns(QModelIndex(), m_colCount, colCount - 1);
            m_colCount = colCount;
            endInsertColumns();
        } else if (colCount < m_colCount) {
            beginRemoveColumns(QModelIndex(), colCount, m_colCount - 1);
            m_colCount = colCount;
            endRemoveColumns();
        }
    }

private:
    std::map<std::pair<int, int>, Cell> m_cells; // (col, row) -> text
    // The original grid's defaults; the form sets its own.
    int m_rowCount = 5;
    int m_colCount = 5;
};

TStringGrid::CellRef& TStringGrid::CellRef::operator=(const Cell& text)
{
    m_grid.m_cells->setCell(m_col, m_row, text);
    return *this;
}

TStringGrid::CellRef::operator Cell() const
{
    return m_grid.m_cells->cell(m_col, m_row);
}

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent)
    , m_cells(new CellModel(this))
{
    setModel(m_cells);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false); // Tab goes on to the next control, as in the original grid
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // a long name is cut at the cell's edge, as it was

    verticalHeader()->hide(); // no fixed column
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);

    QHeaderView* header = horizontalHeader(); // the fixed row 0
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(1);
    header->setDefaultSectionSize(scaled(*this, 64));

    SetDefaultRowHeight(24);

    connect(m_cells, &QAbstractItemModel::rowsInserted, this, &TStringGrid::keepCurrentRow);
    connect(m_cells, &QAbstractItemModel::rowsRemoved, this, &TStringGrid::keepCurrentRow);
    connect(m_cells, &QAbstractItemModel::columnsRemoved, this, &TStringGrid::keepCurrentRow);
    keepCurrentRow();
}

int TStringGrid::RowCount() const
{
    return m_cells->gridRowCount();
}

void TStringGrid::SetRowCount(int rowCount)
{
    m_cells->setGridRowCount(rowCount);
}

int TStringGrid::ColCount() const
{
    return m_cells->gridColCount();
}

void TStringGrid::SetColCount(int colCount)
{
    m_cells->setGridColCount(colCount);
}

int TStringGrid::Row() const
{
    return std::max(currentIndex().row(), 0) + fixedRows;
}

void TStringGrid::SetColWidth(int col, int width)
{
    horizontalHeader()->resizeSection(col, scaled(*this, width));
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    const int pixels = scaled(*this, height);
    verticalHeader()->setDefaultSectionSize(pixels);
    horizontalHeader()->setFixedHeight(pixels);
}

void TStringGrid::SetColor(TColor color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, toQColor(color));
    setPalette(colours);
}

void TStringGrid::SetBounds(int left, int top, int width, int height)
{
    setDesignBounds(*this, left, top, width, height);
}

void TStringGrid::keepCurrentRow()
{
    if (currentIndex().isValid() || m_cells->rowCount() == 0) {
        return;
    }
    // The rows below the current one went away: the last row becomes current.
    setCurrentIndex(m_cells->index(m_cells->rowCount() - 1, 0));
}

void TStringGrid::moveCurrentRowBy(int rows)
{
    const int target = std::clamp(currentIndex().row() + rows, 0, m_cells->rowCount() - 1);
    setCurrentIndex(m_cells->index(target, std::max(currentIndex().column(), 0)));
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TStringGrid::wheelEvent(QWheelEvent* event)
{
    constexpr int notch = 120;
    m_wheelAngle += event->angleDelta().y();
    const int notches = m_wheelAngle / notch;
    m_wheelAngle -= notches * notch;
    if (notches != 0) {
        moveCurrentRowBy(-notches); // turning the wheel away from the user moves up
    }
    event->accept();
}

QItemSelectionModel::SelectionFlags TStringGrid::selectionCommand(
    const QModelIndex& index, const QEvent*) const
{
    return index.isValid() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::NoUpdate;
}

} // namespace forms
