// The forms layer on the Qt backend: application object, grid, button and boxes, each with the
// behaviour the form relies on.

#include "window_test_support.h"

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"
#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <type_traits>


namespace {

// Drives the forms objects through their own calls, then checks the result on the real Qt widgets
// behind them, which the helpers here reach through widgetOf(). Each case starts from the
// application, form, one-column grid and OK button that init() builds, and ends in cleanup().
// Cases that send keys or clicks show the form first and wait for its window. Grid row 0 is the
// horizontal header, so grid row n is row n - 1 of the Qt model, and the cases move between both
// countings.
QTableView* view(const forms::TStringGrid* grid)
{
    // The cast is unchecked, so it holds only while the grid's widget is a QTableView; with
    // another widget class it would be undefined behaviour, not a null pointer.
    return static_cast<QTableView*>(forms::qt::widgetOf(*grid));
}

QPushButton* pushButton(const forms::TBitBtn* button)
{
    return static_cast<QPushButton*>(forms::qt::widgetOf(*button));
}

QString gridText(const forms::TStringGrid& grid, int col, int row)
{
    if (row == 0) {
        return view(&grid)->model()->headerData(col, Qt::Horizontal).toString();
    }
    // The header takes no row of the model: grid row 1 is model row 0.
    return view(&grid)->model()->index(row - 1, col).data().toString();
}

// Counts the events of one type that reach the watched objects.
class EventCounter : public QObject {
public:
    // Keeps a reference to the caller's counter, so that variable has to outlive the filter.
    EventCounter(QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type) {
            ++m_count;
        }
        // False passes the event on to the widget; true would swallow the very paint being
        // counted.
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

} // namespace

class FormsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each case, on the one FormsTest object that serves them all, hence
    // the reset of m_clicks.
    void init()
    {
        m_application = std::make_unique<forms::TApplication>();
        m_form = std::make_unique<forms::TForm>();
        m_form->SetBounds(0, 0, 337, 268);
        m_grid = new forms::TStringGrid(m_form.get());
        m_grid->SetBounds(12, 8, 305, 161);
        m_grid->SetColCount(1);
        // Two rows are the header and one data row.
        m_grid->SetRowCount(2);
        m_button = new forms::TBitBtn(m_form.get());
        m_button->SetBounds(12, 192, 305, 25);
        m_button->SetKind(forms::bkOK);
        m_button->OnClick = [this] { ++m_clicks; };
        m_clicks = 0;
    }

    void cleanup()
    {
        // The form goes before the application, the reverse of init(). m_grid and m_button are not
        // to be used from here until init() sets them again.
        m_form.reset();
        m_application.reset();
    }

    // No title is set in init(), so this is the default, which follows the name of the test
    // program.
    void applicationTitleFollowsTheRule() { QCOMPARE(m_application->Title(), std::string("forms_test")); }

    void gridHeaderIsRowZero()
    {
        m_grid->Cells(0, 0) = u8"Имя файла";
        QCOMPARE(gridText(*m_grid, 0, 0), QStringLiteral("Имя файла"));
        QVERIFY(!view(m_grid)->horizontalHeader()->isHidden());
        QVERIFY(view(m_grid)->verticalHeader()->isHidden()); // no fixed column
    }

    void gridKeepsNameBytesAndShowsThemDecoded()
    {
        if (!std::is_same_v<std::filesystem::path::value_type, char>) {
            QSKIP("names are UTF-16 on this system");
        }
        // 0xC4 opens a two-byte UTF-8 sequence, but 0xE0 cannot continue it; 0xE0 opens a
        // three-byte one, which the dot cannot continue. Each byte therefore shows as one U+FFFD,
        // while the cell must still give back the original bytes.
        const std::filesystem::path name(std::string("\xC4\xE0.txt"));
        m_grid->Cells(0, 1) = name;
        QCOMPARE(std::filesystem::path(m_grid->Cells(0, 1)).native(), name.native());
        QCOMPARE(gridText(*m_grid, 0, 1), QStringLiteral("\uFFFD\uFFFD.txt"));
    }

    void gridRowsAndColumnsHaveTheirSizes()
    {
        m_grid->SetColWidth(0, 196);
        QCOMPARE(view(m_grid)->columnWidth(0), m_grid->Scaled(196));
        // Model row 0 is the first data row; the header, grid row 0, is measured separately on the
        // next line and must be equally high.
        QCOMPARE(view(m_grid)->rowHeight(0), m_grid->Scaled(24));
        QCOMPARE(view(m_grid)->horizontalHeader()->height(), m_grid->Scaled(24));
        QVERIFY(view(m_grid)->showGrid());
    }

