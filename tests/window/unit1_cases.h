#pragma once

// The behaviour cases of the main window TForm1, written once for every backend and driven as a
// user would through driver.h. The harness defines CHECK(condition) and CHECK_EQ(actual,
// expected), which end the case at the first failure, and runs each case in a fresh current
// directory with a fresh application object.

#include "driver.h"
#include "window_test_support.h"

#include "window/FileList.h"
#include "window/Start.h"
#include "window/Unit1.h"

#include "splitter/text.h"
#include "splitter/error.h"
#include "splitter/export_encoding.h"
#include "splitter/platform.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace unit1cases {

using namespace windowtest;

inline const std::string readyCaption = "Разбить текстовый файл на фрагменты";
inline const std::string doneCaption = "ГОТОВО!";
// The folder that was listed, wherever the program lives.
inline std::string warningText()
{
    return "В папке «" + utf8Of(scratchWhole()) + "» нет ни одного текстового файла для "
                                                                   "разбиения!";
}

// A source as the window's boxes name it: by the path it is read at, the folder the window
// was started on joined to the name.
inline std::string sourceName(const std::filesystem::path& name)
{
    return splitter::nameForMessage(scratchPath(name));
}

inline std::filesystem::path cell(int row)
{
    return Form1->StringGrid1->Cells(0, row);
}

inline std::set<std::string> listedNames()
{
    std::set<std::string> names;
    for (int row = 1; row < Form1->StringGrid1->RowCount(); ++row) {
        names.insert(utf8Of(cell(row)));
    }
    return names;
}

// One export per title, named after it in lower case, e.g. "a.txt" holding document "A".
inline void writeExports(std::initializer_list<std::string_view> titles)
{
    for (const std::string_view title : titles) {
        std::string name(title);
        for (char& c : name) {
            c = static_cast<char>(c - 'A' + 'a');
        }
        writeFile(name + ".txt", document(title));
    }
}

// The title of the export a listed name holds: "a.txt" holds "A".
inline std::string titleOf(const std::filesystem::path& name)
{
    return std::string(1, static_cast<char>(utf8Of(name)[0] - 'a' + 'A'));
}

// Program entry up to the message loop: create the form (FormCreate runs) and show it.
inline void start()
{
    startInScratch();
    forms::Application->CreateForm(Form1);
    showForm(*Form1);
}

// FormCreate

inline void anEmptyDirectoryShowsTheHeaderAndOneEmptyRow()
{
    start();
    CHECK_EQ(shownText(*Form1->StringGrid1, 0), std::string("Имя файла"));
    CHECK_EQ(Form1->StringGrid1->RowCount(), 2);
    CHECK_EQ(shownRows(*Form1->StringGrid1), 1);
    CHECK(cell(1).empty());
    CHECK_EQ(shownText(*Form1->StringGrid1, 1), std::string());
}

inline void oneMatchIsInRowOne()
{
    writeFile("export.txt", document("A"));
    writeFile("notes.doc", "not listed");
    start();
    CHECK_EQ(Form1->StringGrid1->RowCount(), 2);
    CHECK_EQ(cell(1), std::filesystem::path("export.txt"));
    CHECK_EQ(shownText(*Form1->StringGrid1, 1), std::string("export.txt"));
}

inline void threeMatchesFillRowsOneToThree()
{
    writeExports({ "A", "B", "C" });
    start();
    CHECK_EQ(Form1->StringGrid1->RowCount(), 4);
    CHECK_EQ(shownRows(*Form1->StringGrid1), 3);
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
}

inline void theRowsKeepTheOrderOfTheDirectorySearch()
{
    writeExports({ "E", "B", "D", "A", "C" });
    start();
    const std::vector<std::filesystem::path> found = window::listTextFiles(splitter::platform::Directory(scratchPath()));
    CHECK_EQ(Form1->StringGrid1->RowCount(), static_cast<int>(found.size()) + 1);
    for (std::size_t i = 0; i < found.size(); ++i) {
        CHECK_EQ(cell(static_cast<int>(i) + 1), found[i]);
        CHECK_EQ(shownText(*Form1->StringGrid1, static_cast<int>(i) + 1), utf8Of(found[i]));
    }
}

// The list in the order Explorer shows, whatever order the directory search returns.
inline void theListIsInExplorersOrder()
{
    const std::vector<std::string> sorted = { "9.txt", "10.txt", "a.txt", "B.txt", "Арбитраж.txt", "бублик.txt",
        "Ель.txt", "Ёлка.txt", "файл2.txt", "файл10.txt", "яма.TXT" };
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        writeFile(utf8Path(*it), document("A"));
    }
    start();
    CHECK_EQ(Form1->StringGrid1->RowCount(), static_cast<int>(sorted.size()) + 1);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        CHECK_EQ(shownText(*Form1->StringGrid1, static_cast<int>(i) + 1), sorted[i]);
    }
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
}

// Entries that "*.txt" matches whatever they are, and no others.
inline void theListHoldsWhatThePatternMatches()
{
    std::filesystem::create_directory(scratchPath("x.txt"));
    writeFile(".a.txt", "hidden");
    writeFile("B.TXT", document("B"));
    writeFile("c.txt.bak", "not listed");
    writeFile("d.doc", "not listed");
    writeFile(utf8Path("Законы.txt"), document("Z"));
    start();
    CHECK_EQ(listedNames(), (std::set<std::string> { ".a.txt", "B.TXT", "x.txt", "Законы.txt" }));
    std::set<std::string> shown;
    for (int row = 1; row < Form1->StringGrid1->RowCount(); ++row) {
        shown.insert(shownText(*Form1->StringGrid1, row));
    }
    CHECK_EQ(shown, listedNames());
}

// The settings the form is created with

inline void theWindowHasItsSettings()
{
    start();
    const auto at = [](int left, int top, int width, int height) {
        return Rect { Form1->Scaled(left), Form1->Scaled(top), Form1->Scaled(width), Form1->Scaled(height) };
    };
    CHECK_EQ(Form1->Caption(), readyCaption);
    const Rect outer = outerBounds(*Form1);
    CHECK_EQ(outer.width, Form1->Scaled(337));
    CHECK_EQ(outer.height, Form1->Scaled(268));
    CHECK_EQ(bounds(*Form1->StringGrid1), at(12, 8, 305, 161));
    CHECK_EQ(bounds(*Form1->BitBtn1), at(12, 192, 305, 25));
    // The name column fills the list.
    CHECK(columnWidth(*Form1->StringGrid1, 0) >= Form1->Scaled(196));
    CHECK_EQ(columnWidth(*Form1->StringGrid1, 0), innerWidth(*Form1->StringGrid1));
    CHECK_EQ(rowHeight(*Form1->StringGrid1, 0), Form1->Scaled(24));
    CHECK_EQ(Form1->StringGrid1->ColCount(), 1);
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK_EQ(Form1->BitBtn1->FontColor(), forms::clBlack);
    CHECK(Form1->BitBtn1->Default());
    CHECK(hasGlyph(*Form1->BitBtn1));

    // Centred on the desktop.
    const Rect screen = desktop();
    CHECK(std::abs(outer.centreX() - screen.centreX()) <= 1);
    CHECK(std::abs(outer.centreY() - screen.centreY()) <= 1);

    // Tab order: the grid, then the button; the grid has the focus at start; Esc does nothing.
    CHECK(hasFocus(*Form1->StringGrid1));
    pressKey(*Form1->StringGrid1, windowtest::Key::Tab);
    CHECK(hasFocus(*Form1->BitBtn1));
    pressKey(*Form1->BitBtn1, windowtest::Key::Escape);
    CHECK(isShown(*Form1));
    pressKey(*Form1->BitBtn1, windowtest::Key::Tab);
    CHECK(hasFocus(*Form1->StringGrid1));
    pressKey(*Form1->StringGrid1, windowtest::Key::Escape);
    CHECK(isShown(*Form1));
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
}

