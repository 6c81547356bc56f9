#pragma once

// The behaviour cases of the forms layer that hold for every backend: the application title,
// the default error box, the warning box, the plain message dialog, the wait cursor, Terminate,
// the grid's cell store and its type-ahead. The harness defines CHECK and CHECK_EQ (see unit1_cases.h) and calls
// setUp() and tearDown() around each case.

#include "driver.h"
#include "window_test_support.h"

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"

#include "splitter/text.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace formscases {

using namespace windowtest;

// The grid and the button are made with the form as their parent and nothing here deletes them, so
// the two raw pointers may be used only between setUp() and tearDown(). The application is
// declared before the form, so that even at program end the form is destroyed first.
struct Fixture {
    std::unique_ptr<forms::TApplication> application;
    std::unique_ptr<forms::TForm> form;
    forms::TStringGrid* grid = nullptr;
    forms::TBitBtn* button = nullptr;
    int clicks = 0;
};

// An inline function's local static is one object for the whole program, so each source that
// includes this header sees the same state. It also lets handlers without captures reach the click
// count.
inline Fixture& fixture()
{
    static Fixture state;
    return state;
}

// Needs the previous case's tearDown() to have run: assigning over a live application would build
// the new object while the old one still exists, and then destroy the old one under its form.
inline void setUp()
{
    Fixture& f = fixture();
    f.application = std::make_unique<forms::TApplication>();
    f.form = std::make_unique<forms::TForm>();
    f.form->SetBounds(0, 0, 337, 268);
    f.grid = new forms::TStringGrid(f.form.get());
    f.grid->SetBounds(12, 8, 305, 161);
    f.grid->SetColCount(1);
    // The header and one row below it, which is also the least the grid accepts.
    f.grid->SetRowCount(2);
    f.button = new forms::TBitBtn(f.form.get());
    f.button->SetBounds(12, 192, 305, 25);
    f.button->SetKind(forms::bkOK);
    // Set again for each case, so a handler that a case puts in its place does not last into the
    // next one.
    f.button->OnClick = [] { ++fixture().clicks; };
    f.clicks = 0;
}

// The hook goes first, as it may hold references to a finished case's locals; then the form, while
// its application still exists.
inline void tearDown()
{
    windowtest::setModalHook({});
    fixture().form.reset();
    fixture().application.reset();
}

// The path is cut after its last slash or backslash, the name at its first dot, and all letters
// but the first become small. "C:\Program Files\TOOL.EXE" gives "TOOL.EXE", then "TOOL", then
// "Tool". The first letter keeps its case, so "my.tool.exe" stays "my". "ЁЖИК" is there because Ё
// lies outside the unbroken run of Russian capitals from А to Я.
inline void theTitleIsTheExecutableNameUpToItsFirstDot()
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        { "C:\\Program Files\\TOOL.EXE", "Tool" },
        { "my.tool.exe", "my" },
        { "/usr/bin/docsplitter", "docsplitter" },
        { "/opt/DocSplitter", "Docsplitter" },
        { "C:\\Программы\\РАЗБИТЬ.EXE", "Разбить" },
        { "ЁЖИК.exe", "Ёжик" },
        { "", "" },
    };
    for (const auto& c : cases) {
        CHECK_EQ(forms::titleFromExecutable(c.path), std::string(c.title));
    }
}

inline void theDefaultErrorBoxShowsWhatLeavesAHandler()
{
    for (const windowtest::Key answer : { windowtest::Key::Return, windowtest::Key::Escape }) {
        BoxRecorder recorder(answer);
        // Starts true, and only the statement after the throw could clear it, so it shows that the
        // handler was left at the throw.
        bool restSkipped = true;
        fixture().application->HandleEvent([&] {
            throw std::runtime_error("File not found");
            restSkipped = false;
        });
        CHECK(restSkipped);
        CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
        const ShownBox& box = recorder.boxes.front();
        CHECK_EQ(box.caption, fixture().application->Title());
        // The message is thrown without a period, and the box adds one because its last byte, 'd',
        // is above '.'.
        CHECK_EQ(box.text, std::string("File not found."));
        CHECK(box.icon == forms::BoxIcon::stop);
        CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
        CHECK(box.applicationModal);
        CHECK(box.closedByKey);

        // The program goes on: the next handler runs.
        bool ran = false;
        // An exception must not leave the application in a state that refuses later handlers.
        fixture().application->HandleEvent([&] { ran = true; });
        CHECK(ran);
    }
}