    void gridCurrentRowStartsAtOneAndStaysInRange()
    {
        // Four rows leave 1 to 3 for the current row; the keys below push against both ends.
        m_grid->SetRowCount(4);
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(forms::qt::widgetOf(*m_form)));
        QCOMPARE(m_grid->Row(), 1);
        QTest::keyClick(view(m_grid), Qt::Key_Up);
        QCOMPARE(m_grid->Row(), 1);
        QTest::keyClick(view(m_grid), Qt::Key_Down);
        QCOMPARE(m_grid->Row(), 2);
        QTest::keyClick(view(m_grid), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_grid->Row(), 3);
        QTest::keyClick(view(m_grid), Qt::Key_Down);
        QCOMPARE(m_grid->Row(), 3);
        // All three data rows fit on one page, so a single Page Up goes from row 3 to row 1.
        QTest::keyClick(view(m_grid), Qt::Key_PageUp);
        QCOMPARE(m_grid->Row(), 1);
    }

    void gridClicksOnTheHeaderOrBelowTheRowsSelectNothing()
    {
        m_grid->SetRowCount(3);
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(forms::qt::widgetOf(*m_form)));
        // Model row 1 is grid row 2, the selection the next two clicks must leave alone.
        QTest::mouseClick(view(m_grid)->viewport(), Qt::LeftButton, {},
            view(m_grid)->visualRect(view(m_grid)->model()->index(1, 0)).center());
        QCOMPARE(m_grid->Row(), 2);
        QTest::mouseClick(view(m_grid)->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(m_grid->Row(), 2);
        // The header and two data rows take about 72 of the grid's 161 units, so a point 3 pixels
        // above the bottom lies below the last row.
        QTest::mouseClick(
            view(m_grid)->viewport(), Qt::LeftButton, {}, QPoint(10, view(m_grid)->viewport()->height() - 3));
        QCOMPARE(m_grid->Row(), 2);
        // Qt's own selection is checked besides Row(), since a click on empty space could clear
        // the highlight and still leave the current row.
        QCOMPARE(view(m_grid)->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view(m_grid)->selectionModel()->selectedRows().front().row(), 1);
    }

    void gridCellsCannotBeEdited()
    {
        m_grid->Cells(0, 1) = "a.txt";
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(forms::qt::widgetOf(*m_form)));
        // Typing, F2 and a double click are the usual ways to open an editor in a Qt item view.
        QTest::keyClicks(view(m_grid), "xyz");
        QTest::keyClick(view(m_grid), Qt::Key_F2);
        QTest::mouseDClick(view(m_grid)->viewport(), Qt::LeftButton, {},
            view(m_grid)->visualRect(view(m_grid)->model()->index(0, 0)).center());
        QVERIFY(view(m_grid)->viewport()->findChild<QLineEdit*>() == nullptr); // no editor opened
        QCOMPARE(gridText(*m_grid, 0, 1), QStringLiteral("a.txt"));
        QVERIFY(!(view(m_grid)->model()->flags(view(m_grid)->model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    // The focus shows on the button whatever the style and however the focus came: by a click on
    // the list and a Tab, or given by the program.
    void theFocusedButtonShowsAFocusRectangle()
    {
        m_form->Show();
        // Waits for an active window, not just an exposed one, because keyboard focus depends on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(forms::qt::widgetOf(*m_form)));
        view(m_grid)->setFocus();
        // The caption may have black pixels of its own, so the focus rectangle is measured as an
        // increase over this count.
        const int withoutFocus = windowtest::pixelsOf(*m_button, 0x000000);
        QTest::keyClick(view(m_grid), Qt::Key_Tab);
        QVERIFY(pushButton(m_button)->hasFocus());
        QVERIFY(windowtest::pixelsOf(*m_button, 0x000000) > withoutFocus + 50);
        // Takes the focus away again, so that the next call is a real focus change.
        view(m_grid)->setFocus();
        pushButton(m_button)->setFocus(Qt::OtherFocusReason);
        QVERIFY(windowtest::pixelsOf(*m_button, 0x000000) > withoutFocus + 50);
    }

    void okButtonIsTheDefaultWithTheStandardGlyph()
    {
        // Follows from SetKind(bkOK) in init(); nothing else asks for it.
        QVERIFY(pushButton(m_button)->isDefault());
        QVERIFY(!pushButton(m_button)->icon().isNull());
    }

    void buttonCaptionColourHoldsWhileEnabled()
    {
        m_button->SetFontColor(forms::clRed);
        QCOMPARE(m_button->FontColor(), forms::clRed);
        QCOMPARE(pushButton(m_button)->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
        // Setting the colour for every palette group would fail here: a disabled button must not
        // keep the red.
        QVERIFY(pushButton(m_button)->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(255, 0, 0));
    }

    void enterWithoutModifiersClicksTheDefaultButton()
    {
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(forms::qt::widgetOf(*m_form)));
        // The key goes to the grid, which has to let it through to the default button.
        QTest::keyClick(view(m_grid), Qt::Key_Return);
        QCOMPARE(m_clicks, 1);
        // The keypad's Enter arrives with KeypadModifier, which must not count as a modifier held
        // down.
        QTest::keyClick(view(m_grid), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_clicks, 2);
        QTest::keyClick(pushButton(m_button), Qt::Key_Return);
        QCOMPARE(m_clicks, 3);
        // Six presses, three modifiers on two widgets, and the count must stay at 3.
        for (const Qt::KeyboardModifier modifier :
            { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier }) {
            QTest::keyClick(view(m_grid), Qt::Key_Return, modifier);
            QTest::keyClick(pushButton(m_button), Qt::Key_Return, modifier);
        }
        QCOMPARE(m_clicks, 3);
    }

    void spaceOnTheButtonClicksItAndEscDoesNothing()
    {
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(forms::qt::widgetOf(*m_form)));
        QTest::keyClick(pushButton(m_button), Qt::Key_Space);
        QCOMPARE(m_clicks, 1);
        QTest::keyClick(view(m_grid), Qt::Key_Space);
        QTest::keyClick(view(m_grid), Qt::Key_Escape);
        QTest::keyClick(pushButton(m_button), Qt::Key_Escape);
        QCOMPARE(m_clicks, 1);
        // Escape must not dismiss the form, as it would a plain QDialog.
        QVERIFY(windowtest::isShown(*m_form));
    }

    void thePlainMessageDialogWrapsAtHalfTheScreenWidth()
    {
        const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
        // If the hook never runs, the width stays 0 and the lower bound below fails.
        int labelWidth = 0;
        int labelHeight = 0;
        int lineHeight = 0;
        // ShowMessage() returns only once the box is closed, so the hook must both measure the
        // label and accept the box.
        forms::qt::setBoxShownHook([&](QDialog& box) {
            const QLabel* label = box.findChild<QLabel*>();
            labelWidth = label->width();
            labelHeight = label->height();
            lineHeight = label->fontMetrics().height();
            box.accept();
        });
        QString text;
        for (int i = 0; i < 60; ++i) {
            text += QStringLiteral("слово ");
        }
        forms::ShowMessage(text.toStdString());
        // The hook refers to locals of this case and must be gone before they are.
        forms::qt::setBoxShownHook({});
        QVERIFY2(labelWidth <= halfScreen + 1, qPrintable(QString::number(labelWidth)));
        // The text must also use the room it has: with a half screen of 400 pixels, the label may
        // be 301 to 401 wide.
        QVERIFY(labelWidth > halfScreen * 3 / 4);
        QVERIFY(labelHeight >= 2 * lineHeight);
    }

    void busyWindowsRepaintAndRunTimersButRefuseToClose()
    {
        QWidget* form = forms::qt::widgetOf(*m_form);
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        int paints = 0;
        EventCounter paintCounter(QEvent::Paint, paints);
        pushButton(m_button)->installEventFilter(&paintCounter);
        bool timerRan = false;
        {
            // The busy state lasts as long as this object; the end of the block lifts it.
            forms::BusyWindows busy;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // A zero timer fires only when events are processed, here inside
            // ProcessPaintMessages().
            QTimer::singleShot(0, form, [&] {
                timerRan = true;
                QVERIFY(!form->close()); // as a close from the window manager would come
            });
            // update() merely schedules a paint, so a count above 0 shows that the call below
            // delivered it.
            pushButton(m_button)->update();
            busy.ProcessPaintMessages();
            QVERIFY(timerRan);
            QVERIFY(paints > 0);
            QVERIFY(windowtest::isShown(*m_form));
        }
        pushButton(m_button)->removeEventFilter(&paintCounter);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The same close now succeeds, which ties the earlier refusal to the busy state.
        QVERIFY(form->close());
        QVERIFY(!windowtest::isShown(*m_form));
    }

private:
    // Declared before the form, so that even without cleanup() the form is destroyed first.
    std::unique_ptr<forms::TApplication> m_application;
    std::unique_ptr<forms::TForm> m_form;
    // Plain pointers to controls created with the form as their parent; this class never deletes
    // them.
    forms::TStringGrid* m_grid = nullptr;
    forms::TBitBtn* m_button = nullptr;
    int m_clicks = 0;
};

// One QApplication serves the whole run, while each case gets its own TApplication from init().
QTEST_MAIN(FormsTest)
#include "forms_test.moc"
