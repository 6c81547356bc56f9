// The main window TForm1 of Unit1 on the Qt backend: the shared behaviour cases, and what only
// Qt shows (palettes, fonts, names as bytes), on the offscreen platform.

#include "driver.h"
#include "window_test_support.h"

#include <QtTest>

#define CHECK(condition) QVERIFY(condition)
#define CHECK_EQ(actual, expected) QCOMPARE(actual, expected)

#include "unit1_cases.h"

#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include <memory>
#include <optional>
#include <type_traits>

using namespace windowtest;
using unit1cases::cell;
using unit1cases::start;
using unit1cases::writeExports;

class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        m_application = std::make_unique<forms::TApplication>();
    }

    void cleanup()
    {
        forms::setModalHook({});
        m_application.reset();
        QCOMPARE(Form1, nullptr); // the forms were destroyed with the application object
        m_dir.reset();
    }

#define UNIT1_SLOT(name)                                                                                       \
    void name() { unit1cases::name(); }
    UNIT1_CASES(UNIT1_SLOT)
#undef UNIT1_SLOT

    void theApplicationTitleIsTheProgramsName() { QCOMPARE(m_application->Title(), std::string("unit1_test")); }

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
        pressKey(*Form1->StringGrid1, forms::Key::Return);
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

    void theControlsStayPutWhenTheWindowIsResized()
    {
        start();
        QWidget* form = forms::qt::widgetOf(*Form1);
        const Rect grid = bounds(*Form1->StringGrid1);
        const Rect button = bounds(*Form1->BitBtn1);
        form->resize(form->width() + 200, form->height() + 100);
        QCOMPARE(bounds(*Form1->StringGrid1), grid);
        QCOMPARE(bounds(*Form1->BitBtn1), button);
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

private:
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