inline void buttonClickHandlersRunThroughTheErrorBox()
{
    BoxRecorder recorder;
    fixture().button->OnClick = [] { throw std::runtime_error("File access denied"); };
    // The exception must not come out of Click(): it has to end in the box, or this case would be
    // left here.
    fixture().button->Click();
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes.front().text, std::string("File access denied."));
}

inline void aDisabledButtonIsNotClicked()
{
    showForm(*fixture().form);
    fixture().button->SetEnabled(false);
    // The key goes to the grid and reaches the button only because bkOK makes it the form's
    // default. Click() below tries the direct way as well, and one count of 0 covers both.
    pressKey(*fixture().grid, windowtest::Key::Return);
    fixture().button->Click();
    CHECK_EQ(fixture().clicks, 0);
    fixture().button->SetEnabled(true);
    // The same key on the same control now counts one click, so the 0 above came from the disabled
    // state and not from a key that was lost.
    pressKey(*fixture().grid, windowtest::Key::Return);
    CHECK_EQ(fixture().clicks, 1);
}

inline void thePlainMessageDialogAnswersEnterAndEsc()
{
    for (const windowtest::Key answer : { windowtest::Key::Return, windowtest::Key::Escape }) {
        BoxRecorder recorder(answer);
        forms::ShowMessage("2Закон.txt");
        CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
        const ShownBox& box = recorder.boxes.front();
        CHECK(box.icon == std::nullopt);
        CHECK_EQ(box.caption, fixture().application->Title());
        // Shown as given: unlike the error box, this dialog adds no period, although the text ends
        // in a letter.
        CHECK_EQ(box.text, std::string("2Закон.txt"));
        CHECK_EQ(box.buttons, std::vector<std::string> { "OK" });
        CHECK(box.applicationModal);
        CHECK(box.closedByKey);
    }
}

// Every notice is the same dialog: the name and OK, Enter and Esc answer OK, which has the focus;
// from the second notice of a run on it has the check box too, which only the user ticks.
inline void theNoticeIsTheSameDialogWithOrWithoutItsCheckBox()
{
    using windowtest::Key;
    const std::string silence = "Не показывать остальные";
    // The last two rows expect a tick to be returned whichever key closes the box, so Esc does not
    // take the tick back.
    const struct {
        std::string checkBox;
        bool tick;
        Key answer;
        bool ticked;
    } cases[] = {
        { "", false, Key::Return, false },
        { "", false, Key::Escape, false },
        { silence, false, Key::Return, false },
        { silence, false, Key::Escape, false },
        { silence, false, Key::Space, false }, // on OK, which has the focus
        { silence, true, Key::Return, true },
        { silence, true, Key::Escape, true },
    };
    for (const auto& c : cases) {
        std::vector<std::string> buttons;
        std::string caption;
        std::string text;
        std::string checkBox;
        std::string focused;
        // Starts with a value the check below rejects, so a hook that did not run cannot pass for
        // a box without an icon.
        std::optional<forms::BoxIcon> icon = forms::BoxIcon::stop;
        bool modal = false;
        bool closed = false;
        // The box is only there while its modal loop runs, so what it shows is copied into locals
        // and compared after the call returns.
        windowtest::setModalHook([&](windowtest::ModalBox& box) {
            buttons = box.Buttons();
            caption = box.Caption();
            text = box.Text();
            checkBox = box.CheckBox();
            focused = box.FocusedButton();
            icon = box.Icon();
            modal = box.ApplicationModal();
            // Has to come before the answering key, which closes the box.
            if (c.tick) {
                box.ClickCheckBox();
            }
            box.Press(c.answer);
            // Read inside the hook, because a box still open when the hook returns is closed
            // anyway; only here does it show that the key itself closed it.
            closed = !box.Open();
        });
        const bool ticked = forms::ShowNotice("3Закон.txt", c.checkBox);
        // The hook refers to locals of this pass of the loop, so it must be gone before they are.
        windowtest::setModalHook({});
        CHECK_EQ(buttons, std::vector<std::string> { "OK" });
        CHECK_EQ(caption, fixture().application->Title());
        CHECK_EQ(text, std::string("3Закон.txt"));
        CHECK_EQ(checkBox, c.checkBox);
        CHECK_EQ(focused, std::string("OK"));
        CHECK(icon == std::nullopt);
        CHECK(modal);
        CHECK(closed);
        CHECK_EQ(ticked, c.ticked);
    }
}

