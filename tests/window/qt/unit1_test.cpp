// The main window TForm1 of Unit1 on the Qt backend: the shared behaviour cases, and what only
// Qt shows (palettes, fonts, names as bytes), on the offscreen platform.

#include "driver.h"
#include "window_test_support.h"

#include <QtTest>

#define CHECK(condition) QVERIFY(condition)
#define CHECK_EQ(actual, expected) QCOMPARE(actual, expected)

#include "case_scope.h"
#include "unit1_cases.h"
#include "tools_cases.h"

#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace windowtest;
using unit1cases::cell;
using unit1cases::readyCaption;
using unit1cases::start;
using unit1cases::writeExports;

namespace {

// The window's captions while a run works, and the paint requests it answers meanwhile. At the
// first progress caption it asks for a repaint of the button and for the window to close, as
// the window manager would on a click on the frame's close box.
class RunWatch : public QObject {
public:
    RunWatch()
        : m_form(forms::qt::widgetOf(*Form1))
        , m_button(forms::qt::widgetOf(*Form1->BitBtn1))
    {
        m_form->installEventFilter(this);
        m_button->installEventFilter(this);
    }
    ~RunWatch() override
    {
        m_form->removeEventFilter(this);
        m_button->removeEventFilter(this);
    }

    std::vector<std::string> progressCaptions;
    int paintsDuringTheRun = 0;
    bool closeRefused = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the run the caption tells what it did, which is no progress.
        const bool running = Form1->Caption() != readyCaption && Form1->BitBtn1->Caption() != unit1cases::doneCaption;
        if (watched == m_form && event->type() == QEvent::WindowTitleChange && running) {
            progressCaptions.push_back(Form1->Caption());
            if (progressCaptions.size() == 1) {
                m_button->update();
                closeRefused = !m_form->close();
            }
        }
        if (watched == m_button && event->type() == QEvent::Paint && running) {
            ++paintsDuringTheRun;
        }
        return false;
    }

private:
    QWidget* m_form;
    QWidget* m_button;
};

} // namespace

class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_scope.emplace();
    }

    void cleanup()
    {
        m_scope->closeApplication();
        QCOMPARE(Form1, nullptr); // the forms were destroyed with the application object
        m_scope.reset();
    }

#define UNIT1_SLOT(name)                                                                                       \
    void name() { unit1cases::name(); }
    UNIT1_CASES(UNIT1_SLOT)
#undef UNIT1_SLOT
#define TOOLS_SLOT(name)                                                                                       \
    void name() { toolscases::name(); }
    TOOLS_CASES(TOOLS_SLOT)
