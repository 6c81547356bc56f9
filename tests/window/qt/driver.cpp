// The window tests' driver on the Qt backend: QtTest's events on the offscreen platform.

#include "driver.h"

#include "tests/splitter/scratch_path.h"

#include "window/forms/qt/Native.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QPushButton>
#include <QScreen>
#include <QContextMenuEvent>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace windowtest {

namespace {

// The cast is unchecked, so it holds only while the grid's widget is a QTableView. The view's
// model leaves out the header: grid row 0 is the horizontal header and grid row n is model row n -
// 1, which the functions below convert.
QTableView& view(forms::TStringGrid& grid)
{
    return static_cast<QTableView&>(*forms::qt::widgetOf(grid));
}

QPushButton& pushButton(forms::TBitBtn& button)
{
    return static_cast<QPushButton&>(*forms::qt::widgetOf(button));
}

// Each bit is tested by itself, so Shift | Control gives both Qt flags; other bits are dropped.
Qt::KeyboardModifiers qtModifiers(unsigned modifiers)
{
    Qt::KeyboardModifiers result;
    if ((modifiers & Shift) != 0) {
        result |= Qt::ShiftModifier;
    }
    if ((modifiers & Control) != 0) {
        result |= Qt::ControlModifier;
    }
    if ((modifiers & Alt) != 0) {
        result |= Qt::AltModifier;
    }
    return result;
}

// Without a default label the compiler can warn when a new Key has no case here; a value outside
// the enumeration falls through to Key_unknown.
Qt::Key qtKey(Key key)
{
    switch (key) {
    case Key::Return: return Qt::Key_Return;
    case Key::Enter: return Qt::Key_Enter;
    case Key::Space: return Qt::Key_Space;
    case Key::Escape: return Qt::Key_Escape;
    case Key::Tab: return Qt::Key_Tab;
    case Key::Up: return Qt::Key_Up;
    case Key::Down: return Qt::Key_Down;
    case Key::PageUp: return Qt::Key_PageUp;
    case Key::PageDown: return Qt::Key_PageDown;
    case Key::Home: return Qt::Key_Home;
    case Key::End: return Qt::Key_End;
    case Key::F2: return Qt::Key_F2;
    case Key::F5: return Qt::Key_F5;
    case Key::F10: return Qt::Key_F10;
    case Key::Menu: return Qt::Key_Menu;
    case Key::O: return Qt::Key_O;
    }
    return Qt::Key_unknown;
}

// Holds only a reference to the dialog, so it is of use just while the hook that receives it runs.
class QtModalBox final : public ModalBox {
public:
    explicit QtModalBox(QDialog& box)
        : m_box(box)
    {
    }