// "Нет" is the default: it has the focus, and Enter, Space and Esc answer it; "Да" only when the
// user goes to it.
inline void theQuestionAnswersNoUnlessTheUserGoesToYes()
{
    using windowtest::Key;
    const struct {
        std::vector<Key> keys;
        bool yes;
    } cases[] = {
        { { Key::Return }, false },
        { { Key::Space }, false },
        { { Key::Escape }, false },
        { { Key::Tab, Key::Escape }, false },
        { { Key::Tab, Key::Return }, true },
        { { Key::Tab, Key::Space }, true },
    };
    for (const auto& c : cases) {
        std::vector<std::string> buttons;
        std::string focused;
        std::string text;
        std::string caption;
        bool closed = false;
        windowtest::setModalHook([&](windowtest::ModalBox& box) {
            buttons = box.Buttons();
            focused = box.FocusedButton();
            text = box.Text();
            caption = box.Caption();
            for (const Key key : c.keys) {
                box.Press(key);
            }
            closed = !box.Open();
        });
        const bool yes = forms::Confirm("Прервать разбиение?");
        windowtest::setModalHook({});
        CHECK_EQ(buttons, (std::vector<std::string> { "Да", "Нет" }));
        CHECK_EQ(focused, std::string("Нет"));
        CHECK_EQ(text, std::string("Прервать разбиение?"));
        CHECK_EQ(caption, fixture().application->Title());
        CHECK(closed);
        CHECK_EQ(yes, c.yes);
    }
}

// After a box the control that had the focus has it again, and the keys go on there.
inline void theFocusComesBackAfterABox()
{
    forms::TStringGrid& grid = *fixture().grid;
    // Gives Down a row to move to: the current row starts at 1 and must reach 2 below.
    grid.SetRowCount(4);
    showForm(*fixture().form);
    CHECK(hasFocus(grid));
    {
        // Three kinds of box in a row, as each must give the focus back: the plain dialog, the
        // error box and the notice with its check box.
        BoxRecorder recorder;
        forms::ShowMessage("x");
        fixture().application->ShowException("File not found");
        forms::ShowNotice("y", "z");
        CHECK_EQ(recorder.boxes.size(), std::size_t { 3 });
    }
    // Lets focus messages still waiting in the queue arrive before the focus is read.
    processEvents();
    CHECK(hasFocus(grid));
    pressKey(grid, windowtest::Key::Down);
    CHECK_EQ(grid.Row(), 2);
    // Repeats the check from the button, so that a layer which simply focused the form's first
    // control after a box would fail.
    pressKey(grid, windowtest::Key::Tab);
    CHECK(hasFocus(*fixture().button));
    {
        BoxRecorder recorder;
        forms::ShowMessage("x");
    }
    processEvents();
    CHECK(hasFocus(*fixture().button));
}

