// The layer in place of the original GUI class library: application object, grid, button and
// boxes, each with the behaviour the form relies on.

#include "window_test_support.h"

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"

#include "splitter/error.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <type_traits>

using windowtest::BoxRecorder;

namespace {

// Qt's application object takes argc by reference and needs argv for as long as it lives, so both
// are kept at file scope instead of inside init().
int argc = 1;
char programName[] = "forms_test";
char* argv[] = { programName, nullptr };

// Reads a cell as the view would show it, in the grid's own numbering. Row 0 is the header and
// comes from the header data; the model holds only the rows below, so grid row 5 is model row 4.
QString gridText(const forms::TStringGrid& grid, int col, int row)
{
    if (row == 0) {
        return grid.model()->headerData(col, Qt::Horizontal).toString();
    }
    return grid.model()->index(row - 1, col).data().toString();
}

// Qt counts wheel angles in eighths of a degree, 120 for one notch of a common mouse, and a
// negative angle turns towards the user, which moves down. sendEvent() delivers at once, so the
// row can be read right after the call.
void turnWheel(QWidget* widget, int angle)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Counts the events of one type that reach the watched objects.
class EventCounter : public QObject {
public:
    // The count is kept by reference, so the caller's variable has to outlive this object.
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
        // False lets the event go on to the widget, so that counting a paint does not prevent it.
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and again for each row of a
// function with a matching _data slot, so no test sees another's form or application. The modal
// hook is not reset here: a test that sets its own has to clear it itself.
class FormsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The application must come before the form, as Qt widgets cannot be made without one.
        m_application = std::make_unique<forms::TApplication>(argc, argv);
        m_form = std::make_unique<forms::TForm>();
        m_form->SetBounds(0, 0, 337, 268);
        // The form is the parent and deletes the grid and the button with itself, so both are held
        // as raw pointers.
        m_grid = new forms::TStringGrid(m_form.get());
        m_grid->SetBounds(12, 8, 305, 161);
        m_grid->SetColCount(1);
        m_grid->SetRowCount(2);
        m_button = new forms::TBitBtn(m_form.get());
        m_button->SetBounds(12, 192, 305, 25);
        m_button->SetKind(forms::bkOK);
        m_button->OnClick = [this](forms::TObject*) { ++m_clicks; };
        m_clicks = 0;
    }

    // Qt widgets must be gone before their application, hence this order.
    void cleanup()
    {
        m_form.reset();
        m_application.reset();
    }

