// The window tests' driver on the Qt backend: QtTest's events on the offscreen platform.

#include "driver.h"

#include "window/forms/qt/Native.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>

namespace windowtest {

namespace {

QTableView& view(forms::TStringGrid& grid)
{
    return static_cast<QTableView&>(*forms::qt::widgetOf(grid));
}

QPushButton& pushButton(forms::TBitBtn& button)
{
    return static_cast<QPushButton&>(*forms::qt::widgetOf(button));
}

Qt::KeyboardModifiers qtModifiers(unsigned modifiers)
{
    Qt::KeyboardModifiers result;
    if ((modifiers & forms::Shift) != 0) {
        result |= Qt::ShiftModifier;
    }
    if ((modifiers & forms::Control) != 0) {
        result |= Qt::ControlModifier;
    }
    if ((modifiers & forms::Alt) != 0) {
        result |= Qt::AltModifier;
    }
    return result;
}

Qt::Key qtKey(forms::Key key)
{
    switch (key) {
    case forms::Key::Return: return Qt::Key_Return;
    case forms::Key::Enter: return Qt::Key_Enter;
    case forms::Key::Space: return Qt::Key_Space;
    case forms::Key::Escape: return Qt::Key_Escape;
    case forms::Key::Tab: return Qt::Key_Tab;
    case forms::Key::Up: return Qt::Key_Up;
    case forms::Key::Down: return Qt::Key_Down;
    case forms::Key::PageUp: return Qt::Key_PageUp;
    case forms::Key::PageDown: return Qt::Key_PageDown;
    case forms::Key::Home: return Qt::Key_Home;
    case forms::Key::End: return Qt::Key_End;
    case forms::Key::F2: return Qt::Key_F2;
    }
    return Qt::Key_unknown;
}

} // namespace

void showForm(forms::TForm& form)
{
    form.Show();
    QWidget* window = forms::qt::widgetOf(form);
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
        throw std::runtime_error("the form did not come up");
    }
}

void clickGridRow(forms::TStringGrid& grid, int row)
{
    QTableView& table = view(grid);
    if (row == 0) {
        QTest::mouseClick(table.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        return;
    }
    QTest::mouseClick(
        table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(row - 1, 0)).center());
}

void clickButton(forms::TBitBtn& button)
{
    QTest::mouseClick(&pushButton(button), Qt::LeftButton);
}

void pressKey(forms::TControl& control, forms::Key key, unsigned modifiers)
{
    Qt::KeyboardModifiers qtKeys = qtModifiers(modifiers);
    if (key == forms::Key::Enter) {
        qtKeys |= Qt::KeypadModifier;
    }
    QTest::keyClick(forms::qt::widgetOf(control), qtKey(key), qtKeys);
}

void queueKey(forms::TControl& control, forms::Key key)
{
    QWidget* target = forms::qt::widgetOf(control);
    const Qt::KeyboardModifiers modifiers = key == forms::Key::Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey(key), modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey(key), modifiers));
}

void typeText(forms::TControl& control, const std::string& text)
{
    QTest::keyClicks(forms::qt::widgetOf(control), QString::fromStdString(text));
}

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::string shownText(forms::TStringGrid& grid, int row)
{
    const QAbstractItemModel* model = view(grid).model();
    const QString text
        = row == 0 ? model->headerData(0, Qt::Horizontal).toString() : model->index(row - 1, 0).data().toString();
    return text.toStdString();
}

int shownRows(forms::TStringGrid& grid)
{
    return view(grid).model()->rowCount();
}

int selectedRows(forms::TStringGrid& grid)
{
    return static_cast<int>(view(grid).selectionModel()->selectedRows().size());
}

int columnWidth(forms::TStringGrid& grid, int col)
{
    return view(grid).columnWidth(col);
}

int rowHeight(forms::TStringGrid& grid, int row)
{
    return row == 0 ? view(grid).horizontalHeader()->height() : view(grid).rowHeight(row - 1);
}

Rect outerBounds(forms::TForm& form)
{
    const QRect frame = forms::qt::widgetOf(form)->frameGeometry();
    return { frame.left(), frame.top(), frame.width(), frame.height() };
}

Rect bounds(forms::TControl& control)
{
    const QRect geometry = forms::qt::widgetOf(control)->geometry();
    return { geometry.left(), geometry.top(), geometry.width(), geometry.height() };
}

Rect desktop()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return { screen.left(), screen.top(), screen.width(), screen.height() };
}

int pixelsOf(forms::TBitBtn& button, std::uint32_t rgb)
{
    const QImage image = pushButton(button).grab().toImage();
    const QColor wanted = QColor::fromRgb(static_cast<QRgb>(rgb));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - wanted.red()) < 48 && std::abs(pixel.green() - wanted.green()) < 48
                && std::abs(pixel.blue() - wanted.blue()) < 48) {
                ++count;
            }
        }
    }
    return count;
}

bool hasGlyph(forms::TBitBtn& button)
{
    return !pushButton(button).icon().isNull();
}

void runSoon(std::function<void()> action)
{
    QTimer::singleShot(0, std::move(action));
}

struct EnabledChanges::Native : QObject {
    Native(forms::TBitBtn& button, EnabledChanges& owner)
        : button(button)
        , owner(owner)
    {
        forms::qt::widgetOf(button)->installEventFilter(this);
    }
    ~Native() override { forms::qt::widgetOf(button)->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            owner.changes.push_back({ button.Enabled(), button.Caption(), button.FontColor() });
        }
        return false;
    }

    forms::TBitBtn& button;
    EnabledChanges& owner;
};

EnabledChanges::EnabledChanges(forms::TBitBtn& button)
    : m_native(std::make_unique<Native>(button, *this))
{
}

EnabledChanges::~EnabledChanges() = default;

} // namespace windowtest