// Typing in the list selects the next row whose name begins with what was typed, letter case
// ignored; what matches nothing leaves the row as it is.
inline void typingInTheListSelectsTheNextMatchingName()
{
    forms::TStringGrid& grid = *fixture().grid;
    const char* names[] = { "alpha.txt", "Beta.txt", "bravo.txt", "charlie.txt", "12.txt" };
    // Names go into rows 1 to 5 before the row count is raised, which works because the grid keeps
    // cells beyond its count. The loop leaves row at 6, the header plus five names.
    int row = 1;
    for (const char* name : names) {
        grid.Cells(0, row++) = name;
    }
    grid.SetRowCount(row);
    showForm(*fixture().form);
    CHECK_EQ(grid.Row(), 1);
    typeText(grid, "b");
    // The search goes down from row 1, "alpha.txt", and stops at "Beta.txt" in row 2; "bravo.txt"
    // in row 3 matches too but comes later.
    CHECK_EQ(grid.Row(), 2);
    typeText(grid, "q"); // "bq": no name
    CHECK_EQ(grid.Row(), 2);
    CHECK_EQ(selectedRows(grid), 1);
    // And Enter then clicks the button, for the row found.
    pressKey(grid, windowtest::Key::Return);
    CHECK_EQ(fixture().clicks, 1);
    CHECK_EQ(grid.Row(), 2);
}

// Explorer's type-ahead, key by key: the first letter goes to the next name that begins with it
// even when the current row begins with it too, the same letter again to the one after, round
// past the last row; one row is selected all the while.
inline void typingTheSameLetterStepsThroughTheNamesThatBeginWithIt()
{
    forms::TStringGrid& grid = *fixture().grid;
    const char* names[] = { "пакет.txt", "Beta.txt", "Письмо.txt", "bravo.txt", "почта.txt" };
    int row = 1;
    for (const char* name : names) {
        grid.Cells(0, row++) = utf8Path(name);
    }
    grid.SetRowCount(row);
    showForm(*fixture().form);
    for (const int expected : { 3, 5, 1, 3 }) {
        typeText(grid, "п");
        CHECK_EQ(grid.Row(), expected);
        CHECK_EQ(selectedRows(grid), 1);
    }
}

// The search itself, with the time between the keys: a pause begins a new search, letters typed
// in quick succession make one prefix, looked for from the current row on.
inline void typeAheadTakesQuickLettersAsOnePrefixAndAPauseAsANewSearch()
{
    forms::TStringGrid& grid = *fixture().grid;
    const char* names[] = { "пакет.txt", "Beta.txt", "письмо.txt", "bravo.txt", "почта.txt", "12.txt", "brown.txt",
        "Ёлка.txt" };
    int row = 1;
    for (const char* name : names) {
        grid.Cells(0, row++) = utf8Path(name);
    }
    grid.SetRowCount(row);
    const struct {
        const char* typed; // one character, UTF-8
        int atMs;
        int row; // where it goes; 0: nowhere, the row stays
    } keys[] = {
        { "п", 0, 3 },
        { "п", 100, 5 },
        { "п", 200, 1 }, // round past the last row
        { "b", 1500, 2 }, // after a pause: a new search, from the row after the current one
        { "r", 1600, 4 }, // "br", from the current row on
        { "o", 1700, 7 }, // "bro"
        { "x", 1800, 0 }, // "brox": no name
        { "B", 3000, 2 }, // case ignored, round past the last row
        { "1", 4200, 6 },
        { "ё", 5400, 8 },
        { " ", 6600, 0 }, // a space begins no search
        { "Ё", 6700, 8 }, // the only name with Ё: it stays there
    };
    forms::TypeAhead typeAhead;
    const auto start = forms::TypeAhead::Clock::now();
    int current = 1;
    grid.SetRow(current);
    for (const auto& key : keys) {
        const char32_t typed = splitter::leadingUtf8Sequence(key.typed).codePoint;
        const int found = typeAhead.Typed(grid, typed, start + std::chrono::milliseconds(key.atMs));
        CHECK_EQ(found, key.row);
        if (found != 0) {
            current = found;
            grid.SetRow(current);
        }
        CHECK_EQ(grid.Row(), current);
    }
}

