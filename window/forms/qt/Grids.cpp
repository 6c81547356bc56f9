// The string grid on a QTableView. Row 0 is the header, which Qt shows as the horizontal header;
// grid row r is model row r - 1.

#include "window/forms/Grids.h"

#include "window/forms/Menus.h"
#include "window/forms/qt/Native.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace forms {

namespace {

constexpr int fixedRows = TStringGrid::fixedRows;

// Shows the grid's cells; the counts it has told its views are its own, so that a change of the
// grid's counts becomes the rows and columns inserted or removed.
class CellModel final : public QAbstractTableModel {
public:
    CellModel(const TStringGrid& grid, QObject* parent)
        : QAbstractTableModel(parent)
        , m_grid(grid)
        , m_rows(grid.RowCount() - fixedRows)
        , m_cols(grid.ColCount())
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_cols;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: return qt::displayName(m_grid.CellAt(index.column(), index.row() + fixedRows));
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole: return qt::displayName(m_grid.CellAt(section, 0));
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void cellChanged(int col, int row)
    {
        if (row < fixedRows) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex changed = index(row - fixedRows, col);
            emit dataChanged(changed, changed);
        }
    }

    void sync()
    {
        const int rows = m_grid.RowCount() - fixedRows;
        if (rows > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        } else if (rows < m_rows) {
            beginRemoveRows(QModelIndex(), rows, m_rows - 1);
            m_rows = rows;
            endRemoveRows();
        }
        const int cols = m_grid.ColCount();
        if (cols > m_cols) {
            beginInsertColumns(QModelIndex(), m_cols, cols - 1);
            m_cols = cols;
            endInsertColumns();
        } else if (cols < m_cols) {
            beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
            m_cols = cols;
            endRemoveColumns();
        }
    }

private:
    const TStringGrid& m_grid;
    int m_rows;
    int m_cols;
};

class GridView final : public QTableView {
public:
    GridView(TStringGrid& grid, QWidget* parent)
        : QTableView(parent)
        , m_grid(grid)
        , m_cells(new CellModel(grid, this))
    {
        setModel(m_cells);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setTabKeyNavigation(false); // Tab goes on to the next control, never from cell to cell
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
        header->setDefaultSectionSize(qt::scaled(*this, 64));

        connect(m_cells, &QAbstractItemModel::rowsInserted, this, &GridView::keepCurrentRow);
        connect(m_cells, &QAbstractItemModel::rowsRemoved, this, &GridView::keepCurrentRow);
        connect(m_cells, &QAbstractItemModel::columnsRemoved, this, &GridView::keepCurrentRow);
        keepCurrentRow();
    }

    CellModel& cells() const { return *m_cells; }

protected:
    // The left button picks a row; the header row is no row one can pick, nor is the empty
    // space below the last row.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) {
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
    }

    // A double click on a row acts as Enter does there.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        mousePressEvent(event);
        if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && m_grid.OnDblClick
            && Application != nullptr) {
            Application->HandleEvent(m_grid.OnDblClick);
        }
        event->accept();
    }

    // Home and End go to the first and the last row, as in Explorer, not along the row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action == MoveHome || action == MoveEnd) {
            modifiers |= Qt::ControlModifier;
        }
        return QTableView::moveCursor(action, modifiers);
    }

    // Typing, as on every backend (TypeAhead), in place of Qt's own search, which stays on the
    // first match when the same letter is typed again.
    void keyboardSearch(const QString& search) override
    {
        for (const char32_t typed : search.toUcs4()) {
            const int row = m_typeAhead.Typed(m_grid, typed);
            if (row >= fixedRows) {
                setCurrentIndex(m_cells->index(row - fixedRows, std::max(currentIndex().column(), 0)));
            }
        }
    }

    // The menu key and Shift+F10 open the menu as a right click does, at the current row.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                event->accept();
                openMenu(keyboardMenuPoint());
                return true;
            }
        }
        return QTableView::event(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        openMenu(event->reason() == QContextMenuEvent::Keyboard ? keyboardMenuPoint() : event->globalPos());
    }

    // A name cut at the column's edge shows whole in a tooltip; one that fits shows none.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip) {
            return QTableView::viewportEvent(event);
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data().toString() : QString();
        const QRect cell = visualRect(index);
        // The item's own margins, as the style draws the text inside the cell.
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) + 2 * margin > cell.width()) {
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

    // The current row is always the one selected row, whatever Shift or Ctrl would select.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent*) const override
    {
        return index.isValid() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                               : QItemSelectionModel::NoUpdate;
    }

private:
    void openMenu(const QPoint& at)
    {
        if (TPopupMenu* menu = m_grid.PopupMenu()) {
            menu->Popup(m_grid, at.x(), at.y());
        }
    }

    // Below the current row's start, or the list's top left when no row is in view.
    QPoint keyboardMenuPoint() const
    {
        const QRect row = visualRect(currentIndex());
        const QPoint local = row.isValid() && viewport()->rect().intersects(row) ? row.bottomLeft() : QPoint(0, 0);
        return viewport()->mapToGlobal(local);
    }

    void keepCurrentRow()
    {
        if (currentIndex().isValid() || m_cells->rowCount() == 0) {
            return;
        }
        // The rows below the current one went away: the last row becomes current.
        setCurrentIndex(m_cells->index(m_cells->rowCount() - 1, 0));
    }

    TStringGrid& m_grid;
    CellModel* m_cells;
    TypeAhead m_typeAhead;
};

GridView& view(const TStringGrid& grid)
{
    return static_cast<GridView&>(*qt::widgetOf(grid));
}

} // namespace

TStringGrid::TStringGrid(TForm* owner)
    : TControl(owner)
{
    setImpl(std::make_unique<Impl>(new GridView(*this, qt::widgetOf(*owner))));
    SetDefaultRowHeight(24);
}

TStringGrid::~TStringGrid() = default;

int TStringGrid::Row() const
{
    return std::max(view(*this).currentIndex().row(), 0) + fixedRows;
}

void TStringGrid::SetRow(int row)
{
    GridView& grid = view(*this);
    const int rows = grid.cells().rowCount();
    if (rows == 0) {
        return;
    }
    const QModelIndex index = grid.cells().index(std::clamp(row - fixedRows, 0, rows - 1), 0);
    grid.setCurrentIndex(index);
    grid.scrollTo(index);
}

void TStringGrid::SetColWidth(int col, int width)
{
    view(*this).horizontalHeader()->resizeSection(col, Scaled(width));
}

void TStringGrid::SetStretchLastCol(bool stretch)
{
    view(*this).horizontalHeader()->setStretchLastSection(stretch);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    const int pixels = Scaled(height);
    view(*this).verticalHeader()->setDefaultSectionSize(pixels);
    view(*this).horizontalHeader()->setFixedHeight(pixels);
}

void TStringGrid::SetColor(TColor color)
{
    GridView& grid = view(*this);
    QPalette colours = grid.palette();
    colours.setColor(QPalette::Base, qt::toQColor(color));
    grid.setPalette(colours);
}

void TStringGrid::cellChanged(int col, int row)
{
    view(*this).cells().cellChanged(col, row);
}

void TStringGrid::sizeChanged()
{
    view(*this).cells().sync();
}

} // namespace forms