#undef TOOLS_SLOT

    void theApplicationTitleIsTheProgramsName() { QCOMPARE(m_scope->application().Title(), std::string("unit1_test")); }

    void aNameIsKeptByteForByteAndShownDecoded()
    {
        if (!std::is_same_v<std::filesystem::path::value_type, char>) {
            QSKIP("names are UTF-16 on this system");
        }
        const std::filesystem::path name(std::string("\xC4\xE0\xF2\xE0.txt")); // "Дата" in Windows-1251
        writeFile(name, document("A"));
        start();
        QCOMPARE(cell(1).native(), name.native());
        QCOMPARE(shownText(*Form1->StringGrid1, 1), std::string("\uFFFD\uFFFD\uFFFD\uFFFD.txt"));
        pressKey(*Form1->StringGrid1, windowtest::Key::Return);
        QCOMPARE(readFile(finalName(2, "A")), document("A"));
    }

    void theWidgetsHaveTheFormsColoursAndFont()
    {
        start();
        QWidget* form = forms::qt::widgetOf(*Form1);
        QWidget* grid = forms::qt::widgetOf(*Form1->StringGrid1);
        QWidget* button = forms::qt::widgetOf(*Form1->BitBtn1);
        QCOMPARE(grid->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 0));
        // "MS Sans Serif" where there is one, else the system's sans-serif; 8.25 pt.
        QCOMPARE(form->font(), forms::qt::toQFont(forms::classicFont()));
        QCOMPARE(grid->font(), forms::qt::toQFont(forms::classicFont()));
        QCOMPARE(button->font(), forms::qt::toQFont(forms::classicFont()));
        QCOMPARE(form->font().pointSizeF(), 8.25);
        QVERIFY(static_cast<QPushButton*>(button)->isDefault());
    }

    // The title bar and the task bar show the program's own icon, at the sizes they ask for,
    // whether or not an icon theme holds it.
    void theWindowShowsTheProgramsIcon()
    {
        start();
        const QIcon icon = forms::qt::widgetOf(*Form1)->windowIcon();
        for (const int size : { 16, 32, 48, 256 }) {
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(image.pixelColor(size / 2, size / 2).alpha() > 0, std::to_string(size).c_str());
        }
    }

    void theRedCaptionIsTheButtonsTextColour()
    {
        writeExports({ "A" });
        start();
        clickButton(*Form1->BitBtn1);
        QCOMPARE(forms::qt::widgetOf(*Form1->BitBtn1)->palette().color(QPalette::Active, QPalette::ButtonText),
            QColor(255, 0, 0));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A source that arrives slowly: a FIFO fed a piece every 400 ms. Progress shows from the
    // half second on, so the last four pieces each give a caption; two are asked for, which holds
    // even when a busy machine stalls the window's thread for most of a second. The request to
    // close the window meanwhile is refused and asks whether to stop; "Нет" lets the run go on.
    void aLongRunShowsItsProgressAndRepaintsButIsNotClosed()
    {
#ifdef _WIN32
        QSKIP("needs a FIFO");
#else
        const std::string fifo = scratchPath("export.txt").string();
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        start();
        std::vector<std::string> pieces;
        for (int piece = 0; piece < 6; ++piece) {
            std::string text;
            for (int n = 0; n < 20; ++n) {
                text += document("T" + std::to_string(piece * 20 + n)) + std::string(1000, 'x') + "\r\n";
            }
            pieces.push_back(text);
        }
        // The write end is opened before the run opens the FIFO, or the run could meet a FIFO
        // without a writer and take it for an empty file; opening it needs a read end meanwhile.
        const int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        QVERIFY(keeper >= 0);
        QVERIFY(out >= 0);
        std::thread exporter([&] {
            for (const std::string& piece : pieces) {
                if (::write(out, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            ::close(out);
        });
        BoxRecorder recorder;
        {
            const RunWatch watch;
            pressKey(*Form1->StringGrid1, windowtest::Key::Return);
            exporter.join();
            ::close(keeper);

            QVERIFY2(
                watch.progressCaptions.size() >= 2, std::to_string(watch.progressCaptions.size()).c_str());
            std::set<std::string> distinct;
            for (const std::string& caption : watch.progressCaptions) {
                QVERIFY2(caption.starts_with("Прочитано ") && caption.find("\u00A0КБ · ") != std::string::npos
                        && caption.find("\u00A0документ") != std::string::npos
                        && caption.ends_with(" — " + readyCaption),
                    caption.c_str());
                distinct.insert(caption);
            }
            QCOMPARE(distinct.size(), watch.progressCaptions.size()); // set only when it changes
            QVERIFY(watch.paintsDuringTheRun > 0);
            QVERIFY(watch.closeRefused);
        }
        QCOMPARE(recorder.boxes.size(), std::size_t { 1 });
        QCOMPARE(recorder.boxes.front().text, std::string("Прервать разбиение?"));
        QVERIFY(windowtest::isShown(*Form1));
        QCOMPARE(Form1->Caption(), "Готово: 120\u00A0документов — " + readyCaption);
        QCOMPARE(Form1->BitBtn1->Caption(), unit1cases::doneCaption);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(readFile(finalName(121, "T119")), document("T119") + std::string(1000, 'x') + "\r\n");
        QCOMPARE(entries().size(), std::size_t { 121 }); // the source and a fragment per document
#endif
    }

private:
    std::optional<windowtest::CaseScope> m_scope;
};

QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