// Keys and clicks that come while the windows are busy are dropped, not handled afterwards;
// Esc and a request to close are noted; no handler runs meanwhile, however it is asked for.
inline void whatComesWhileTheWindowsAreBusyIsDropped()
{
    forms::TStringGrid& grid = *fixture().grid;
    grid.SetRowCount(4);
    showForm(*fixture().form);
    {
        forms::BusyWindows busy;
        CHECK(forms::BusyWindows::Active());
        // Queued and not pressed, so that both keys are still unread when ProcessPaintMessages()
        // goes through the queue.
        queueKey(grid, windowtest::Key::Down);
        queueKey(grid, windowtest::Key::Return);
        busy.ProcessPaintMessages();
        CHECK(busy.TakeRequest() == forms::BusyRequest::none);
        queueKey(grid, windowtest::Key::Escape);
        busy.ProcessPaintMessages();
        // TakeRequest() hands a request out once and clears it, which is why the second call gives
        // none.
        CHECK(busy.TakeRequest() == forms::BusyRequest::stop);
        CHECK(busy.TakeRequest() == forms::BusyRequest::none);
        fixture().form->Close();
        busy.ProcessPaintMessages();
        CHECK(busy.TakeRequest() == forms::BusyRequest::close);
        // The close is only noted for the code that does the work; the form itself stays up.
        CHECK(isShown(*fixture().form));
        // Its result is checked after the block, where the click count must still be 0.
        fixture().button->Click();
        bool ran = false;
        fixture().application->HandleEvent([&] { ran = true; });
        CHECK(!ran);
        // Waiting when the work ends: dropped then.
        queueKey(grid, windowtest::Key::Down);
        queueKey(grid, windowtest::Key::Return);
    }
    CHECK(!forms::BusyWindows::Active());
    processEvents();
    // Two Downs were queued, one read while busy and one left waiting at the end; neither may move
    // the row.
    CHECK_EQ(grid.Row(), 1);
    CHECK_EQ(fixture().clicks, 0);
    // Afterwards the keys act again.
    queueKey(grid, windowtest::Key::Down);
    processEvents();
    // One Down moves the row from 1 to exactly 2; a dropped key that came through late would make
    // it 3.
    CHECK_EQ(grid.Row(), 2);
    fixture().button->Click();
    CHECK_EQ(fixture().clicks, 1);
}

inline void theWarningBoxHasItsIconAndCaption()
{
    BoxRecorder recorder;
    fixture().application->ShowMessageBox("text", "Внимание!", forms::BoxIcon::warning);
    CHECK_EQ(recorder.boxes.size(), std::size_t { 1 });
    CHECK_EQ(recorder.boxes.front().caption, std::string("Внимание!"));
    // No period is added here, and the caption is the caller's instead of the application's title.
    CHECK_EQ(recorder.boxes.front().text, std::string("text"));
    CHECK(recorder.boxes.front().icon == forms::BoxIcon::warning);
    CHECK_EQ(recorder.boxes.front().buttons, std::vector<std::string> { "OK" });
    CHECK(recorder.boxes.front().closedByKey);
}

inline void boxesWearTheNormalCursorDuringAWait()
{
    BoxRecorder recorder;
    {
        // The wait stays in force while both boxes are up, so each box has to replace the cursor
        // for itself.
        const forms::WaitCursor wait;
        forms::ShowMessage("x");
        fixture().application->ShowMessageBox("y", "z", forms::BoxIcon::stop);
    }
    CHECK_EQ(recorder.boxes.size(), std::size_t { 2 });
    CHECK(recorder.boxes[0].normalCursor);
    CHECK(recorder.boxes[1].normalCursor);
}

// Once terminated, the application runs no more handlers, and Run() must return 0 at once instead
// of waiting for events. The state ends with the object, so the next setUp() starts afresh.
inline void terminateEndsHandlingAndRun()
{
    fixture().application->Terminate();
    CHECK(fixture().application->Terminated());
    bool ran = false;
    fixture().application->HandleEvent([&] { ran = true; });
    CHECK(!ran);
    CHECK_EQ(fixture().application->Run(), 0);
}

