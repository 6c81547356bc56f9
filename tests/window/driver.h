#pragma once

// What a window test does as a user would, and what it reads off the screen, for each backend
// (qt/driver.cpp, win32/driver.cpp), so that the behaviour cases are written once. The keys and
// the look into a modal box are the tests' alone: the program itself never presses a key.

#include "window/forms/Buttons.h"
#include "window/forms/Dialogs.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace windowtest {

// The keys a test presses, as a user of the window would.
enum class Key {
    Return,
    Enter, // the keypad's
    Space,
    Escape,
    Tab,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    F2,
    F5,
    F10,
    Menu, // the keyboard's menu key
    O, // the letter, for Ctrl+O
};

enum Modifiers : unsigned {
    NoModifier = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
};

// A modal box while its modal loop runs, as the backend's hook hands it over.
class ModalBox {
public:
    virtual ~ModalBox() = default;
    virtual std::string Caption() const = 0;
    virtual std::string Text() const = 0;
    // Nothing for a box without an icon, as the plain message dialog and the notice are.
    virtual std::optional<forms::BoxIcon> Icon() const = 0;
    // The push buttons' captions, left to right.
    virtual std::vector<std::string> Buttons() const = 0;
    // The caption of the box's check box; empty when it has none.
    virtual std::string CheckBox() const = 0;
    // The caption of the button that has the keyboard focus.
    virtual std::string FocusedButton() const = 0;
    // The application's other windows take no input while the box is up.
    virtual bool ApplicationModal() const = 0;
    // The box wears the normal cursor, even during a wait.
    virtual bool NormalCursor() const = 0;
    // A key pressed on the box's focused control, as the user would press it.
    virtual void Press(Key key) = 0;
    // Ticks the check box (or clears it) as a click of the user would.
    virtual void ClickCheckBox() = 0;
    virtual bool Open() const = 0;
    // Closes the box as if the user had answered it.
    virtual void Close() = 0;
};

// When set, each box of the program is handed to the hook once its modal loop runs; the hook
// looks at it and closes it, usually by pressing a key, so tests need neither a person nor a
// sleep. A box that the hook leaves open is closed right after it. Empty: boxes wait for the user.
using ModalHook = std::function<void(ModalBox& box)>;
void setModalHook(ModalHook hook);

// A pop-up menu while its own loop runs, as the backend's hook hands it over.
class ModalMenu {
public:
    virtual ~ModalMenu() = default;
    virtual std::vector<std::string> Items() const = 0;
    // Picks the item of this caption as the user would, with the keyboard.
    virtual void Choose(const std::string& caption) = 0;
};

// When set, each pop-up menu is handed to the hook; a menu that the hook leaves open is closed
// right after it, with nothing chosen.
using MenuHook = std::function<void(ModalMenu& menu)>;
void setMenuHook(MenuHook hook);

// When set, these stand in for the user at the system's folder dialog (the folder chosen, or none
// for a cancel) and for the file manager (whether it could show the folder).
void setFolderDialogHook(std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)> hook);
void setShowFolderHook(std::function<bool(const std::filesystem::path& directory)> hook);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int centreX() const { return left + width / 2; }
    int centreY() const { return top + height / 2; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Shows the form and returns once it is on the screen and active.
void showForm(forms::TForm& form);
// A left click on the middle of a grid row (row 0 is the header), with the modifiers held.
void clickGridRow(forms::TStringGrid& grid, int row, unsigned modifiers = NoModifier);
void clickButton(forms::TBitBtn& button);
void doubleClickGridRow(forms::TStringGrid& grid, int row);
void rightClickGridRow(forms::TStringGrid& grid, int row);
// The mouse wheel over the list, turned by notches towards the user (positive) or away.
void turnWheel(forms::TStringGrid& grid, int notches);
// Files dropped onto the form from a file manager, as the system hands them over; a relative
// name is found in the directory the test works in.
void dropFiles(forms::TForm& form, const std::vector<std::filesystem::path>& files);
// The form's outer size set as the user would drag its frame, or as a maximise sets it.
void resizeForm(forms::TForm& form, int width, int height);
// A key pressed and released on the control, as the keyboard delivers it.
void pressKey(forms::TControl& control, Key key, unsigned modifiers = NoModifier);
// The same key put into the queue for the control, where it waits until the thread reads it.
void queueKey(forms::TControl& control, Key key);
// Letters and digits (UTF-8) typed on the control, as the keyboard delivers them, with the
// modifiers held.
void typeText(forms::TControl& control, const std::string& text, unsigned modifiers = NoModifier);
// A request to close the form put into the queue, as the system puts the window manager's close
// or another program's (taskkill) there: a posted WM_CLOSE, a close event for Qt's window.
void postCloseRequest(forms::TForm& form);
// Handles what is waiting in the queue, as the message loop would, and returns.
void processEvents();

// The control has the keyboard focus; the form is on the screen.
bool hasFocus(forms::TControl& control);
bool isShown(forms::TForm& form);

// What a grid row shows (row 0 is the header), and how many rows below the header it shows.
std::string shownText(forms::TStringGrid& grid, int row);
int shownRows(forms::TStringGrid& grid);
int selectedRows(forms::TStringGrid& grid);
int columnWidth(forms::TStringGrid& grid, int col);
int rowHeight(forms::TStringGrid& grid, int row);
// The first row in view, and the width inside the list's frame that the rows have.
int topRow(forms::TStringGrid& grid);
int innerWidth(forms::TStringGrid& grid);
// What the pointer resting on the row shows in a tooltip; empty for none.
std::string toolTipAt(forms::TStringGrid& grid, int row);

// The form's outer bounds on the screen, a control's within the form's client area, the desktop.
Rect outerBounds(forms::TForm& form);
Rect bounds(forms::TControl& control);
Rect desktop();

// Pixels of the colour (0xRRGGBB) in the button as it draws itself now.
int pixelsOf(forms::TBitBtn& button, std::uint32_t rgb);
// The button shows a glyph beside its caption.
bool hasGlyph(forms::TBitBtn& button);

// Runs the action once the message loop runs.
void runSoon(std::function<void()> action);

// The button's state at each change of its enabled state.
class EnabledChanges {
public:
    struct Change {
        bool enabled;
        std::string caption;
        forms::TColor colour;
    };

    explicit EnabledChanges(forms::TBitBtn& button);
    ~EnabledChanges();
    EnabledChanges(const EnabledChanges&) = delete;
    EnabledChanges& operator=(const EnabledChanges&) = delete;

    std::vector<Change> changes;

    struct Native;

private:
    std::unique_ptr<Native> m_native;
};

} // namespace windowtest
