// The main window TForm1 of Unit1: FormCreate (the file list) and BitBtn1Click (the split), driven
// as a user would, on the offscreen platform.

#include "window_test_support.h"

#include "window/Unit1.h"

#include "splitter/platform.h"

#include <QHeaderView>
#include <QTimer>

#include <memory>
#include <optional>
#include <type_traits>

using windowtest::BoxRecorder;
using windowtest::document;
using windowtest::entries;
using windowtest::finalName;
using windowtest::readFile;
using windowtest::writeFile;

namespace {

// The count and the argument array have static storage, so they outlive each TApplication that
// init() builds from them. The name is a writable array because argv holds plain char pointers.
int argc = 1;
char programName[] = "unit1_test";
char* argv[] = { programName, nullptr };

// In the ready state this text is both the window title and the button caption, while the done
// text below is checked on the button only.
const QString readyCaption = QStringLiteral("Разбить текстовый файл на фрагменты");
const QString doneCaption = QStringLiteral("ГОТОВО!");

// Row 0 is the header and files begin at row 1. The result is a path, not displayed text, so a
// test can compare a name in its native form.
std::filesystem::path cell(int row)
{
    return Form1->StringGrid1->Cells(0, row);
}

// Reads what the user sees through the model, which has no header row of its own: grid row 3 is
// model row 2, and grid row 0 comes from the header data.
QString shownText(int row)
{
    const QAbstractItemModel* model = Form1->StringGrid1->model();
    return row == 0 ? model->headerData(0, Qt::Horizontal).toString()
                    : model->index(row - 1, 0).data().toString();
}

// A set, because the order of a directory search is not fixed and most tests care only about which
// names are there. An empty list still has row 1, so it yields one empty string, not an empty set.
std::set<std::string> listedNames()
{
    std::set<std::string> names;
    for (int row = 1; row < Form1->StringGrid1->RowCount(); ++row) {
        names.insert(cell(row).string());
    }
    return names;
}

// One export per title, named after it in lower case, e.g. "a.txt" holding document "A".
void writeExports(std::initializer_list<std::string_view> titles)
{
    for (const std::string_view title : titles) {
        std::string name(title);
        for (char& c : name) {
            // Works for capital letters only: 'B' is 66, and 66 - 65 + 97 gives 98, which is 'b'.
            c = static_cast<char>(c - 'A' + 'a');
        }
        writeFile(name + ".txt", document(title));
    }
}

// The button's state at each enabled change: the four steps run disable, colour, caption, enable.
class EnabledChanges : public QObject {
public:
    struct Change {
        bool enabled;
        QString caption;
        forms::TColor colour;
    };

    // The button must outlive this watcher, since the destructor calls it to remove the filter.
    explicit EnabledChanges(forms::TBitBtn* button)
        : m_button(button)
    {
        button->installEventFilter(this);
    }
    ~EnabledChanges() override { m_button->removeEventFilter(this); }

    std::vector<Change> changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event once the enabled flag has changed, so caption and colour are caught
        // as they stand at that moment. The disable therefore records the old look and the enable
        // the new one.
        if (watched == m_button && event->type() == QEvent::EnabledChange) {
            changes.push_back({ m_button->isEnabled(), m_button->Caption(), m_button->FontColor() });
        }
        // False passes the event on, so watching does not alter how the button behaves.
        return false;
    }

private:
    forms::TBitBtn* m_button;
};

} // namespace

