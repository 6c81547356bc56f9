#pragma once

// What the main window offers beside its button, written once for every backend: a window that
// grows with its names, a dropped file, F5, the list's menu with another folder and the file
// manager, the double click and the wheel. Included after unit1_cases.h, in the same harness.

#include "unit1_cases.h"

#include "window/Messages.h"
#include "window/Start.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace toolscases {

using namespace windowtest;
using unit1cases::cell;
using unit1cases::listedNames;
using unit1cases::start;

inline const std::string refreshItem = "Обновить список (F5)";
inline const std::string otherFolderItem = "Открыть другую папку… (Ctrl+O)";
inline const std::string showFolderItem = "Показать папку в Проводнике";

inline std::string selectedName()
{
    return utf8Of(cell(Form1->StringGrid1->Row()));
}

inline int rowOf(const std::string& name)
{
    for (int row = 1; row < Form1->StringGrid1->RowCount(); ++row) {
        if (utf8Of(cell(row)) == name) {
            return row;
        }
    }
    return -1;
}

// exports/ with a.txt, b.txt and c.txt (documents "A", "B", "C"), z.txt where the window starts.
inline void writeExportsFolder()
{
    std::filesystem::create_directory(scratchPath("exports"));
    for (const char* title : { "A", "B", "C" }) {
        writeFile(std::filesystem::path("exports") / (std::string(1, static_cast<char>(title[0] - 'A' + 'a')) + ".txt"),
            document(title));
    }
    writeFile("z.txt", document("Z"));
}

// The hooks of a case are gone with it.
class Hooks {
public:
    Hooks() = default;
    ~Hooks()
    {
        setMenuHook({});
        setFolderDialogHook({});
        setShowFolderHook({});
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
};

// Resizing and maximising: the list fills the window, the result line and the button keep their
// place below it across the width, the name column fills the list; never smaller than at start.
inline void theListAndTheButtonFollowTheWindowsSize()
{
    start();
    const auto at = [](int left, int top, int width, int height) {
        return Rect { Form1->Scaled(left), Form1->Scaled(top), Form1->Scaled(width), Form1->Scaled(height) };
    };
    const Rect opened = outerBounds(*Form1);
    // As far as the screen, as a maximised window is.
    const int wider = desktop().width - opened.width;
    const int higher = desktop().height - opened.height;
    for (const auto& [dx, dy] :
        std::vector<std::pair<int, int>> { { wider / 2, higher / 2 }, { wider, 0 }, { 0, higher }, { wider, higher } }) {
        resizeForm(*Form1, opened.width + dx, opened.height + dy);
        CHECK_EQ(outerBounds(*Form1).width, opened.width + dx);
        CHECK_EQ(outerBounds(*Form1).height, opened.height + dy);
        Rect grid = at(12, 8, 305, 161);
        grid.width += dx;
        grid.height += dy;
        CHECK_EQ(bounds(*Form1->StringGrid1), grid);
        Rect button = at(12, 192, 305, 25);
        button.top += dy;
        button.width += dx;
        CHECK_EQ(bounds(*Form1->BitBtn1), button);
        Rect result = at(12, 171, 305, 19);
        result.top += dy;
        result.width += dx;
        CHECK_EQ(bounds(*Form1->Label1), result);
        CHECK_EQ(columnWidth(*Form1->StringGrid1, 0), innerWidth(*Form1->StringGrid1));
    }
    // Back, and below the size it opened at: the size it opened at.
    resizeForm(*Form1, opened.width / 2, opened.height / 2);
    CHECK_EQ(outerBounds(*Form1).width, opened.width);
    CHECK_EQ(outerBounds(*Form1).height, opened.height);
    CHECK_EQ(bounds(*Form1->StringGrid1), at(12, 8, 305, 161));
    CHECK_EQ(bounds(*Form1->BitBtn1), at(12, 192, 305, 25));
}

// A name that does not fit shows whole in a tooltip; one that fits shows none.
inline void aNameThatDoesNotFitShowsWholeInATooltip()
{
    const std::string longName = std::string(150, 'x') + ".txt";
    writeFile("a.txt", document("A"));
    writeFile(longName, document("B"));
    start();
    CHECK_EQ(toolTipAt(*Form1->StringGrid1, rowOf("a.txt")), std::string());
    CHECK_EQ(toolTipAt(*Form1->StringGrid1, rowOf(longName)), longName);
}

// A file dropped onto the window lists its folder with the file selected, and the button splits
// it there; of several, the first, and a box says that one file is split at a time.
inline void aDroppedFileIsListedInItsFolderAndSelected()
{
    writeExportsFolder();
    start();
    CHECK_EQ(listedNames(), (std::set<std::string> { "z.txt" }));
    const std::filesystem::path folder = scratchWhole() / "exports";
    dropFiles(*Form1, { folder / "b.txt" });
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
    CHECK_EQ(selectedName(), std::string("b.txt"));
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    CHECK_EQ(readFile(folder / finalName(2, "B")), document("B"));
    CHECK_EQ(Form1->BitBtn1->Caption(), unit1cases::doneCaption);

    BoxRecorder recorder;
    dropFiles(*Form1, { folder / "c.txt", folder / "a.txt" });
    CHECK_EQ(selectedName(), std::string("c.txt"));
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes.front().text, window::oneFileAtATimeText(window::StartPlace { folder, "c.txt", 1 }));
    CHECK_EQ(recorder.boxes.front().text,
        std::string("Файлов передано: 2. Программа разбивает по одному файлу за раз, поэтому выбран первый: «c.txt»."));
    // Another place: the button is ready for it.
    CHECK_EQ(Form1->BitBtn1->Caption(), unit1cases::readyCaption);
    CHECK_EQ(Form1->Caption(), unit1cases::readyCaption);