    std::string Caption() const override { return forms::qt::fromQString(m_box.windowTitle()); }
    std::string Text() const override
    {
        // A message box is asked directly, since it can hold several labels, the icon's among
        // them; in any other dialog the first label found is taken as the text.
        if (auto* messageBox = qobject_cast<QMessageBox*>(&m_box)) {
            return forms::qt::fromQString(messageBox->text());
        }
        const QLabel* label = m_box.findChild<QLabel*>();
        return label != nullptr ? forms::qt::fromQString(label->text()) : std::string();
    }
    // The plain message dialog is a QDialog of its own, and has none.
    std::optional<forms::BoxIcon> Icon() const override
    {
        const auto* messageBox = qobject_cast<const QMessageBox*>(&m_box);
        // A dialog that is no QMessageBox counts as having no icon, and so does a message box
        // whose icon is neither Critical nor Warning.
        const QMessageBox::Icon icon = messageBox != nullptr ? messageBox->icon() : QMessageBox::NoIcon;
        return icon == QMessageBox::Critical ? std::optional(forms::BoxIcon::stop)
            : icon == QMessageBox::Warning   ? std::optional(forms::BoxIcon::warning)
                                             : std::nullopt;
    }
    std::vector<std::string> Buttons() const override
    {
        std::vector<QPushButton*> found;
        for (QPushButton* button : m_box.findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                found.push_back(button);
            }
        }
        // findChildren follows the object tree, not the screen, so the buttons are put in order
        // from left to right. x() is relative to the parent, so this needs them to share one.
        std::sort(found.begin(), found.end(), [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
        std::vector<std::string> buttons;
        for (const QPushButton* button : found) {
            buttons.push_back(forms::qt::fromQString(button->text()));
        }
        return buttons;
    }
    std::string CheckBox() const override
    {
        const QCheckBox* box = m_box.findChild<QCheckBox*>();
        // A check box that exists but is hidden counts as none.
        return box != nullptr && box->isVisible() ? forms::qt::fromQString(box->text()) : std::string();
    }
    std::string FocusedButton() const override
    {
        // The dialog's own focusWidget is asked, not the application's, so the answer does not
        // depend on the window being active. Focus on something other than a push button, such as
        // the check box, gives an empty string.
        const auto* button = qobject_cast<const QPushButton*>(m_box.focusWidget());
        return button != nullptr && button->window() == &m_box ? forms::qt::fromQString(button->text()) : std::string();
    }
    void ClickCheckBox() override
    {
        if (QCheckBox* box = m_box.findChild<QCheckBox*>()) {
            box->click();
        }
    }
    bool ApplicationModal() const override
    {
        // The modality alone is just a property of the window; being the active modal widget shows
        // that the box really blocks the others now.
        return m_box.windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == &m_box;
    }
    bool NormalCursor() const override
    {
        // The override cursors form a stack and this is its top: none at all, or an arrow laid
        // over a wait cursor, both count as normal.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor == nullptr || cursor->shape() == Qt::ArrowCursor;
    }
    void Press(Key key) override
    {
        // Chosen once for both events, because the press may already close the box and move the
        // focus. A key the focused widget ignores goes on to its parents, which is how Esc reaches
        // the dialog.
        QWidget* target = m_box.focusWidget() != nullptr ? m_box.focusWidget() : &m_box;
        QKeyEvent press(QEvent::KeyPress, qtKey(key), Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // A button takes Space as a click only on the release, so the press alone would not answer
        // the box.
        QKeyEvent release(QEvent::KeyRelease, qtKey(key), Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    bool Open() const override { return m_box.isVisible(); }
    // Ends the dialog's own event loop and hides it, with the result of a refusal.
    void Close() override { m_box.done(QDialog::Rejected); }

private:
    QDialog& m_box;
};

class QtModalMenu final : public ModalMenu {
public:
    explicit QtModalMenu(QMenu& menu)
        : m_menu(menu)
    {
    }

    std::vector<std::string> Items() const override
    {
        std::vector<std::string> items;
        for (const QAction* action : m_menu.actions()) {
            items.push_back(forms::qt::fromQString(action->text()));
        }
        return items;
    }

    // The action is made the current one and then taken with Return, as from the keyboard. A
    // caption that matches nothing chooses nothing, and setMenuHook then closes the menu.
    void Choose(const std::string& caption) override
    {
        for (QAction* action : m_menu.actions()) {
            if (forms::qt::fromQString(action->text()) == caption) {
                m_menu.setActiveAction(action);
                QTest::keyClick(&m_menu, Qt::Key_Return);
                // Leaves at once, since the chosen action may have changed the menu that the loop
                // walks through.
                return;
            }
        }
    }

    bool Open() const { return m_menu.isVisible(); }
    void Close() { m_menu.close(); }

private:
    QMenu& m_menu;
};

// In the viewport's coordinates, so events made with it must go to the viewport. Row 3 is model
// row 2; row 0, the header, has no cell and must not be passed.
QPoint rowCentre(QTableView& table, int row)
{
    return table.visualRect(table.model()->index(row - 1, 0)).center();
}

} // namespace

void setMenuHook(MenuHook hook)
{
    // An empty hook has to be passed on as empty: wrapped in the lambda below it would look set,
    // and calling it would throw.
    if (!hook) {
        forms::qt::setMenuShownHook({});
        return;
    }
    forms::qt::setMenuShownHook([hook = std::move(hook)](QMenu& menu) {
        QtModalMenu seen(menu);
        hook(seen);
        // A menu the hook left open would keep its event loop running and the test waiting.
        if (seen.Open()) {
            seen.Close();
        }
    });
}

// Handed over unwrapped, here and in setShowFolderHook, so an empty function stays empty and needs
// no branch.
void setFolderDialogHook(std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)> hook)
{
    forms::qt::setFolderDialogHook(std::move(hook));
}

void setShowFolderHook(std::function<bool(const std::filesystem::path& directory)> hook)
{
    forms::qt::setShowFolderHook(std::move(hook));
}

void doubleClickGridRow(forms::TStringGrid& grid, int row)
{
    QTableView& table = view(grid);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, rowCentre(table, row));
}

void rightClickGridRow(forms::TStringGrid& grid, int row)
{
    QTableView& table = view(grid);
    const QPoint at = rowCentre(table, row);
    // The event the window system makes of a right click.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, table.viewport()->mapToGlobal(at));
    // Only the menu event is sent, with no mouse press before it, so the view's own selection on a
    // press does not take place: a change of row must come from the handling of this event.
    QApplication::sendEvent(table.viewport(), &menu);
}

void turnWheel(forms::TStringGrid& grid, int notches)
{
    QWidget* viewport = view(grid).viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // A notch is 120 units, and a negative delta scrolls down, so notches = 2 sends -240 and moves
    // towards the last rows.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

void dropFiles(forms::TForm& form, const std::vector<std::filesystem::path>& files)
{
    QWidget* target = forms::qt::widgetOf(form);
    // May live on the stack, because sendEvent returns only when the event has been handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::filesystem::path& file : files) {
        // A file URL needs a whole path, so a relative name is first resolved.
        const std::filesystem::path whole = std::filesystem::absolute(splitter::testing::scratchPath(file));
        urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(whole.string()))));
    }
    data.setUrls(urls);
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a target that refuses the entry gets no drop.
    if (!enter.isAccepted()) {
        return;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void resizeForm(forms::TForm& form, int width, int height)
{
    QWidget* window = forms::qt::widgetOf(form);
    const QRect frame = window->frameGeometry();
    // The size asked for is the outer one, while resize() sets the inner one, so the frame is
    // taken off. With a frame 8 wider than the window, a width of 400 resizes it to 392.
    window->resize(width - (frame.width() - window->width()), height - (frame.height() - window->height()));
    processEvents();
}

int topRow(forms::TStringGrid& grid)
{
    // rowAt(0) is the model row at the viewport's upper edge, so model row 4 gives 5. With no row
    // there it is -1, and the result 0.
    return view(grid).rowAt(0) + 1;
}

int innerWidth(forms::TStringGrid& grid)
{
    return view(grid).viewport()->width();
}

std::string toolTipAt(forms::TStringGrid& grid, int row)
{
    QTableView& table = view(grid);
    const QPoint at = rowCentre(table, row);
    // Qt shows one tool tip for the whole application, so the text is read from QToolTip and not
    // from the grid.
    QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &help);
    return QToolTip::isVisible() ? forms::qt::fromQString(QToolTip::text()) : std::string();
}