// BitBtn1Click

inline void aClickAfterSelectingRowThreeSplitsTheFileOfRowThree()
{
    writeExports({ "A", "B", "C" });
    start();
    clickGridRow(*Form1->StringGrid1, 3);
    CHECK_EQ(Form1->StringGrid1->Row(), 3);
    const std::string title = titleOf(cell(3));
    clickButton(*Form1->BitBtn1);

    CHECK_EQ(readFile(finalName(2, title)), document(title));
    for (const std::string other : { "A", "B", "C" }) {
        if (other != title) {
            CHECK(!std::filesystem::exists(scratchPath(finalName(2, other))));
        }
    }
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

// Shift and Ctrl never select a range: whatever the keys, one row is selected, the one the list
// highlights, and Return splits its file. In aa, ab, beta and ca, Shift+B goes to beta.
inline void shiftOrCtrlWithKeysLeaveOneSelectedRowWhichReturnSplits()
{
    writeFile("aa.txt", document("A"));
    writeFile("ab.txt", document("B"));
    writeFile("beta.txt", document("C"));
    writeFile("ca.txt", document("D"));
    start();
    forms::TStringGrid& grid = *Form1->StringGrid1;
    const struct {
        windowtest::Key key;
        unsigned modifiers;
        int row;
    } steps[] = {
        { windowtest::Key::Down, windowtest::Shift, 2 },
        { windowtest::Key::End, windowtest::Shift, 4 },
        { windowtest::Key::Up, windowtest::Control, 3 },
        { windowtest::Key::Home, windowtest::Shift, 1 },
        { windowtest::Key::PageDown, windowtest::Shift, 4 },
        { windowtest::Key::Space, windowtest::Shift, 4 },
        { windowtest::Key::PageUp, windowtest::Control | windowtest::Shift, 1 },
    };
    for (const auto& step : steps) {
        pressKey(grid, step.key, step.modifiers);
        CHECK_EQ(grid.Row(), step.row);
        CHECK_EQ(selectedRows(grid), 1);
    }
    for (const auto& [row, modifiers] : { std::pair { 4, windowtest::Shift }, std::pair { 2, windowtest::Control } }) {
        clickGridRow(grid, row, modifiers);
        CHECK_EQ(grid.Row(), row);
        CHECK_EQ(selectedRows(grid), 1);
    }
    typeText(grid, "B", windowtest::Shift);
    CHECK_EQ(grid.Row(), 3);
    CHECK_EQ(cell(3), std::filesystem::path("beta.txt"));
    CHECK_EQ(selectedRows(grid), 1);
    pressKey(grid, windowtest::Key::Return);
    CHECK_EQ(readFile(finalName(2, "C")), document("C"));
    for (const std::string other : { "A", "B", "D" }) {
        CHECK(!std::filesystem::exists(scratchPath(finalName(2, other))));
    }
}

inline void enterInTheGridRightAfterStartSplitsRowOne()
{
    writeExports({ "A", "B" });
    start();
    CHECK(hasFocus(*Form1->StringGrid1));
    const std::string title = titleOf(cell(1));
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(readFile(finalName(2, title)), document(title));
    // Both exports and one fragment: the export begins with its document, so nothing before
    // it makes a file.
    CHECK_EQ(entries().size(), std::size_t { 3 });
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

// Enter and Space on the button click it; Enter with Shift, Ctrl or Alt does not.
inline void theKeysThatClickTheButton()
{
    writeExports({ "A" });
    start();
    BoxRecorder recorder;
    for (const unsigned modifier : { windowtest::Shift, windowtest::Control, windowtest::Alt }) {
        pressKey(*Form1->StringGrid1, windowtest::Key::Return, modifier);
        pressKey(*Form1->BitBtn1, windowtest::Key::Return, modifier);
    }
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK(!std::filesystem::exists(scratchPath("output1.txt")));
    pressKey(*Form1->StringGrid1, windowtest::Key::Tab);
    pressKey(*Form1->BitBtn1, windowtest::Key::Space);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    pressKey(*Form1->BitBtn1, windowtest::Key::Return);
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    std::filesystem::remove(scratchPath(".txt"));
    std::filesystem::remove(scratchPath(finalName(2, "A")));
    pressKey(*Form1->StringGrid1, windowtest::Key::Enter);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK_EQ(readFile(finalName(2, "A")), document("A"));
    CHECK(recorder.boxes.empty());
}

inline void aFinishedRunShowsDoneInRedAndTheNextClickOnlyMakesItReady()
{
    writeExports({ "A" });
    start();
    forms::TBitBtn& button = *Form1->BitBtn1;
    BoxRecorder recorder;
    CHECK_EQ(pixelsOf(button, 0xFF0000), 0);
    {
        const EnabledChanges watch(button);
        clickButton(button);
        CHECK_EQ(watch.changes.size(), std::size_t { 2 });
        CHECK_EQ(watch.changes[0].enabled, false);
        CHECK_EQ(watch.changes[0].caption, readyCaption);
        CHECK_EQ(watch.changes[0].colour, forms::clBlack);
        CHECK_EQ(watch.changes[1].enabled, true);
        CHECK_EQ(watch.changes[1].caption, doneCaption);
        CHECK_EQ(watch.changes[1].colour, forms::clRed);
    }
    CHECK_EQ(button.Caption(), doneCaption);
    CHECK_EQ(button.FontColor(), forms::clRed);
    CHECK(button.Enabled());
    CHECK(pixelsOf(button, 0xFF0000) > 20); // the caption is drawn in red

    // The click on the done button starts nothing.
    std::filesystem::remove(scratchPath(".txt"));
    std::filesystem::remove(scratchPath(finalName(2, "A")));
    const std::set<std::string> before = entries();
    {
        const EnabledChanges watch(button);
        clickButton(button);
        CHECK_EQ(watch.changes.size(), std::size_t { 2 });
        CHECK_EQ(watch.changes[0].enabled, false);
        CHECK_EQ(watch.changes[0].caption, doneCaption);
        CHECK_EQ(watch.changes[0].colour, forms::clRed);
        CHECK_EQ(watch.changes[1].enabled, true);
        CHECK_EQ(watch.changes[1].caption, readyCaption);
        CHECK_EQ(watch.changes[1].colour, forms::clBlack);
    }
    CHECK_EQ(button.Caption(), readyCaption);
    CHECK_EQ(button.FontColor(), forms::clBlack);
    CHECK_EQ(pixelsOf(button, 0xFF0000), 0);
    CHECK_EQ(entries(), before);
    CHECK(recorder.boxes.empty());

    // A further click runs again.
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(readFile(finalName(2, "A")), document("A"));
    CHECK_EQ(button.Caption(), doneCaption);
    CHECK(recorder.boxes.empty());
}

inline void aVanishedSourceShowsFileNotFoundAndTheButtonStaysReady()
{
    writeFile("gone.txt", document("A"));
    start();
    std::filesystem::remove(scratchPath("gone.txt"));
    BoxRecorder recorder;
    clickButton(*Form1->BitBtn1);

    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    const ShownBox& box = recorder.boxes.front();
    CHECK_EQ(box.text,
        "Файл «" + sourceName("gone.txt")
            + "» не найден: его переместили или удалили после того, как список был составлен. Обновите список (F5).");
    CHECK_EQ(box.caption, forms::Application->Title());
    CHECK(box.icon == forms::BoxIcon::stop);
    CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
    CHECK(box.applicationModal);
    CHECK(box.normalCursor);
    CHECK(box.closedByKey);
    // The source is opened before anything is created, so the directory stays as it was.
    CHECK(!std::filesystem::exists(scratchPath("output1.txt")));
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK_EQ(Form1->BitBtn1->FontColor(), forms::clBlack);
    CHECK(Form1->BitBtn1->Enabled());
    CHECK(isShown(*Form1));
}

inline void aListedDirectoryShowsFileAccessDenied()
{
    std::filesystem::create_directory(scratchPath("x.txt"));
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    #ifdef _WIN32
    // Windows only refuses access to a directory opened as a file.
    CHECK_EQ(recorder.boxes.front().text,
        "Нет доступа к файлу «" + sourceName("x.txt")
            + "»: у вас нет права его читать, или это папка, а не файл. Выберите в списке другой файл или попросите "
              "право чтения у владельца файла.");
#else
    CHECK_EQ(recorder.boxes.front().text, "«" + sourceName("x.txt") + "» — это папка, а не файл. Выберите в списке файл.");
#endif
    CHECK(!std::filesystem::exists(scratchPath("output1.txt")));
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
}

// The notice of a document whose name is taken: that it is, and where the document is now.
inline std::string takenNotice(std::int32_t number, const std::string& title)
{
    return "Файл «" + utf8Of(finalName(number, title)) + "» уже есть в папке. Документ сохранён под именем «output"
        + std::to_string(number) + ".txt».";
}

inline void aFailedRenameShowsTheFinalNameAndTheRunGoesOn()
{
    writeFile("export.txt", document("A") + document("B"));
    start();
    writeFile(finalName(2, "A"), "an older file"); // the final name of the first document is taken
    BoxRecorder recorder(windowtest::Key::Escape);
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);

    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    const ShownBox& box = recorder.boxes.front();
    CHECK(box.icon == std::nullopt);
    CHECK_EQ(box.text, takenNotice(2, "A"));
    CHECK_EQ(box.caption, forms::Application->Title());
    CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
    CHECK(box.applicationModal); // the main window takes no input meanwhile
    CHECK(box.normalCursor);
    CHECK(box.closedByKey);

    CHECK_EQ(readFile(finalName(2, "A")), std::string("an older file"));
    CHECK_EQ(readFile("output2.txt"), document("A")); // keeps its working name
    CHECK_EQ(readFile(finalName(3, "B")), document("B"));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

#ifndef _WIN32
// A title that no name on this system may hold (a control character) keeps the working name, and
// the notice says why and where the document is.
inline void aRefusedNameIsToldWithWhereTheDocumentIs()
{
    writeFile("export.txt", document("A\tB"));
    start();
    BoxRecorder recorder(windowtest::Key::Escape);
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes.front().text,
        "Имя «" + utf8Of(finalName(2, "A\tB")) + "» недопустимо для файла в этой системе. Документ сохранён под "
                                                 "именем «output2.txt».");
    CHECK_EQ(readFile("output2.txt"), document("A\tB"));
}
#endif

// A rerun over the same export: every final name is taken now, so every rename fails. The export
// holds three documents and nothing before them, so three fragments keep their working names,
// unless a directory under output4.txt stops the run before the third.
inline const std::string silence = "Не показывать остальные";

inline const std::string nextRunReplacesThem
    = "Следующее разбиение в этой папке создаст файлы с рабочими именами заново; нужные "
      "переименуйте до него.";

inline void rerunOfThreeDocuments(const std::string& press, bool blockFragmentFour, std::vector<ShownBox>& boxes)
{
    writeFile("export.txt", document("A") + document("B") + document("C"));
    start();
    {
        BoxRecorder first;
        pressKey(*Form1->StringGrid1, windowtest::Key::Return);
        CHECK(first.boxes.empty());
        pressKey(*Form1->StringGrid1, windowtest::Key::Return); // done -> ready
    }
    if (blockFragmentFour) {
        std::filesystem::create_directory(scratchPath("output4.txt"));
        writeFile("output4.txt/inside", "keeps the directory from being removed");
    }
    BoxRecorder recorder;
    recorder.press = press;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    boxes = recorder.boxes;
    for (const ShownBox& box : boxes) {
        CHECK_EQ(box.caption, forms::Application->Title());
        CHECK(box.applicationModal);
        CHECK(box.closedByKey);
    }
    CHECK_EQ(readFile(finalName(2, "A")), document("A")); // the first run's files stay as they were
    CHECK_EQ(readFile("output2.txt"), document("A"));
    CHECK_EQ(readFile("output3.txt"), document("B"));
}

inline std::vector<std::string> textsOf(const std::vector<ShownBox>& boxes)
{
    std::vector<std::string> texts;
    for (const ShownBox& box : boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

inline void aRerunAnsweredWithOkShowsEveryNoticeAndSilenceFromTheSecondOn()
{
    std::vector<ShownBox> boxes;
    rerunOfThreeDocuments("", false, boxes);
    CHECK_EQ(textsOf(boxes),
        (std::vector<std::string> { takenNotice(2, "A"), takenNotice(3, "B"), takenNotice(4, "C") }));
    // Every notice the same dialog; the check box from the second on.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        CHECK_EQ(boxes[i].buttons, std::vector<std::string> { "OK" });
        CHECK_EQ(boxes[i].focusedButton, std::string("OK"));
        CHECK_EQ(boxes[i].checkBox, i == 0 ? std::string() : silence);
        CHECK(boxes[i].icon == std::nullopt);
    }
    // While a notice is up the caption says where the run stands, not how far it has read
    // ahead: the first comes at the end of the second date line, of the second document, or,
    // when that came within a progress interval of the first, still at the first.
    const std::uint64_t size = 3 * document("A").size();
    const std::set<std::string> firstCaptions {
        ProgressCaption(splitter::ReadProgress { dateMarker.size() + 2, size, 1 }, readyCaption),
        ProgressCaption(splitter::ReadProgress { document("A").size() + dateMarker.size() + 2, size, 2 }, readyCaption)
    };
    CHECK(firstCaptions.contains(boxes[0].formCaption));
    for (const ShownBox& box : boxes) {
        CHECK(box.formCaption.ends_with("документ — " + readyCaption)
            || box.formCaption.ends_with("документа — " + readyCaption));
    }
    CHECK_EQ(boxes.back().formCaption,
        ProgressCaption(splitter::ReadProgress { size, size, 3 }, readyCaption));
    CHECK_EQ(readFile("output4.txt"), document("C"));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

inline void aRerunSilencedAtTheSecondNoticeEndsWithOneSummary()
{
    std::vector<ShownBox> boxes;
    rerunOfThreeDocuments(silence, false, boxes);
    CHECK_EQ(textsOf(boxes),
        (std::vector<std::string> { takenNotice(2, "A"), takenNotice(3, "B"),
            "Файлов, оставшихся под рабочими именами: 3\nПервый: output2.txt\nПоследний: output4.txt\n"
                + nextRunReplacesThem }));
    CHECK_EQ(boxes[1].buttons, std::vector<std::string> { "OK" });
    CHECK_EQ(boxes[1].checkBox, silence);
    CHECK_EQ(boxes[2].buttons, std::vector<std::string> { "OK" });
    CHECK(boxes[2].icon == std::nullopt);
    CHECK_EQ(readFile("output4.txt"), document("C"));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK_EQ(Form1->BitBtn1->FontColor(), forms::clRed);
}

// What was silenced is told before the error, which stops the run.
inline void aSilencedRunThatStopsShowsTheSummaryBeforeTheError()
{
    const std::string directoryAsFragment = "На месте файла «output4.txt» в папке стоит папка с тем же именем, и "
                                            "программа не может записать туда документ. Переименуйте или уберите "
                                            "эту папку; затем нажмите кнопку снова.";
    std::vector<ShownBox> boxes;
    rerunOfThreeDocuments(silence, true, boxes);
    CHECK_EQ(textsOf(boxes),
        (std::vector<std::string> { takenNotice(2, "A"), takenNotice(3, "B"),
            "Файлов, оставшихся под рабочими именами: 2\nПервый: output2.txt\nПоследний: output3.txt\n"
                + nextRunReplacesThem,
            directoryAsFragment }));
    CHECK(boxes[3].icon == forms::BoxIcon::stop);
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
}

// A share of a file floored, so that 100 % means all of it; a pipe in kilobytes, then in
// megabytes with a decimal comma; then the documents, with the Russian plural and grouped digits.
inline void theProgressCaptionTellsHowFarTheRunHasGot()
{
    struct Shown {
        std::uint64_t consumed;
        std::optional<std::uint64_t> size;
        std::int32_t documents;
        std::string text;
    };
    const std::uint64_t mebibyte = 1 << 20;
    const std::string nbsp = "\u00A0";
    for (const Shown& expected : std::vector<Shown> {
             { 0, 1000, 0, "0" + nbsp + "% · 0" + nbsp + "документов" },
             { 379, 1000, 1, "37" + nbsp + "% · 1" + nbsp + "документ" },
             { 999, 1000, 2, "99" + nbsp + "% · 2" + nbsp + "документа" },
             { (std::uint64_t { 1 } << 40) - 1, std::uint64_t { 1 } << 40, 4,
                 "99" + nbsp + "% · 4" + nbsp + "документа" },
             { 1000, 1000, 5, "100" + nbsp + "% · 5" + nbsp + "документов" },
             // a file that grew while it was read
             { 1500, 1000, 11, "100" + nbsp + "% · 11" + nbsp + "документов" },
             { 0, 0, 12, "100" + nbsp + "% · 12" + nbsp + "документов" },
             { 1023, std::nullopt, 14, "Прочитано 0" + nbsp + "КБ · 14" + nbsp + "документов" },
             { 20 * 1024 + 5, std::nullopt, 21, "Прочитано 20" + nbsp + "КБ · 21" + nbsp + "документ" },
             { mebibyte, std::nullopt, 111, "Прочитано 1,0" + nbsp + "МБ · 111" + nbsp + "документов" },
             { 12 * mebibyte + mebibyte * 3 / 10, std::nullopt, 12345,
                 "Прочитано 12,3" + nbsp + "МБ · 12" + nbsp + "345" + nbsp + "документов" },
             { 1024 * mebibyte - 1, std::nullopt, 100002,
                 "Прочитано 1024,0" + nbsp + "МБ · 100" + nbsp + "002" + nbsp + "документа" },
         }) {
        CHECK_EQ(ProgressCaption(splitter::ReadProgress { expected.consumed, expected.size, expected.documents },
                     readyCaption),
            expected.text + " — " + readyCaption);
    }
}

// After a run the caption says how many documents it found, in the Russian plural, until the
// button is made ready again.
inline void theCaptionTellsWhatTheRunDidUntilTheButtonIsReadyAgain()
{
    const std::string nbsp = "\u00A0";
    for (const auto& [count, text] : std::vector<std::pair<std::int32_t, std::string>> {
             { 0, "0" + nbsp + "документов" }, { 1, "1" + nbsp + "документ" }, { 2, "2" + nbsp + "документа" },
             { 4, "4" + nbsp + "документа" }, { 5, "5" + nbsp + "документов" }, { 11, "11" + nbsp + "документов" },
             { 12, "12" + nbsp + "документов" }, { 14, "14" + nbsp + "документов" }, { 21, "21" + nbsp + "документ" },
             { 22, "22" + nbsp + "документа" }, { 111, "111" + nbsp + "документов" },
             { 1234, "1" + nbsp + "234" + nbsp + "документа" }, { 100000, "100" + nbsp + "000" + nbsp + "документов" } }) {
        CHECK_EQ(ResultCaption(count, readyCaption), "Готово: " + text + " — " + readyCaption);
    }

    writeFile("export.txt", document("A") + document("B"));
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(Form1->Caption(), "Готово: 2\u00A0документа — " + readyCaption);
    CHECK_EQ(Form1->Label1->Caption(), "Готово: 2\u00A0документа"); // in a line of its own too
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(Form1->Caption(), readyCaption);
    CHECK_EQ(Form1->Label1->Caption(), std::string());
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK(recorder.boxes.empty());
}

// A file in which no line holds the date marker is no export the run could split: a warning
// says so and what to check, and the run ends as every run does.
inline void aFileWithoutDocumentsShowsAWarning()
{
    writeFile("notes.txt", "shopping list\r\nmilk\r\n");
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    const ShownBox& box = recorder.boxes.front();
    CHECK_EQ(box.caption, std::string("Внимание!"));
    CHECK(box.icon == forms::BoxIcon::warning);
    CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
    CHECK_EQ(box.text, NoDocumentText("notes.txt", ".txt"));
    CHECK(box.text.find("UTF-16") != std::string::npos);
    CHECK_EQ(readFile(".txt"), std::string("shopping list\r\nmilk\r\n"));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK_EQ(Form1->Caption(), "Готово: 0\u00A0документов — " + readyCaption);
}

// An empty file, and one that holds only a byte order mark, are told as empty, not as a file
// without documents whose text was kept.
inline void anEmptySourceIsToldAsEmpty()
{
    const std::vector<std::pair<std::string, std::string>> sources
        = { { "a.txt", "" }, { "b.txt", "\xEF\xBB\xBF" }, { "c.txt", "\xFF\xFE" } };
    for (const auto& [name, bytes] : sources) {
        writeFile(name, bytes);
    }
    start();
    for (const auto& [name, bytes] : sources) {
        BoxRecorder recorder;
        pressKey(*Form1->StringGrid1, windowtest::Key::Return);
        CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
        CHECK_EQ(recorder.boxes.front().text, EmptySourceText(name, ".txt"));
        CHECK(recorder.boxes.front().icon == forms::BoxIcon::warning);
        CHECK_EQ(entries(), (std::set<std::string> { "a.txt", "b.txt", "c.txt", ".txt" }));
        CHECK_EQ(readFile(".txt"), bytes); // the mark, as every file of a marked export begins
        std::filesystem::remove(scratchPath(".txt")); // for the next source's run to make it again
        pressKey(*Form1->StringGrid1, windowtest::Key::Return); // done -> ready
        pressKey(*Form1->StringGrid1, windowtest::Key::Down);
    }
}

// Notepad's "Unicode": UTF-16 LE with its mark, every fragment the same; and again without the
// mark, which the markers tell, each fragment without one too.
inline void aUtf16ExportSplitsAsItsWindows1251Twin()
{
    std::string mark = "\xFF\xFE";
    const auto utf16 = [&mark](const std::string& cp1251) {
        const std::string utf8 = splitter::cp1251ToUtf8(cp1251);
        std::string bytes = mark;
        for (std::size_t at = 0; at < utf8.size();) {
            const char32_t c = splitter::nextCodePoint(utf8, at);
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    const std::string k = "\xCA"; // "К", which is 1A 04 in UTF-16 LE
    writeFile("export.txt", utf16(document(k) + document("B")));
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK(recorder.boxes.empty());
    CHECK_EQ(readFile(finalName(2, "К")), utf16(document(k)));
    CHECK_EQ(readFile(finalName(3, "B")), utf16(document("B")));
    CHECK_EQ(Form1->Caption(), "Готово: 2\u00A0документа — " + readyCaption);

    pressKey(*Form1->StringGrid1, windowtest::Key::Return); // done -> ready
    for (const std::filesystem::path& made : { std::filesystem::path(".txt"), finalName(2, "К"), finalName(3, "B") }) {
        std::filesystem::remove(scratchPath(made));
    }
    mark.clear();
    writeFile("export.txt", utf16(document(k) + document("B")));
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK(recorder.boxes.empty());
    CHECK_EQ(readFile(finalName(2, "К")), utf16(document(k)));
    CHECK_EQ(readFile(finalName(3, "B")), utf16(document("B")));
    CHECK_EQ(Form1->Caption(), "Готово: 2\u00A0документа — " + readyCaption);
}

// Latin letters stand only in names, which the texts set in «».
inline bool speaksRussian(const std::string& text)
{
    bool inName = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "«") == 0) {
            inName = true;
        } else if (text.compare(at, 2, "»") == 0) {
            inName = false;
        } else if (const char c = text[at]; !inName && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// Every error box the program adds beside the file layer's own messages, in the default error
// box: what raises it, and the text the user reads.
inline void everyErrorBoxOfTheProgramSpeaksRussian()
{
    start();
    using window::StartError;
    using splitter::Refusal;
    using Reason = splitter::Refusal::Reason;
    struct Case {
        std::function<void()> raise;
        std::string text;
    };
    const std::vector<Case> cases = {
        { [] { throw Refusal(Reason::directoryBusy); },
            "В этой папке уже идёт разбиение, например во втором окне программы. Дождитесь, пока оно "
            "закончится, и нажмите кнопку снова." },
        { [] { throw Refusal(Reason::directoryNotLockable, {}, "docsplitter.lock is a directory"); },
            "Программа не смогла закрепить эту папку за разбиением и ничего не записала: в ней есть папка с "
            "именем «docsplitter.lock», или содержимое папки нельзя прочитать, или диск не позволяет закреплять "
            "файлы. Уберите такую папку или разбейте выгрузку в другой папке." },
        { [] { throw Refusal(Reason::sourceHasWorkingName, "output2.txt", "it would be destroyed"); },
            "Файл «output2.txt» нельзя разбить: под такими рабочими именами программа записывает файлы "
            "документов и уничтожила бы его. Ничего не записано. Сначала переименуйте файл." },
        { [] { throw Refusal(Reason::sourceIsWorkingFile, "export.txt", "it is the same file as output3.txt"); },
            "Файл «export.txt» нельзя разбить: это тот же файл, что и один из файлов «output<N>.txt», "
            "которые программа создаёт заново. Ничего не записано. Сначала скопируйте его под другим именем." },
        { [] { throw Refusal(Reason::fragmentReplaced, "output5.txt", "was replaced"); },
            "Пока программа записывала файл «output5.txt», другая программа положила на его место свой файл, "
            "и записанный документ не получил своего имени: его текст потерян, разбиение остановлено. Файл "
            "другой программы не тронут." },
        { [] { throw Refusal(Reason::linkedFile, "output7.txt", "has other names"); },
            "Файл «output7.txt» программа создаёт заново, но не может ни удалить его, ни очистить: это "
            "разбиваемый файл, или у него есть другие имена (жёсткие ссылки). Уберите его из папки и "
            "нажмите кнопку снова." },
        { [] { throw Refusal(Reason::notRemovable, "output2.txt", "belongs to another user"); },
            "Файл «output2.txt» программа создаёт заново, но не может его удалить: например, он принадлежит "
            "другому пользователю, а папка позволяет удалять файлы только их владельцам, или его держит "
            "открытым другая программа. Программа ничего в него не записала, и он не тронут; разбиение "
            "остановлено. Уберите его из папки или разбейте выгрузку в другой папке." },
        { [] { throw Refusal(Reason::lineLeftBehind, "output6.txt", "holds the first line of fragment 7"); },
            "В конце файла «output6.txt» осталась первая строка следующего файла: программа не смогла ни "
            "перенести её в следующий файл, ни убрать из этого. Разбиение остановлено; устраните причину "
            "(например, освободите место на диске) и разбейте выгрузку снова." },
        { [] { throw Refusal(Reason::tooManyDocuments, "export.txt", "it holds too many"); },
            "В файле «export.txt» больше документов, чем программа может пронумеровать; разбиение "
            "остановлено." },
        { [] { throw StartError(StartError::Kind::option, "--help"); },
            "Неизвестный ключ «--help». Запуск: «docsplitter [--] [ПУТЬ]», где ПУТЬ — файл выгрузки или "
            "папка с выгрузками." },
        { [] { throw StartError(StartError::Kind::emptyPath, ""); },
            "Пустой путь не называет ни файла, ни папки. Запуск: «docsplitter [--] [ПУТЬ]», где ПУТЬ — "
            "файл выгрузки или папка с выгрузками." },
        { [] { throw StartError(StartError::Kind::missing, "missing.txt"); },
            "«missing.txt»: нет такого файла или папки." },
        { [] { throw StartError(StartError::Kind::unreadable, "a.txt/b.txt",
                   std::make_error_code(std::errc::not_a_directory)); },
            "Не удаётся открыть «a.txt/b.txt»: часть пути — не папка." },
        { [] { throw StartError(StartError::Kind::notEntered, "locked",
                   std::make_error_code(std::errc::permission_denied)); },
            "Не удаётся перейти в папку «locked»: нет доступа." },
        { [] { throw std::bad_alloc(); }, "Не хватает памяти." },
        { [] { throw std::logic_error("a fault of the program"); }, "Непредвиденная ошибка программы." },
        { [] { throw 42; }, "Непредвиденная ошибка программы." },
    };
    for (const Case& test : cases) {
        BoxRecorder recorder;
        forms::Application->HandleEvent(test.raise);
        CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
        const ShownBox& box = recorder.boxes.front();
        CHECK_EQ(box.text, test.text);
        CHECK(box.icon == forms::BoxIcon::stop);
        CHECK_EQ(box.caption, forms::Application->Title());
        CHECK(speaksRussian(box.text));
    }
}

// Every cause of an I/O error gets a Russian box that names the file and says what happened, in the
// words that tell it from the others; none shows a bare code. The system's own text stands only for
// a cause of no words of its own, with its number.
inline void everyIoErrorBoxNamesTheFileAndTheCause()
{
    start();
    using splitter::Cause;
    using splitter::FileOperation;
    struct Case {
        Cause cause;
        FileOperation operation;
        std::string words; // what tells this cause from the others
    };
    const std::vector<Case> cases = {
        { Cause::notFound, FileOperation::open, "не найден: его переместили или удалили после того, как список был "
                                               "составлен. Обновите список (F5)" },
        { Cause::notFound, FileOperation::create, "папку, в которой он создавался, переместили или удалили" },
        { Cause::pathNotFound, FileOperation::open, "одной из папок на этом пути нет" },
        { Cause::accessDenied, FileOperation::open, "нет права его читать" },
        { Cause::accessDenied, FileOperation::create, "Нет доступа к папке: в ней нельзя создать файл" },
        { Cause::readOnlyFile, FileOperation::create, "только для чтения, и программа не может записать в него" },
        { Cause::readOnlyDisk, FileOperation::create, "Диск, на котором лежит папка, доступен только для чтения" },
        { Cause::inUse, FileOperation::open, "открыт в другой программе, которая не даёт его читать" },
        { Cause::inUse, FileOperation::create, "открыт в другой программе, которая не даёт его менять" },
        { Cause::diskFull, FileOperation::write, "На диске не хватило места" },
        { Cause::nameTaken, FileOperation::create, "уже есть в папке" },
        { Cause::nameRefused, FileOperation::create, "недопустимо для файла в этой системе" },
        { Cause::pathTooLong, FileOperation::open, "слишком длинный" },
        { Cause::deviceGone, FileOperation::read, "устройство не готово, или связь с сетью прервалась" },
        { Cause::tooManyOpenFiles, FileOperation::open, "открыто слишком много файлов" },
        { Cause::isDirectory, FileOperation::open, "— это папка, а не файл" },
        { Cause::isDirectory, FileOperation::create, "в папке стоит папка с тем же именем" },
        { Cause::isLink, FileOperation::create, "символическая ссылка" },
        { Cause::fileTooLarge, FileOperation::write, "больше, чем допускает диск" },
        { Cause::deviceError, FileOperation::read, "Диск сообщил об ошибке чтения" },
        { Cause::deviceError, FileOperation::write, "Диск сообщил об ошибке записи" },
        { Cause::notSupported, FileOperation::create, "не поддерживает нужную программе операцию" },
        { Cause::fileShrank, FileOperation::read, "потерял часть записанного текста" },
        { Cause::misuse, FileOperation::close, "Внутренняя ошибка программы" },
        { Cause::other, FileOperation::write, "Ошибка при работе с файлом" },
    };
    for (const Case& test : cases) {
        BoxRecorder recorder;
        forms::Application->HandleEvent(
            [&] { throw splitter::IoError(test.cause, 1392, test.operation, "output5.txt"); });
        CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
        const std::string& text = recorder.boxes.front().text;
        CHECK(text.find(test.words) != std::string::npos);
        CHECK(text.find("«output5.txt»") != std::string::npos);
        CHECK(recorder.boxes.front().icon == forms::BoxIcon::stop);
        // The number is shown only beside the system's own words, never alone.
        CHECK_EQ(text.find("1392") != std::string::npos, test.cause == Cause::other);
        if (test.cause != Cause::other) {
            // A key's name is no English word.
            std::string words = text;
            if (const std::size_t key = words.find("(F5)"); key != std::string::npos) {
                words.erase(key, 4);
            }
            CHECK(speaksRussian(words));
        }
    }
    // Any other cause: the system's own text and its number.
    BoxRecorder recorder;
    forms::Application->HandleEvent([] { throw splitter::IoError(Cause::other, 1392, FileOperation::write, "a.txt"); });
    CHECK_EQ(recorder.boxes.front().text,
        "Ошибка при работе с файлом «a.txt»: " + splitter::platform::systemMessage(1392) + " (код ошибки 1392).");
    // The folder's lock and listing name no file the user would know.
    BoxRecorder lock;
    forms::Application->HandleEvent([] { throw splitter::IoError(Cause::accessDenied, 0, FileOperation::lock, "."); });
    CHECK_EQ(lock.boxes.front().text.find("«.»"), std::string::npos);
    CHECK(lock.boxes.front().text.find("Нет доступа к папке") != std::string::npos);
}

// An end-of-text character before the end of the file ends the text: a warning in Russian says
// so before the button says "ГОТОВО!" (the caption is still the ready one while it is up): what
// was split, where the text ended, that the rest is in no fragment, and that documents are among
// it. One that is the file's last byte is no loss and shows nothing.
inline void textAfterAnEndOfTextCharacterIsToldBeforeDone()
{
    writeFile("export.txt", document("A") + "\x1A");
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK(recorder.boxes.empty());
    CHECK_EQ(readFile(finalName(2, "A")), document("A"));

    pressKey(*Form1->StringGrid1, windowtest::Key::Return); // done -> ready
    std::filesystem::remove(scratchPath(".txt"));
    std::filesystem::remove(scratchPath(finalName(2, "A")));
    const std::string rest = document("B") + document("C");
    writeFile("export.txt", document("A") + "\x1A" + rest);
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    const ShownBox& box = recorder.boxes.front();
    CHECK_EQ(box.caption, std::string("Внимание!"));
    CHECK(box.icon == forms::BoxIcon::warning);
    CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
    CHECK_EQ(box.formCaption, readyCaption);
    const splitter::UnreadTail tail { document("A").size(), rest.size(), true };
    CHECK_EQ(box.text, UnreadTailText("export.txt", 1, tail));
    CHECK(box.text.find("export.txt") != std::string::npos);
    CHECK(box.text.find(std::to_string(document("A").size())) != std::string::npos);
    CHECK(box.text.find("ни в один файл") != std::string::npos);
    CHECK(box.text.find("есть ещё документы") != std::string::npos);
    CHECK(speaksRussian(box.text));
    CHECK_EQ(readFile(finalName(2, "A")), document("A"));
    CHECK(!std::filesystem::exists(scratchPath(finalName(3, "B"))));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK_EQ(Form1->Caption(), "Готово: 1\u00A0документ — " + readyCaption);
    CHECK(UnreadTailText("export.txt", 1, { 5, 3, false }).find("документы") == std::string::npos);
}

// A file without documents whose text an end-of-text character cut short: both warnings, and the
// second does not say that all of its text is in the first fragment.
inline void aFileWithoutDocumentsCutShortIsNotSaidToBeWhole()
{
    writeFile("notes.txt", "shopping list\r\n\x1A" "milk\r\n");
    start();
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(textsOf(recorder.boxes),
        (std::vector<std::string> { UnreadTailText("notes.txt", 0, { 15, 6, false }),
            NoDocumentText("notes.txt", ".txt", 15) }));
    CHECK(recorder.boxes[1].text.find("Весь") == std::string::npos);
    CHECK(recorder.boxes[1].text.find("до позиции 15") != std::string::npos);
    CHECK_EQ(readFile(".txt"), std::string("shopping list\r\n"));
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

// A second window splitting in the same directory: the refusal, in Russian, and nothing written.
inline void aSplitWhileAnotherRunsInTheDirectoryIsRefusedInRussian()
{
    writeFile("export.txt", document("A"));
    start();
    const splitter::platform::DirectoryLock otherRun { splitter::platform::Directory(scratchPath()) };
    if (!otherRun.held()) {
        return; // a file system without locks keeps no runs apart
    }
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK(recorder.boxes.front().text.starts_with("В этой папке уже идёт разбиение"));
    CHECK(speaksRussian(recorder.boxes.front().text));
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK(!std::filesystem::exists(scratchPath("output1.txt")));
}

inline void anEmptyListShowsTheWarningAndEndsTheProgramWithCodeZero()
{
    BoxRecorder recorder;
    startInScratch();
    forms::Application->CreateForm(Form1);
    // Enter, once the message loop runs, in the grid that holds the focus.
    runSoon([] { pressKey(*Form1->StringGrid1, windowtest::Key::Return); });
    const int exitCode = forms::Application->Run();

    CHECK_EQ(exitCode, 0);
    CHECK(Form1 == nullptr); // the forms are destroyed
    CHECK(forms::Application->Terminated());
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    const ShownBox& box = recorder.boxes.front();
    CHECK_EQ(box.caption, std::string("Внимание!"));
    CHECK_EQ(box.text, warningText());
    CHECK(box.icon == forms::BoxIcon::warning);
    CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
    CHECK(box.applicationModal);
    CHECK(entries().empty());
}

inline void closingTheWindowEndsRunWithCodeZero()
{
    startInScratch();
    forms::Application->CreateForm(Form1);
    runSoon([] { Form1->Close(); });
    CHECK_EQ(forms::Application->Run(), 0);
    CHECK(Form1 == nullptr);
}

// During a run

// What a run works on for a while: the documents A, B and C, so that it stops at the first
// fragment it finishes (that of A; nothing comes before it) to look at what the user did meanwhile.
inline void startOnThreeDocuments()
{
    writeFile("export.txt", document("A") + document("B") + document("C"));
    start();
}

inline const std::set<std::string> afterAWholeRun { "export.txt", utf8Of(finalName(2, "A")),
    utf8Of(finalName(3, "B")), utf8Of(finalName(4, "C")) };

// Two Returns pressed while the run works do nothing afterwards: the summary stays, and "ГОТОВО!"
// is not taken back.
inline void keysPressedDuringARunAreDroppedWhenItEnds()
{
    startOnThreeDocuments();
    BoxRecorder recorder;
    bool queued = false;
    runSoon([&] {
        queueKey(*Form1->StringGrid1, windowtest::Key::Return);
        queueKey(*Form1->StringGrid1, windowtest::Key::Down);
        queueKey(*Form1->BitBtn1, windowtest::Key::Return);
        queued = true;
    });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    processEvents();
    CHECK(queued);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK_EQ(entries(), afterAWholeRun);
    CHECK(recorder.boxes.empty());
}

// A run asked for again while it works, by a timer or a click that reaches the button some other
// way, is not entered a second time: the handler does not run.
inline void aRunIsNotEnteredAgainWhileItWorks()
{
    startOnThreeDocuments();
    BoxRecorder recorder;
    int attempts = 0;
    runSoon([&] {
        ++attempts;
        Form1->BitBtn1->Click();
        clickButton(*Form1->BitBtn1);
    });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    processEvents();
    CHECK_EQ(attempts, 1);
    CHECK(recorder.boxes.empty()); // no box of the directory lock from an inner run
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption); // and no second click that made it ready
    CHECK_EQ(entries(), afterAWholeRun);
}

// Esc during a run asks; "Да" stops it before the next line: the finished fragments keep their
// final names, the one under way its working name with what it had, the source stays as it was;
// a box says how far it got, and the button stays ready for the next run.
inline void escAndYesStopTheRun()
{
    startOnThreeDocuments();
    const std::string source = readFile("export.txt");
    BoxRecorder recorder;
    recorder.press = "Да";
    runSoon([] { queueKey(*Form1->StringGrid1, windowtest::Key::Escape); });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    processEvents();

    CHECK_EQ(recorder.boxes.size(), std::size_t { 2 });
    const ShownBox& question = recorder.boxes[0];
    CHECK_EQ(question.text, std::string("Прервать разбиение?"));
    CHECK_EQ(question.buttons, (std::vector<std::string> { "Да", "Нет" }));
    CHECK_EQ(question.focusedButton, std::string("Нет"));
    CHECK_EQ(question.caption, forms::Application->Title());
    CHECK(question.applicationModal);
    CHECK(question.normalCursor);
    CHECK_EQ(recorder.boxes[1].text,
        std::string("Разбиение прервано.\nГотовых файлов: 1\nНедописанный файл: output3.txt"));
    CHECK_EQ(entries(), (std::set<std::string> { "export.txt", utf8Of(finalName(2, "A")), "output3.txt" }));
    CHECK_EQ(readFile("output3.txt"), dateMarker + "\r\n"); // what it had when the run stopped
    CHECK_EQ(readFile("export.txt"), source);
    CHECK_EQ(Form1->BitBtn1->Caption(), readyCaption);
    CHECK(isShown(*Form1));

    // The next run goes through.
    std::filesystem::remove(scratchPath(finalName(2, "A")));
    recorder.boxes.clear();
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK(recorder.boxes.empty());
    CHECK_EQ(entries(), afterAWholeRun);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

// "Нет" (Enter, the default) lets the run go on to its end.
inline void escAndNoLetTheRunGoOn()
{
    startOnThreeDocuments();
    BoxRecorder recorder;
    runSoon([] { queueKey(*Form1->StringGrid1, windowtest::Key::Escape); });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    processEvents();
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes[0].text, std::string("Прервать разбиение?"));
    CHECK_EQ(entries(), afterAWholeRun);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
}

// A request to close the window during a run asks the same; "Да" stops the run and closes it.
inline void aCloseRequestDuringARunAsksAndClosesOnYes()
{
    startOnThreeDocuments();
    BoxRecorder recorder;
    recorder.press = "Да";
    runSoon([] { Form1->Close(); });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes[0].text, std::string("Прервать разбиение?"));
    CHECK(!isShown(*Form1));
    CHECK_EQ(entries(), (std::set<std::string> { "export.txt", utf8Of(finalName(2, "A")), "output3.txt" }));
}

// A request to close that waits in the queue during a run (the window manager's close box,
// taskkill) asks the same; "Нет" lets the run go on, and the window stays open after it.
inline void aQueuedCloseDuringARunAsksAndNoLeavesTheWindowOpen()
{
    startOnThreeDocuments();
    BoxRecorder recorder;
    runSoon([] { postCloseRequest(*Form1); });
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    processEvents();
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes[0].text, std::string("Прервать разбиение?"));
    CHECK_EQ(entries(), afterAWholeRun);
    CHECK_EQ(Form1->BitBtn1->Caption(), doneCaption);
    CHECK(isShown(*Form1));
}

// A large directory: every name listed, the first row the one selected.
inline void aLargeDirectoryIsListedWhole()
{
    constexpr int files = 3000;
    for (int i = 0; i < files; ++i) {
        writeFile("f" + std::to_string(i) + ".txt", "");
    }
    start();
    CHECK_EQ(Form1->StringGrid1->RowCount(), files + 1);
    CHECK_EQ(shownRows(*Form1->StringGrid1), files);
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
    CHECK_EQ(selectedRows(*Form1->StringGrid1), 1);
    CHECK_EQ(listedNames().size(), std::size_t { files });
    pressKey(*Form1->StringGrid1, windowtest::Key::Down);
    CHECK_EQ(Form1->StringGrid1->Row(), 2);
    pressKey(*Form1->StringGrid1, windowtest::Key::PageDown);
    CHECK(Form1->StringGrid1->Row() > 2);
    CHECK_EQ(selectedRows(*Form1->StringGrid1), 1);
}

} // namespace unit1cases

#ifndef _WIN32
#define REFUSED_NAME_CASE(X) X(aRefusedNameIsToldWithWhereTheDocumentIs)
#else
#define REFUSED_NAME_CASE(X)
#endif

// Every case, for the harness to register: X(name).
#define UNIT1_CASES(X)                                                                                         \
    X(anEmptyDirectoryShowsTheHeaderAndOneEmptyRow)                                                            \
    X(oneMatchIsInRowOne)                                                                                      \
    X(threeMatchesFillRowsOneToThree)                                                                          \
    X(theRowsKeepTheOrderOfTheDirectorySearch)                                                                 \
    X(theListIsInExplorersOrder)                                                                               \
    X(theListHoldsWhatThePatternMatches)                                                                       \
    X(theWindowHasItsSettings)                                                                                 \
    X(aClickAfterSelectingRowThreeSplitsTheFileOfRowThree)                                                     \
    X(enterInTheGridRightAfterStartSplitsRowOne)                                                               \
    X(shiftOrCtrlWithKeysLeaveOneSelectedRowWhichReturnSplits)                                                 \
    X(theKeysThatClickTheButton)                                                                               \
    X(aFinishedRunShowsDoneInRedAndTheNextClickOnlyMakesItReady)                                               \
    X(aVanishedSourceShowsFileNotFoundAndTheButtonStaysReady)                                                  \
    X(aListedDirectoryShowsFileAccessDenied)                                                                   \
    X(aFailedRenameShowsTheFinalNameAndTheRunGoesOn)                                                           \
    X(aRerunAnsweredWithOkShowsEveryNoticeAndSilenceFromTheSecondOn)                                           \
    X(aRerunSilencedAtTheSecondNoticeEndsWithOneSummary)                                                       \
    X(aSilencedRunThatStopsShowsTheSummaryBeforeTheError)                                                      \
    X(theProgressCaptionTellsHowFarTheRunHasGot)                                                               \
    X(theCaptionTellsWhatTheRunDidUntilTheButtonIsReadyAgain)                                                  \
    X(aFileWithoutDocumentsShowsAWarning)                                                                      \
    X(anEmptySourceIsToldAsEmpty)                                                                              \
    X(aUtf16ExportSplitsAsItsWindows1251Twin)                                                                  \
    X(everyErrorBoxOfTheProgramSpeaksRussian)                                                                  \
    X(everyIoErrorBoxNamesTheFileAndTheCause)                                                                  \
    REFUSED_NAME_CASE(X)                                                                                       \
    X(textAfterAnEndOfTextCharacterIsToldBeforeDone)                                                           \
    X(aFileWithoutDocumentsCutShortIsNotSaidToBeWhole)                                                         \
    X(aSplitWhileAnotherRunsInTheDirectoryIsRefusedInRussian)                                                  \
    X(anEmptyListShowsTheWarningAndEndsTheProgramWithCodeZero)                                                 \
    X(closingTheWindowEndsRunWithCodeZero)                                                                     \
    X(keysPressedDuringARunAreDroppedWhenItEnds)                                                               \
    X(aRunIsNotEnteredAgainWhileItWorks)                                                                       \
    X(escAndYesStopTheRun)                                                                                     \
    X(escAndNoLetTheRunGoOn)                                                                                   \
    X(aCloseRequestDuringARunAsksAndClosesOnYes)                                                               \
    X(aQueuedCloseDuringARunAsksAndNoLeavesTheWindowOpen)                                                      \
    X(aLargeDirectoryIsListedWhole)