    // While a run works a drop is refused, and nothing of it is done afterwards.
    const std::set<std::string> listed = listedNames();
    {
        forms::BusyWindows busy;
        dropFiles(*Form1, { folder.parent_path() / "z.txt" });
        busy.ProcessPaintMessages();
    }
    processEvents();
    CHECK_EQ(listedNames(), listed);
    CHECK_EQ(selectedName(), std::string("c.txt"));

    // A dropped folder is listed; one that has gone meanwhile is an error, and the list stays.
    dropFiles(*Form1, { folder.parent_path() });
    CHECK_EQ(listedNames(), (std::set<std::string> { "z.txt" }));
    dropFiles(*Form1, { folder / "gone.txt" });
    CHECK_EQ(recorder.boxes.size(), std::size_t { 2 });
    CHECK(recorder.boxes.back().text.find("нет такого файла или папки") != std::string::npos);
    CHECK_EQ(listedNames(), (std::set<std::string> { "z.txt" }));
}

// F5, on the list or on the button, lists what the folder holds now and keeps the selected name.
inline void f5ListsTheFolderAgainAndKeepsTheSelectedName()
{
    writeFile("a.txt", document("A"));
    writeFile("c.txt", document("C"));
    writeFile("d.txt", document("D"));
    start();
    clickGridRow(*Form1->StringGrid1, rowOf("c.txt"));
    writeFile("b.txt", document("B"));
    std::filesystem::remove(scratchPath("d.txt"));
    pressKey(*Form1->StringGrid1, windowtest::Key::F5);
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
    CHECK_EQ(Form1->StringGrid1->RowCount(), 4);
    CHECK_EQ(selectedName(), std::string("c.txt"));
    CHECK_EQ(selectedRows(*Form1->StringGrid1), 1);
    CHECK(cell(4).empty()); // the name of the longer list is gone

    writeFile("e.txt", document("E"));
    pressKey(*Form1->StringGrid1, windowtest::Key::Tab);
    pressKey(*Form1->BitBtn1, windowtest::Key::F5);
    CHECK(listedNames().contains("e.txt"));
    CHECK_EQ(selectedName(), std::string("c.txt"));
}

// The list's menu opens on a right click, the menu key and Shift+F10, with its three items.
inline void theListsMenuHasItsItemsFromTheMouseAndTheKeys()
{
    writeFile("a.txt", document("A"));
    start();
    const Hooks hooks;
    std::vector<std::vector<std::string>> shown;
    setMenuHook([&](ModalMenu& menu) { shown.push_back(menu.Items()); });
    rightClickGridRow(*Form1->StringGrid1, 1);
    pressKey(*Form1->StringGrid1, windowtest::Key::Menu);
    pressKey(*Form1->StringGrid1, windowtest::Key::F10, Shift);
    pressKey(*Form1->StringGrid1, windowtest::Key::F10); // F10 alone is no menu of the list
    CHECK_EQ(shown.size(), std::size_t { 3 });
    for (const std::vector<std::string>& items : shown) {
        CHECK_EQ(items, (std::vector<std::string> { refreshItem, otherFolderItem, showFolderItem }));
    }
    CHECK_EQ(Form1->StringGrid1->Row(), 1);

    // "Обновить список" as F5 does.
    writeFile("b.txt", document("B"));
    setMenuHook([&](ModalMenu& menu) { menu.Choose(refreshItem); });
    pressKey(*Form1->StringGrid1, windowtest::Key::Menu);
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt" }));
    CHECK(hasFocus(*Form1->StringGrid1));
}