void setModalHook(ModalHook hook)
{
    if (!hook) {
        forms::qt::setBoxShownHook({});
        return;
    }
    // The wrapper object lives only for this call, so a hook must copy what it wants to keep. A
    // box it leaves open is closed as refused, or its modal loop would go on.
    forms::qt::setBoxShownHook([hook = std::move(hook)](QDialog& box) {
        QtModalBox seen(box);
        hook(seen);
        if (seen.Open()) {
            seen.Close();
        }
    });
}

void showForm(forms::TForm& form)
{
    form.Show();
    QWidget* window = forms::qt::widgetOf(form);
    // Focus and key handling need an active window, so a form that does not get there stops the
    // case here instead of failing later in some unrelated check.
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
        throw std::runtime_error("the form did not come up");
    }
}

void clickGridRow(forms::TStringGrid& grid, int row, unsigned modifiers)
{
    QTableView& table = view(grid);
    // The header is a widget with a viewport of its own, so it needs its own click, at a point
    // near its left upper corner.
    if (row == 0) {
        QTest::mouseClick(table.horizontalHeader()->viewport(), Qt::LeftButton, qtModifiers(modifiers), QPoint(10, 5));
        return;
    }
    QTest::mouseClick(table.viewport(), Qt::LeftButton, qtModifiers(modifiers),
        table.visualRect(table.model()->index(row - 1, 0)).center());
}

void clickButton(forms::TBitBtn& button)
{
    // Without a position QTest clicks the middle of the widget.
    QTest::mouseClick(&pushButton(button), Qt::LeftButton);
}

void pressKey(forms::TControl& control, Key key, unsigned modifiers)
{
    Qt::KeyboardModifiers qtKeys = qtModifiers(modifiers);
    // The keypad's Enter differs from Return by its key code and by this modifier too.
    if (key == Key::Enter) {
        qtKeys |= Qt::KeypadModifier;
    }
    // Handled before the call returns, unlike the keys of queueKey.
    QTest::keyClick(forms::qt::widgetOf(control), qtKey(key), qtKeys);
}