// Qt Test calls the private slots one by one, with init() before and cleanup() after each test, so
// every test has its own directory, application object and form.
class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The directory comes first because creating the form already lists files. emplace() drops
        // a directory still held before it makes the new one.
        m_dir.emplace();
        m_application = std::make_unique<forms::TApplication>(argc, argv);
    }

    void cleanup()
    {
        // Empties the hook so that nothing set during one test is called in the next.
        forms::setModalHook({});
        // The application goes before the directory, so the forms are gone by the time their files
        // are.
        m_application.reset();
        QCOMPARE(Form1, nullptr); // the forms were destroyed with the application object
        m_dir.reset();
    }

    // FormCreate

    void anEmptyDirectoryShowsTheHeaderAndOneEmptyRow()
    {
        start();
        QCOMPARE(shownText(0), QStringLiteral("Имя файла"));
        // The header plus one blank row. The count is the same as with one match, so the blank
        // cell is what tells the two cases apart.
        QCOMPARE(Form1->StringGrid1->RowCount(), 2);
        QVERIFY(cell(1).empty());
        QCOMPARE(shownText(1), QString());
    }

    void oneMatchIsInRowOne()
    {
        writeFile("export.txt", document("A"));
        writeFile("notes.doc", "not listed");
        start();
        QCOMPARE(Form1->StringGrid1->RowCount(), 2);
        QCOMPARE(cell(1), std::filesystem::path("export.txt"));
        QCOMPARE(shownText(1), QStringLiteral("export.txt"));
    }

    void threeMatchesFillRowsOneToThree()
    {
        writeExports({ "A", "B", "C" });
        start();
        QCOMPARE(Form1->StringGrid1->RowCount(), 4);
        QCOMPARE(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
        // One less than RowCount(), because the model leaves out the header.
        QCOMPARE(Form1->StringGrid1->model()->rowCount(), 3);
    }

    void theRowsKeepTheOrderOfTheDirectorySearch()
    {
        writeExports({ "A", "B", "C", "D", "E" });
        start();
        // Repeats the search on the unchanged directory and expects the same order, with found[0]
        // in row 1. Five files make a RowCount() of 6.
        const std::vector<std::filesystem::path> found = splitter::platform::listTextFiles();
        QCOMPARE(Form1->StringGrid1->RowCount(), static_cast<int>(found.size()) + 1);
        for (std::size_t i = 0; i < found.size(); ++i) {
            QCOMPARE(cell(static_cast<int>(i) + 1), found[i]);
        }
    }

    void aDirectoryNamedLikeATextFileIsListed()
    {
        // The name alone decides: an entry that is not a regular file is still listed.
        std::filesystem::create_directory("x.txt");
        start();
        QCOMPARE(listedNames(), std::set<std::string> { "x.txt" });
    }

    void aHiddenEntryIsListed()
    {
        writeFile(".a.txt", "hidden");
        start();
        QCOMPARE(listedNames(), std::set<std::string> { ".a.txt" });
    }

    void anUpperCaseSuffixMatches()
    {
        writeFile("B.TXT", document("B"));
        // The suffix has to end the name, so ".txt" in the middle is no match.
        writeFile("c.txt.bak", "not listed");
        start();
        QCOMPARE(listedNames(), std::set<std::string> { "B.TXT" });
    }

    void aNameIsKeptByteForByteAndShownDecoded()
    {
        // Where paths are wide strings a name cannot hold arbitrary bytes, so the case exists only
        // where the path's character type is char.
        if (!std::is_same_v<std::filesystem::path::value_type, char>) {
            QSKIP("names are UTF-16 on this system");
        }
        const std::filesystem::path name(std::string("\xC4\xE0\xF2\xE0.txt")); // "Дата" in Windows-1251
        writeFile(name, document("A"));
        start();
        QCOMPARE(cell(1).native(), name.native());
        // None of the four bytes forms valid UTF-8 with the byte after it, so each becomes one
        // replacement character, and only the ASCII suffix stays readable.
        QCOMPARE(shownText(1), QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD.txt"));
        // Splitting must open the file by the stored bytes. The displayed text has lost them and
        // would not find it.
        QTest::keyClick(Form1->StringGrid1, Qt::Key_Return);
        // The document is fragment 2 because the empty piece in front of it counts as the first.
        QCOMPARE(readFile(finalName(2, "A")), document("A"));
    }

    // The settings the form is created with

    void theWindowHasItsSettings()
    {
        start();
        // Turns design sizes into the form's scaled pixels, so the checks do not depend on the
        // screen's resolution.
        const auto at = [&](int left, int top, int width, int height) {
            return QRect(forms::scaled(*Form1, left), forms::scaled(*Form1, top),
                forms::scaled(*Form1, width), forms::scaled(*Form1, height));
        };
        QCOMPARE(Form1->windowTitle(), readyCaption);
        // The design size is that of the whole window including its frame, hence frameGeometry()
        // and not geometry().
        QCOMPARE(Form1->frameGeometry().size(), at(0, 0, 337, 268).size());
        QCOMPARE(Form1->StringGrid1->geometry(), at(12, 8, 305, 161));
        QCOMPARE(Form1->BitBtn1->geometry(), at(12, 192, 305, 25));
        QCOMPARE(Form1->StringGrid1->columnWidth(0), forms::scaled(*Form1, 196));
        QCOMPARE(Form1->StringGrid1->horizontalHeader()->height(), forms::scaled(*Form1, 24));
        QCOMPARE(Form1->StringGrid1->ColCount(), 1);
        QCOMPARE(Form1->BitBtn1->Caption(), readyCaption);
        QCOMPARE(Form1->BitBtn1->FontColor(), forms::clBlack);
        QVERIFY(Form1->BitBtn1->isDefault());
        QVERIFY(!Form1->BitBtn1->icon().isNull());
        QCOMPARE(Form1->StringGrid1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(Form1->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        // Finding the controls by object name proves that the names are set and that both belong
        // to the form.
        QCOMPARE(Form1->findChild<forms::TStringGrid*>(QStringLiteral("StringGrid1")), Form1->StringGrid1);
        QCOMPARE(Form1->findChild<forms::TBitBtn*>(QStringLiteral("BitBtn1")), Form1->BitBtn1);

        // Centred on the desktop.
        const QRect desktop = Form1->screen()->geometry();
        // One pixel of slack, since QRect::center() rounds to whole pixels: a span of 10 starting
        // at 0 has its centre at 4.
        QVERIFY(qAbs(Form1->frameGeometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(Form1->frameGeometry().center().y() - desktop.center().y()) <= 1);

        // The font: "MS Sans Serif" where there is one, else the system's sans-serif; 8.25 pt.
        QCOMPARE(Form1->font(), forms::classicFont());
        QCOMPARE(Form1->StringGrid1->font(), forms::classicFont());
        QCOMPARE(Form1->BitBtn1->font(), forms::classicFont());
        QCOMPARE(Form1->font().pointSizeF(), 8.25);

        // Tab order: the grid, then the button; the grid has the focus at start.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->StringGrid1);
        // Tab has to leave the grid and not step through its cells. With two stops, the second Tab
        // comes back round to the grid.
        QTest::keyClick(Form1->StringGrid1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->BitBtn1);
        QTest::keyClick(Form1->BitBtn1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->StringGrid1);
    }

    void theControlsStayPutWhenTheWindowIsResized()
    {
        start();
        const QRect grid = Form1->StringGrid1->geometry();
        const QRect button = Form1->BitBtn1->geometry();
        Form1->resize(Form1->width() + 200, Form1->height() + 100);
        QCOMPARE(Form1->StringGrid1->geometry(), grid);
        QCOMPARE(Form1->BitBtn1->geometry(), button);
    }

    // BitBtn1Click

    void aClickAfterSelectingRowThreeSplitsTheFileOfRowThree()
    {
        writeExports({ "A", "B", "C" });
        start();
        forms::TStringGrid* grid = Form1->StringGrid1;
        // Model row 2 is grid row 3. The click goes to the viewport because that is where an item
        // view takes mouse input, and visualRect() is in viewport coordinates.
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
        QCOMPARE(grid->Row(), 3);
        // Which file stands in row 3 depends on the search order, so the expected title is worked
        // out from the cell: "c.txt" gives 'C'.
        const std::string chosen = cell(3).string();
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);

        const std::string title(1, static_cast<char>(chosen[0] - 'a' + 'A'));
        QCOMPARE(readFile(finalName(2, title)), document(title));
        // Fragments of the other two files would show that the wrong row was used.
        for (const std::string other : { "A", "B", "C" }) {
            if (other != title) {
                QVERIFY(!std::filesystem::exists(finalName(2, other)));
            }
        }
        QCOMPARE(Form1->BitBtn1->Caption(), doneCaption);
    }

    void enterInTheGridRightAfterStartSplitsRowOne()
    {
        writeExports({ "A", "B" });
        start();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->StringGrid1);
        const std::string first = cell(1).string();
        // No row has been clicked, so this also shows that row 1 is selected from the start and
        // that Enter in the grid sets off the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const std::string title(1, static_cast<char>(first[0] - 'a' + 'A'));
        QCOMPARE(readFile(finalName(2, title)), document(title));
        QCOMPARE(entries().size(),
            4u); // both exports, ".txt" (the empty piece before the document) and one fragment
        QCOMPARE(Form1->BitBtn1->Caption(), doneCaption);
    }

    void aFinishedRunShowsDoneInRedAndTheNextClickOnlyMakesItReady()
    {
        writeExports({ "A" });
        start();
        forms::TBitBtn* button = Form1->BitBtn1;
        BoxRecorder recorder;
        {
            // The inner block ends the watch before the later clicks, so each list holds the
            // changes of a single click.
            const EnabledChanges watch(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(watch.changes.size(), 2u);
            QCOMPARE(watch.changes[0].enabled, false);
            QCOMPARE(watch.changes[0].caption, readyCaption);
            QCOMPARE(watch.changes[0].colour, forms::clBlack);
            QCOMPARE(watch.changes[1].enabled, true);
            QCOMPARE(watch.changes[1].caption, doneCaption);
            QCOMPARE(watch.changes[1].colour, forms::clRed);
        }
        QCOMPARE(button->Caption(), doneCaption);
        QCOMPARE(button->FontColor(), forms::clRed);
        // Checks the colour in the palette Qt paints with, besides the one the button reports.
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
        QVERIFY(button->isEnabled());
        // Null means that no override cursor is left on Qt's stack after the run.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The click on the done button starts nothing.
        std::filesystem::remove(".txt");
        // With both outputs removed, a run started by mistake would create them again and show up
        // in entries(). It also frees the final name for the real run at the end.
        std::filesystem::remove(finalName(2, "A"));
        const std::set<std::string> before = entries();
        {
            const EnabledChanges watch(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(watch.changes.size(), 2u);
            QCOMPARE(watch.changes[0].enabled, false);
            // The click begins from the done look, and only the enable that follows sees the ready
            // one.
            QCOMPARE(watch.changes[0].caption, doneCaption);
            QCOMPARE(watch.changes[0].colour, forms::clRed);
            QCOMPARE(watch.changes[1].enabled, true);
            QCOMPARE(watch.changes[1].caption, readyCaption);
            QCOMPARE(watch.changes[1].colour, forms::clBlack);
        }
        QCOMPARE(button->Caption(), readyCaption);
        QCOMPARE(button->FontColor(), forms::clBlack);
        QCOMPARE(entries(), before);
        QVERIFY(recorder.boxes.empty());

        // A further click runs again.
        QTest::keyClick(Form1->StringGrid1, Qt::Key_Return);
        QCOMPARE(readFile(finalName(2, "A")), document("A"));
        QCOMPARE(button->Caption(), doneCaption);
        QVERIFY(recorder.boxes.empty());
    }

    void aVanishedSourceShowsFileNotFoundAndTheButtonStaysReady()
    {
        writeFile("gone.txt", document("A"));
        start();
        // Removed after the list was filled, so row 1 still names a file that can no longer be
        // opened.
        std::filesystem::remove("gone.txt");
        BoxRecorder recorder;
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);

        QCOMPARE(recorder.boxes.size(), 1u);
        const windowtest::ShownBox& box = recorder.boxes.front();
        QCOMPARE(box.text, QStringLiteral("File not found."));
        QCOMPARE(box.caption, forms::Application->Title());
        QCOMPARE(box.caption, QStringLiteral("unit1_test"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
        QCOMPARE(box.cursor, Qt::ArrowCursor);
        // The source is opened before anything is created, so the directory stays as it was.
        QVERIFY(!std::filesystem::exists("output1.txt"));
        // A source that cannot be opened leaves the button ready, so the next click tries again
        // instead of merely resetting it.
        QCOMPARE(Form1->BitBtn1->Caption(), readyCaption);
        QCOMPARE(Form1->BitBtn1->FontColor(), forms::clBlack);
        QVERIFY(Form1->BitBtn1->isEnabled());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(Form1->isVisible());
    }

    void aListedDirectoryShowsFileAccessDenied()
    {
        std::filesystem::create_directory("x.txt");
        start();
        BoxRecorder recorder;
        QTest::keyClick(Form1->StringGrid1, Qt::Key_Return);
        QCOMPARE(recorder.boxes.size(), 1u);
        // The text differs from that for a missing file, so the two causes of a failed open are
        // told apart.
        QCOMPARE(recorder.boxes.front().text, QStringLiteral("File access denied."));
        QVERIFY(!std::filesystem::exists("output1.txt"));
        QCOMPARE(Form1->BitBtn1->Caption(), readyCaption);
    }

    void aFailedRenameShowsTheFinalNameAndTheRunGoesOn()
    {
        writeFile("export.txt", document("A") + document("B"));
        start();
        // Written after start(), so the list was filled with export.txt alone and row 1 is the
        // file to split.
        writeFile(finalName(2, "A"), "an older file"); // the final name of the first document is taken
        BoxRecorder recorder;
        QTest::keyClick(Form1->StringGrid1, Qt::Key_Return);

        QCOMPARE(recorder.boxes.size(), 1u);
        const windowtest::ShownBox& box = recorder.boxes.front();
        // This box is not a message box, unlike the warning for an empty list, and its whole text
        // is the name that could not be given.
        QVERIFY(!box.messageBox);
        QCOMPARE(box.text, QString::fromStdString(finalName(2, "A")));
        QCOMPARE(box.caption, forms::Application->Title());
        QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
        QVERIFY(box.applicationModal); // the main window takes no input meanwhile
        QCOMPARE(box.cursor, Qt::ArrowCursor);

        QCOMPARE(readFile(finalName(2, "A")), "an older file");
        QCOMPARE(readFile("output2.txt"), document("A")); // keeps its working name
        // The failed rename uses up its number: the second document is still fragment 3. The run
        // also ends in the done state, unlike one whose source cannot be opened.
        QCOMPARE(readFile(finalName(3, "B")), document("B"));
        QCOMPARE(Form1->BitBtn1->Caption(), doneCaption);
    }

    void anEmptyListShowsTheWarningAndEndsTheProgramWithCodeZero()
    {
        BoxRecorder recorder;
        m_application->CreateForm(Form1);
        // Enter, once the message loop runs, in the grid that holds the focus.
        QTimer::singleShot(0, Form1, [] { QTest::keyClick(Form1->StringGrid1, Qt::Key_Return); });
        const int exitCode = m_application->Run();

        QCOMPARE(exitCode, 0);
        // Run() itself has destroyed the forms here, before cleanup() resets the application,
        // which is why Terminated() can still be asked.
        QCOMPARE(Form1, nullptr); // the forms are destroyed
        QVERIFY(m_application->Terminated());
        QCOMPARE(recorder.boxes.size(), 1u);
        const windowtest::ShownBox& box = recorder.boxes.front();
        QVERIFY(box.messageBox);
        QCOMPARE(box.caption, QStringLiteral("Внимание!"));
        QCOMPARE(box.text,
            QStringLiteral("В каталоге, где установлена данная программа, нет ни одного текстового файла для "
                           "преобразования!"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QStringList { QStringLiteral("OK") });
        QVERIFY(box.applicationModal);
        QVERIFY(entries().empty());
    }

    void closingTheWindowEndsRunWithCodeZero()
    {
        m_application->CreateForm(Form1);
        // Queued before Run() for the same reason: the window has to close while the loop is
        // running.
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        QCOMPARE(m_application->Run(), 0);
        QCOMPARE(Form1, nullptr);
    }

private:
    // Program entry up to the message loop: create the form (FormCreate runs) and show it.
    void start()
    {
        // CreateForm() fills in the global Form1 and runs FormCreate, so files meant for the list
        // must be written before start() is called.
        m_application->CreateForm(Form1);
        QVERIFY(Form1 != nullptr);
        Form1->show();
        // Waits until the window is on screen, so that clicks and geometry are valid. Focus needs
        // an active window too, which the tests that check it wait for themselves.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    // Declared before the application so that, as members are destroyed in reverse, the directory
    // goes last, in the same order as in cleanup().
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

// Supplies main(). The .moc file is included because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