// Another folder, from the system's folder dialog: the list shows it and the run writes there;
// a cancel changes nothing. The file manager is shown the folder listed.
inline void anotherFolderIsListedAndSplitThere()
{
    writeExportsFolder();
    start();
    const Hooks hooks;
    const std::filesystem::path top = scratchWhole();
    std::vector<std::filesystem::path> asked;
    std::optional<std::filesystem::path> answer;
    setFolderDialogHook([&](const std::filesystem::path& from) {
        asked.push_back(from);
        return answer;
    });
    pressKey(*Form1->StringGrid1, windowtest::Key::O, Control); // cancelled
    CHECK_EQ(asked, std::vector<std::filesystem::path> { top });
    CHECK_EQ(listedNames(), (std::set<std::string> { "z.txt" }));

    answer = top / "exports";
    setMenuHook([&](ModalMenu& menu) { menu.Choose(otherFolderItem); });
    rightClickGridRow(*Form1->StringGrid1, 1);
    CHECK_EQ(asked.size(), std::size_t { 2 });
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
    const std::string first = selectedName();
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    const std::string title(1, static_cast<char>(first[0] - 'a' + 'A'));
    CHECK_EQ(readFile(top / "exports" / finalName(2, title)), document(title));
    CHECK(!std::filesystem::exists(top / finalName(2, title)));

    std::vector<std::filesystem::path> shownFolders;
    bool shows = true;
    setShowFolderHook([&](const std::filesystem::path& folder) {
        shownFolders.push_back(folder);
        return shows;
    });
    setMenuHook([&](ModalMenu& menu) { menu.Choose(showFolderItem); });
    BoxRecorder recorder;
    pressKey(*Form1->StringGrid1, windowtest::Key::Menu);
    CHECK_EQ(shownFolders.size(), std::size_t { 1 });
    CHECK(std::filesystem::equivalent(shownFolders.front(), top / "exports"));
    CHECK(recorder.boxes.empty());
    shows = false;
    pressKey(*Form1->StringGrid1, windowtest::Key::Menu);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK(recorder.boxes.front().text.starts_with("Не удаётся показать папку «"));
}

// A double click on a name splits it, as Enter would there.
inline void aDoubleClickOnANameSplitsIt()
{
    unit1cases::writeExports({ "A", "B", "C" });
    start();
    const int row = rowOf("b.txt");
    doubleClickGridRow(*Form1->StringGrid1, row);
    CHECK_EQ(Form1->StringGrid1->Row(), row);
    CHECK_EQ(readFile(finalName(2, "B")), document("B"));
    CHECK(!std::filesystem::exists(scratchPath(finalName(2, "A"))));
    CHECK_EQ(Form1->BitBtn1->Caption(), unit1cases::doneCaption);
}

// The wheel scrolls the list; the selected row stays.
inline void theWheelScrollsTheListAndLeavesTheSelectedRow()
{
    for (int n = 0; n < 40; ++n) {
        writeFile("f" + std::to_string(100 + n) + ".txt", document("A"));
    }
    start();
    CHECK_EQ(topRow(*Form1->StringGrid1), 1);
    turnWheel(*Form1->StringGrid1, 2);
    CHECK(topRow(*Form1->StringGrid1) > 1);
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
    turnWheel(*Form1->StringGrid1, -2);
    CHECK_EQ(topRow(*Form1->StringGrid1), 1);
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
}

} // namespace toolscases

#define TOOLS_CASES(X)                                                                                         \
    X(theListAndTheButtonFollowTheWindowsSize)                                                                 \
    X(aNameThatDoesNotFitShowsWholeInATooltip)                                                                 \
    X(aDroppedFileIsListedInItsFolderAndSelected)                                                              \
    X(f5ListsTheFolderAgainAndKeepsTheSelectedName)                                                            \
    X(theListsMenuHasItsItemsFromTheMouseAndTheKeys)                                                           \
    X(anotherFolderIsListedAndSplitThere)                                                                      \
    X(aDoubleClickOnANameSplitsIt)                                                                             \
    X(theWheelScrollsTheListAndLeavesTheSelectedRow)