    // The first letter keeps its case and the others become small: "DocSplitter" gives
    // "Docsplitter", while "my" stays as it is. The Cyrillic row needs lowering that goes beyond
    // ASCII.
    void titleIsTheExecutableNameUpToItsFirstDot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "C:/Program Files/TOOL.EXE"
                                    << "Tool";
        QTest::newRow("several dots") << "my.tool.exe"
                                      << "my";
        QTest::newRow("no dot") << "/usr/bin/docsplitter"
                                << "docsplitter";
        QTest::newRow("mixed case") << "/opt/DocSplitter"
                                    << "Docsplitter";
        QTest::newRow("cyrillic") << "/opt/РАЗБИТЬ.EXE"
                                  << "Разбить";
    }

    void titleIsTheExecutableNameUpToItsFirstDot()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(forms::titleFromExecutable(path), title);
    }

    // The title comes from argv[0], here "forms_test", which has no directory, dot or capital to
    // change.
    void applicationTitleFollowsTheRule() { QCOMPARE(m_application->Title(), QStringLiteral("forms_test")); }

    void gridStoresWritesBeyondRowCountAndShowsThemLater()
    {
        // Written while the grid has only rows 0 and 1. The model counts rows without the header,
        // hence 1 beside a RowCount() of 2, and 5 once the count is 6.
        m_grid->Cells(0, 5) = "later.txt";
        QCOMPARE(m_grid->RowCount(), 2);
        QCOMPARE(m_grid->model()->rowCount(), 1);
        QCOMPARE(std::filesystem::path(m_grid->Cells(0, 5)), std::filesystem::path("later.txt"));
        m_grid->SetRowCount(6);
        QCOMPARE(m_grid->model()->rowCount(), 5);
        QCOMPARE(gridText(*m_grid, 0, 5), QStringLiteral("later.txt"));
    }

    void gridReadsUnwrittenCellsAsEmpty()
    {
        QVERIFY(std::filesystem::path(m_grid->Cells(0, 1)).empty());
        // Column 3 and row 40 both lie outside the grid; the read must give an empty name and not
        // fail.
        QVERIFY(std::filesystem::path(m_grid->Cells(3, 40)).empty());
        QCOMPARE(gridText(*m_grid, 0, 1), QString());
    }

    void gridHeaderIsRowZero()
    {
        m_grid->Cells(0, 0) = u8"Имя файла";
        QCOMPARE(gridText(*m_grid, 0, 0), QStringLiteral("Имя файла"));
        QVERIFY(!m_grid->horizontalHeader()->isHidden());
        QVERIFY(m_grid->verticalHeader()->isHidden()); // no fixed column
    }

    void gridKeepsNameBytesAndShowsThemDecoded()
    {
        // Only where a path holds plain chars can a name contain bytes that are not valid UTF-8;
        // with wide paths there is nothing to test.
        if (!std::is_same_v<std::filesystem::path::value_type, char>) {
            QSKIP("names are UTF-16 on this system");
        }
        // In UTF-8, C4 opens a two-byte sequence and E0 a three-byte one, but neither is followed
        // by a continuation byte. Each is therefore shown as one U+FFFD.
        const std::filesystem::path name(std::string("\xC4\xE0.txt"));
        m_grid->Cells(0, 1) = name;
        // The stored name must keep its exact bytes, since a name rebuilt from the shown text
        // would no longer match the file.
        QCOMPARE(std::filesystem::path(m_grid->Cells(0, 1)).native(), name.native());
        QCOMPARE(gridText(*m_grid, 0, 1), QStringLiteral("\uFFFD\uFFFD.txt"));
    }

    void gridRowsAndColumnsHaveTheirSizes()
    {
        m_grid->SetColWidth(0, 196);
        // SetColWidth() takes the unscaled width, while the Qt view reports the scaled one, so the
        // expected value goes through scaled() too.
        QCOMPARE(m_grid->columnWidth(0), forms::scaled(*m_grid, 196));
        QCOMPARE(m_grid->rowHeight(0), forms::scaled(*m_grid, 24));
        QCOMPARE(m_grid->horizontalHeader()->height(), forms::scaled(*m_grid, 24));
        QVERIFY(m_grid->showGrid());
    }

    void gridCurrentRowStartsAtOneAndStaysInRange()
    {
        m_grid->SetRowCount(4);
        m_form->show();
        // show() only asks for the window; the keys are sent once it is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(m_grid->Row(), 1);
        QTest::keyClick(m_grid, Qt::Key_Up);
        QCOMPARE(m_grid->Row(), 1);
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_grid->Row(), 2);
        // In a Qt table End alone goes along the row to the last column; with Control it goes to
        // the last row.
        QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_grid->Row(), 3);
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_grid->Row(), 3);
        QTest::keyClick(m_grid, Qt::Key_PageUp);
        QCOMPARE(m_grid->Row(), 1);
    }

    void gridWheelMovesTheCurrentRow()
    {
        m_grid->SetRowCount(4);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // One notch down goes from row 1 to 2. The two notches that follow would reach row 4 but
        // stop at 3, the last row, and four notches up stop at 1 instead of running into the
        // header. The viewport is the widget that gets wheel events in a Qt scroll area.
        turnWheel(m_grid->viewport(), -120);
        QCOMPARE(m_grid->Row(), 2);
        turnWheel(m_grid->viewport(), -240);
        QCOMPARE(m_grid->Row(), 3);
        turnWheel(m_grid->viewport(), 480);
        QCOMPARE(m_grid->Row(), 1);
    }

    void gridClicksOnTheHeaderOrBelowTheRowsSelectNothing()
    {
        m_grid->SetRowCount(3);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Model row 1 is grid row 2, so the click moves off the starting row and the clicks after
        // it have something to leave alone.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
            m_grid->visualRect(m_grid->model()->index(1, 0)).center());
        QCOMPARE(m_grid->Row(), 2);
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(m_grid->Row(), 2);
        // With only two rows below the header, a point three pixels above the viewport's lower
        // edge lies under the last row.
        QTest::mouseClick(
            m_grid->viewport(), Qt::LeftButton, {}, QPoint(10, m_grid->viewport()->height() - 3));
        QCOMPARE(m_grid->Row(), 2);
        // Qt keeps the current cell and the selection apart, so the selection is checked as well:
        // one row, model row 1, the same as grid row 2.
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(m_grid->selectionModel()->selectedRows().front().row(), 1);
    }

    void gridCellsCannotBeEdited()
    {
        m_grid->Cells(0, 1) = "a.txt";
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Typing, F2 and a double click are the usual ways to open an editor in a Qt view, so all
        // three are tried.
        QTest::keyClicks(m_grid, "xyz");
        QTest::keyClick(m_grid, Qt::Key_F2);
        QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {},
            m_grid->visualRect(m_grid->model()->index(0, 0)).center());
        QVERIFY(m_grid->viewport()->findChild<QLineEdit*>() == nullptr); // no editor opened
        QCOMPARE(gridText(*m_grid, 0, 1), QStringLiteral("a.txt"));
        // Checked in the model too, which keeps the cell read-only whatever the view's edit
        // triggers are.
        QVERIFY(!(m_grid->model()->flags(m_grid->model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    void okButtonIsTheDefaultWithTheStandardGlyph()
    {
        // Both properties come from SetKind(bkOK) in init(); being the default is what lets Enter
        // on the grid reach the button.
        QVERIFY(m_button->isDefault());
        QVERIFY(!m_button->icon().isNull());
    }

    void buttonCaptionColourHoldsWhileEnabled()
    {
        m_button->SetFontColor(forms::clRed);
        QCOMPARE(m_button->FontColor(), forms::clRed);
        // The colour belongs to the active group only. The disabled group must differ, or a
        // disabled button would look as if it could be clicked.
        QCOMPARE(m_button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
        QVERIFY(m_button->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(255, 0, 0));
    }

    void enterWithoutModifiersClicksTheDefaultButton()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(m_clicks, 1);
        // Qt reports the keypad's Enter with KeypadModifier set, so a check for no modifiers at
        // all would wrongly refuse it.
        QTest::keyClick(m_grid, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_clicks, 2);
        QTest::keyClick(m_button, Qt::Key_Return);
        QCOMPARE(m_clicks, 3);
        // Six more presses, three modifiers on each of the two controls, must leave the count at
        // 3.
        for (const Qt::KeyboardModifier modifier :
            { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier }) {
            QTest::keyClick(m_grid, Qt::Key_Return, modifier);
            QTest::keyClick(m_button, Qt::Key_Return, modifier);
        }
        QCOMPARE(m_clicks, 3);
    }

    void spaceOnTheButtonClicksItAndEscDoesNothing()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTest::keyClick(m_button, Qt::Key_Space);
        QCOMPARE(m_clicks, 1);
        // Space belongs to the focused control, so on the grid it must not reach the default
        // button as Enter does.
        QTest::keyClick(m_grid, Qt::Key_Space);
        QTest::keyClick(m_grid, Qt::Key_Escape);
        QTest::keyClick(m_button, Qt::Key_Escape);
        QCOMPARE(m_clicks, 1);
        // Esc closes an ordinary Qt dialog; the form must stay open.
        QVERIFY(m_form->isVisible());
    }

    void aDisabledButtonIsNotClickedByEnter()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The key still goes to the grid, so this covers the way through the default button and
        // not a key sent to a disabled widget.
        m_button->SetEnabled(false);
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(m_clicks, 0);
    }

    void theDefaultErrorBoxShowsWhatLeavesAHandler_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("File not found") << 2 << "File not found.";
        // This error is shown by its number. Its last character, '2', is above '.', so the period
        // is added as it is after a letter.
        QTest::newRow("I/O error 32") << 32 << "I/O error 32.";
    }

    void theDefaultErrorBoxShowsWhatLeavesAHandler()
    {
        QFETCH(int, code);
        QFETCH(QString, shown);
        BoxRecorder recorder;
        // Stays true only if the throw leaves the handler, as nothing but the statement after it
        // clears the flag.
        bool restSkipped = true;
        m_application->HandleEvent([&] {
            throw splitter::IoError(code);
            restSkipped = false;
        });
        QVERIFY(restSkipped);
        QCOMPARE(recorder.boxes.size(), 1u);
        const windowtest::ShownBox& box = recorder.boxes.front();
        // Tells the real message box, with its icon, from the plain dialog of ShowMessage().
        QVERIFY(box.messageBox);
        QCOMPARE(box.caption, m_application->Title());
        QCOMPARE(box.text, shown);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
        QVERIFY(box.applicationModal);
        QVERIFY(box.closedByKey);

        // The program goes on: the next handler runs.
        bool ran = false;
        m_application->HandleEvent([&] { ran = true; });
        QVERIFY(ran);
    }

    void theDefaultErrorBoxKeepsAMessageThatEndsInAPeriod()
    {
        BoxRecorder recorder(Qt::Key_Escape);
        m_application->HandleEvent([] { throw splitter::Error("Stopped."); });
        QCOMPARE(recorder.boxes.size(), 1u);
        // A period is added only after a byte above '.', and '.' itself is not, so the text does
        // not end in two.
        QCOMPARE(recorder.boxes.front().text, QStringLiteral("Stopped."));
        QVERIFY(recorder.boxes.front().closedByKey);
    }

    void buttonClickHandlersRunThroughTheErrorBox()
    {
        BoxRecorder recorder;
        m_button->OnClick = [](forms::TObject*) { throw splitter::IoError(5); };
        // Qt does not support exceptions that pass through its signal delivery, so the error has
        // to be caught and shown before click() returns.
        m_button->click();
        QCOMPARE(recorder.boxes.size(), 1u);
        QCOMPARE(recorder.boxes.front().text, QStringLiteral("File access denied."));
    }

    void thePlainMessageDialogAnswersEnterAndEsc_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void thePlainMessageDialogAnswersEnterAndEsc()
    {
        QFETCH(int, key);
        BoxRecorder recorder(static_cast<Qt::Key>(key));
        forms::ShowMessage(QStringLiteral("2Закон.txt"));
        QCOMPARE(recorder.boxes.size(), 1u);
        const windowtest::ShownBox& box = recorder.boxes.front();
        QVERIFY(!box.messageBox); // no icon
        QCOMPARE(box.caption, m_application->Title());
        // The text stays as given; only the error box adds a period.
        QCOMPARE(box.text, QStringLiteral("2Закон.txt"));
        QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
        QVERIFY(box.applicationModal);
        QVERIFY(box.closedByKey);
    }

    void thePlainMessageDialogWrapsAtHalfTheScreenWidth()
    {
        const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
        int labelWidth = 0;
        int labelHeight = 0;
        int lineHeight = 0;
        // The label exists only while the box is up, so it is measured inside the hook. accept()
        // then ends the modal loop and lets ShowMessage() return.
        forms::setModalHook([&](QDialog& box) {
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
        forms::ShowMessage(text);
        forms::setModalHook({});
        // The extra pixel allows for rounding. On a screen 1920 pixels wide half is 960, so the
        // label may be 721 to 961 wide: it must use most of the room and not wrap too early.
        QVERIFY2(labelWidth <= halfScreen + 1, qPrintable(QString::number(labelWidth)));
        QVERIFY(labelWidth > halfScreen * 3 / 4);
        // A height of two lines or more shows that the text was wrapped and not cut off.
        QVERIFY(labelHeight >= 2 * lineHeight);
    }

    // The keys go where a person's would, to the widget with the focus.
    void theSecondButtonIsTheOnlyWayToTheSecondAnswer_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("clickSecond");
        QTest::addColumn<bool>("second");
        QTest::newRow("Enter") << QList<int> { Qt::Key_Return } << false << false;
        QTest::newRow("Esc") << QList<int> { Qt::Key_Escape } << false << false;
        QTest::newRow("Space on OK") << QList<int> { Qt::Key_Space } << false << false;
        // Enter answers OK even with the focus on the second button; only Space or a click there
        // gives the second answer. Whoever changes the focus handling has to keep this difference.
        QTest::newRow("Enter on the second button")
            << QList<int> { Qt::Key_Tab, Qt::Key_Return } << false << false;
        QTest::newRow("Esc on the second button")
            << QList<int> { Qt::Key_Tab, Qt::Key_Escape } << false << false;
        QTest::newRow("Space on the second button")
            << QList<int> { Qt::Key_Tab, Qt::Key_Space } << false << true;
        QTest::newRow("a click on the second button") << QList<int> {} << true << true;
    }

    void theSecondButtonIsTheOnlyWayToTheSecondAnswer()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, clickSecond);
        QFETCH(bool, second);
        const QString secondCaption = QStringLiteral("Не показывать остальные");
        QStringList buttons;
        QString focusAtStart;
        bool closed = false;
        forms::setModalHook([&](QDialog& box) {
            for (const QPushButton* button : box.findChildren<QPushButton*>()) {
                buttons << button->text();
            }
            // Read before a key is sent, as Tab moves the focus.
            if (const auto* focused = qobject_cast<QPushButton*>(box.focusWidget())) {
                focusAtStart = focused->text();
            }
            for (const int key : keys) {
                // The focused widget is looked up anew for each key, so the key after Tab goes to
                // the second button. The box itself takes the key if nothing has the focus.
                QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box, Qt::Key(key));
            }
            if (clickSecond) {
                for (QPushButton* button : box.findChildren<QPushButton*>()) {
                    if (button->text() == secondCaption) {
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
            // Taken inside the hook, to show that the key or the click closed the box by itself.
            closed = !box.isVisible();
        });
        const forms::MessageAnswer answer = forms::ShowMessage(QStringLiteral("3Закон.txt"), secondCaption);
        // The hook refers to this function's locals and must not stay set after it returns.
        forms::setModalHook({});
        QCOMPARE(buttons, (QStringList { QStringLiteral("OK"), secondCaption }));
        QCOMPARE(focusAtStart, QStringLiteral("OK"));
        QVERIFY(closed);
        QCOMPARE(answer, second ? forms::MessageAnswer::second : forms::MessageAnswer::ok);
    }

    void busyWindowsRepaintAndRunTimersButRefuseToClose()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        int paints = 0;
        // Declared after the count it refers to, so it is destroyed first.
        const std::unique_ptr<QObject> paintCounter(new EventCounter(QEvent::Paint, paints));
        m_button->installEventFilter(paintCounter.get());
        bool timerRan = false;
        {
            forms::BusyWindows busy;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // A zero timer fires when events are next processed, which here happens inside
            // ProcessPaintMessages(). close() returns false when the form refuses its close event.
            QTimer::singleShot(0, m_form.get(), [&] {
                timerRan = true;
                QVERIFY(!m_form->close()); // as a close from the window manager would come
            });
            // update() only schedules a paint, so the count can rise only if the busy loop really
            // handles paint events.
            m_button->update();
            busy.ProcessPaintMessages();
            QVERIFY(timerRan);
            QVERIFY(paints > 0);
            QVERIFY(m_form->isVisible());
        }
        // Null means that no override cursor is left, so the busy object has taken back its own.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The same close now succeeds, so the refusal ended with the busy object.
        QVERIFY(m_form->close());
        QVERIFY(!m_form->isVisible());
    }

    void theWarningBoxHasItsIconAndCaption()
    {
        BoxRecorder recorder;
        m_application->ShowMessageBox(
            QStringLiteral("text"), QStringLiteral("Внимание!"), forms::BoxIcon::warning);
        QCOMPARE(recorder.boxes.size(), 1u);
        QCOMPARE(recorder.boxes.front().caption, QStringLiteral("Внимание!"));
        // The layer's warning icon has to arrive as Qt's own, as the box is a real message box.
        QCOMPARE(recorder.boxes.front().icon, QMessageBox::Warning);
        QCOMPARE(recorder.boxes.front().buttons, QStringList { QStringLiteral("OK") });
    }

    void boxesWearTheNormalCursorDuringAWait()
    {
        BoxRecorder recorder;
        {
            const forms::WaitCursor wait;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            forms::ShowMessage(QStringLiteral("x"));
            // Qt keeps override cursors in a stack. The box must remove just what it put on, so
            // that the wait cursor is back while the wait goes on.
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(recorder.boxes.front().cursor, Qt::ArrowCursor);
    }

    void terminateEndsHandlingAndRun()
    {
        m_application->Terminate();
        QVERIFY(m_application->Terminated());
        bool ran = false;
        m_application->HandleEvent([&] { ran = true; });
        QVERIFY(!ran);
        // Must return at once; entering the event loop here would leave the test waiting.
        QCOMPARE(m_application->Run(), 0);
    }

private:
    // Declared before the form, so that destruction in reverse order also drops the form first.
    std::unique_ptr<forms::TApplication> m_application;
    std::unique_ptr<forms::TForm> m_form;
    forms::TStringGrid* m_grid = nullptr;
    forms::TBitBtn* m_button = nullptr;
    int m_clicks = 0;
};

// Supplies main(), which runs the private slots as tests. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(FormsTest)
#include "forms_test.moc"