inline void theGridStoresWritesBeyondRowCountAndShowsThemLater()
{
    forms::TStringGrid& grid = *fixture().grid;
    // Row 5 is outside the two rows of the grid, so the write is kept but not shown: RowCount() 2
    // means one row below the header. SetRowCount(6) then shows five rows, the last holding the
    // stored name.
    grid.Cells(0, 5) = "later.txt";
    CHECK_EQ(grid.RowCount(), 2);
    CHECK_EQ(shownRows(grid), 1);
    CHECK_EQ(std::filesystem::path(grid.Cells(0, 5)), std::filesystem::path("later.txt"));
    grid.SetRowCount(6);
    CHECK_EQ(shownRows(grid), 5);
    CHECK_EQ(shownText(grid, 5), std::string("later.txt"));
    CHECK(std::filesystem::path(grid.Cells(0, 4)).empty());
    // Reading outside both the column and the row count gives an empty cell and is no error.
    CHECK(std::filesystem::path(grid.Cells(3, 40)).empty());
    CHECK_EQ(shownText(grid, 4), std::string());
    // A path takes a u8 literal as UTF-8 whatever the system's narrow encoding is.
    grid.Cells(0, 0) = u8"Имя файла";
    CHECK_EQ(shownText(grid, 0), std::string("Имя файла"));
    grid.SetRowCount(0); // never below the header and one row
    CHECK_EQ(grid.RowCount(), 2);
    CHECK_EQ(shownRows(grid), 1);
}

// The current row starts at 1 and the arrow keys keep it between 1 and RowCount - 1.
inline void theCurrentRowStaysInRange()
{
    forms::TStringGrid& grid = *fixture().grid;
    grid.SetRowCount(4);
    showForm(*fixture().form);
    CHECK_EQ(grid.Row(), 1);
    const struct {
        windowtest::Key key;
        int row;
    } steps[] = {
        { windowtest::Key::Up, 1 },
        { windowtest::Key::Down, 2 },
        { windowtest::Key::Down, 3 },
        { windowtest::Key::Down, 3 },
        { windowtest::Key::PageUp, 1 },
        { windowtest::Key::PageDown, 3 },
    };
    // Each step starts from the row the one before left, so the order of the table matters: 1, 2,
    // 3, 3, 1, 3.
    for (const auto& step : steps) {
        pressKey(grid, step.key);
        CHECK_EQ(grid.Row(), step.row);
    }
    // Moves off row 3 first, so that the header click has a known row to leave alone.
    clickGridRow(grid, 2);
    CHECK_EQ(grid.Row(), 2);
    clickGridRow(grid, 0); // the header is no row to pick
    CHECK_EQ(grid.Row(), 2);
    pressKey(grid, windowtest::Key::F2); // no editing either
    CHECK_EQ(std::filesystem::path(grid.Cells(0, 2)), std::filesystem::path());
}

} // namespace formscases

#define FORMS_CASES(X)                                                                                         \
    X(theTitleIsTheExecutableNameUpToItsFirstDot)                                                              \
    X(theDefaultErrorBoxShowsWhatLeavesAHandler)                                                               \
    X(buttonClickHandlersRunThroughTheErrorBox)                                                                \
    X(aDisabledButtonIsNotClicked)                                                                             \
    X(thePlainMessageDialogAnswersEnterAndEsc)                                                                 \
    X(theNoticeIsTheSameDialogWithOrWithoutItsCheckBox)                                                        \
    X(theQuestionAnswersNoUnlessTheUserGoesToYes)                                                              \
    X(theFocusComesBackAfterABox)                                                                              \
    X(typingInTheListSelectsTheNextMatchingName)                                                               \
    X(typingTheSameLetterStepsThroughTheNamesThatBeginWithIt)                                                  \
    X(typeAheadTakesQuickLettersAsOnePrefixAndAPauseAsANewSearch)                                              \
    X(whatComesWhileTheWindowsAreBusyIsDropped)                                                                \
    X(theWarningBoxHasItsIconAndCaption)                                                                       \
    X(boxesWearTheNormalCursorDuringAWait)                                                                     \
    X(terminateEndsHandlingAndRun)                                                                             \
    X(theGridStoresWritesBeyondRowCountAndShowsThemLater)                                                      \
    X(theCurrentRowStaysInRange)