void queueKey(forms::TControl& control, Key key)
{
    QWidget* target = forms::qt::widgetOf(control);
    const Qt::KeyboardModifiers modifiers = key == Key::Enter ? Qt::KeypadModifier : Qt::NoModifier;
    // Posted, not sent: the keys wait until events are next processed, which is what the cases
    // about busy windows need. The queue owns the events and deletes them.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey(key), modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey(key), modifiers));
}

// QTest::keyClicks takes Latin-1 only; a Cyrillic letter comes as its key and its text.
void typeText(forms::TControl& control, const std::string& text, unsigned modifiers)
{
    QWidget* target = forms::qt::widgetOf(control);
    // Goes by code points, so a character beyond U+FFFF stays one keystroke.
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        // Qt's key code for a letter is the code point of its capital: "п", U+043F, gives the key
        // 0x041F, while the text sent along keeps the small letter.
        const auto key = static_cast<Qt::Key>(typed.toUpper().toUcs4().value(0));
        QKeyEvent press(QEvent::KeyPress, key, qtModifiers(modifiers), typed);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, qtModifiers(modifiers), typed);
        QCoreApplication::sendEvent(target, &release);
    }
}

void postCloseRequest(forms::TForm& form)
{
    // To the window, as the platform delivers the window manager's close, which hands it on to
    // the widget.
    QWidget* widget = forms::qt::widgetOf(form);
    // The native window exists only once the form has been shown, so showForm has to come first.
    QCoreApplication::postEvent(widget->windowHandle(), new QCloseEvent);
}

void processEvents()
{
    // First what was posted, in the order it was posted, then the window system's events and the
    // timers, those of runSoon included.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool hasFocus(forms::TControl& control)
{
    // True only in the active window, so the form must be up, and while a box is active the answer
    // is false.
    return forms::qt::widgetOf(control)->hasFocus();
}

bool isShown(forms::TForm& form)
{
    return forms::qt::widgetOf(form)->isVisible();
}

std::string shownText(forms::TStringGrid& grid, int row)
{
    const QAbstractItemModel* model = view(grid).model();
    // The header is no row of the model, so its text comes from headerData.
    const QString text
        = row == 0 ? model->headerData(0, Qt::Horizontal).toString() : model->index(row - 1, 0).data().toString();
    return text.toStdString();
}

int shownRows(forms::TStringGrid& grid)
{
    // Without the header: a grid whose RowCount is 6 shows 5.
    return view(grid).model()->rowCount();
}

int selectedRows(forms::TStringGrid& grid)
{
    // Counts rows selected across all their columns, not single cells.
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
    // With the title bar and borders, whereas bounds() gives the geometry without them, and
    // relative to the parent for a child control.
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
    // The whole screen, with the parts that a task bar or panel takes.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return { screen.left(), screen.top(), screen.width(), screen.height() };
}

int pixelsOf(forms::TBitBtn& button, std::uint32_t rgb)
{
    // Counts pixels of the picture, which has more of them than the widget's size says on a scaled
    // display.
    const QImage image = pushButton(button).grab().toImage();
    const QColor wanted = QColor::fromRgb(static_cast<QRgb>(rgb));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 47, so that smoothed edges near the colour count
            // too: a wanted 128 takes 81 to 175.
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
    // Runs only when an event loop next turns, which may be the one inside a modal box, so a case
    // can act while a box is open.
    QTimer::singleShot(0, std::move(action));
}

// Watches the button through an event filter from its construction to its destruction, so the
// button's widget must outlive it.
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
        // Qt sends this after the state has changed, so Enabled() already gives the new value;
        // caption and colour are taken at the same moment.
        if (event->type() == QEvent::EnabledChange) {
            owner.changes.push_back({ button.Enabled(), button.Caption(), button.FontColor() });
        }
        // False lets the event go on to the button, which still has to redraw itself.
        return false;
    }

    forms::TBitBtn& button;
    EnabledChanges& owner;
};

EnabledChanges::EnabledChanges(forms::TBitBtn& button)
    : m_native(std::make_unique<Native>(button, *this))
{
}

// Defined here because the unique_ptr can delete a Native only where its definition is known.
EnabledChanges::~EnabledChanges() = default;

} // namespace windowtest
