// What only the Win32 backend shows: the owner-drawn button's looks in each state, the window's
// and the list-view's settings, the list-view's own keys and wheel, and the common controls that
// the manifest asks for. Run under Wine without a screen.

#include "driver.h"

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"
#include "window/forms/win32/Native.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using windowtest::pixelsOf;

class Win32Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = std::make_unique<forms::TApplication>();
        form = std::make_unique<forms::TForm>();
        form->SetBounds(0, 0, 337, 268);
        form->SetFont(forms::classicFont(), forms::clWindowText);
        grid = new forms::TStringGrid(form.get());
        grid->SetBounds(12, 8, 305, 161);
        grid->SetColCount(1);
        grid->SetRowCount(4);
        grid->SetColor(forms::clSilver);
        button = new forms::TBitBtn(form.get());
        button->SetBounds(12, 192, 305, 25);
        button->SetCaption("Разбить текстовый файл на фрагменты");
        button->SetFont(forms::classicFont(), forms::clBlack);
        button->SetKind(forms::bkOK);
        windowtest::showForm(*form);
    }
    void TearDown() override
    {
        form.reset();
        application.reset();
    }

    HWND list() const { return forms::win32::handleOf(*grid); }
    int selectedItem() const
    {
        return static_cast<int>(SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    std::unique_ptr<forms::TApplication> application;
    std::unique_ptr<forms::TForm> form;
    forms::TStringGrid* grid = nullptr;
    forms::TBitBtn* button = nullptr;
};

TEST_F(Win32Forms, theButtonDrawsItsCaptionInItsColourOnlyWhileEnabled)
{
    const struct {
        forms::TColor colour;
        bool enabled;
        bool redCaption;
        bool greenGlyph;
    } cases[] = {
        { forms::clBlack, true, false, true },
        { forms::clRed, true, true, true },
        { forms::clRed, false, false, false }, // greyed, glyph and caption
        { forms::clBlack, false, false, false },
    };
    for (const auto& c : cases) {
        button->SetFontColor(c.colour);
        button->SetEnabled(c.enabled);
        EXPECT_EQ(pixelsOf(*button, 0xFF0000) > 20, c.redCaption) << c.colour << " enabled " << c.enabled;
        EXPECT_EQ(windowtest::hasGlyph(*button), c.greenGlyph) << c.colour << " enabled " << c.enabled;
    }
}

TEST_F(Win32Forms, theFocusedButtonShowsAFocusRectangle)
{
    SetFocus(forms::win32::handleOf(*grid));
    const int withoutFocus = pixelsOf(*button, 0x000000);
    windowtest::pressKey(*grid, windowtest::Key::Tab);
    ASSERT_TRUE(windowtest::hasFocus(*button));
    EXPECT_GT(pixelsOf(*button, 0x000000), withoutFocus + 50);
}

TEST_F(Win32Forms, aButtonThatDisablesItselfWhileItWorksKeepsTheFocus)
{
    button->OnClick = [this] {
        button->SetEnabled(false);
        button->SetCaption("ГОТОВО!");
        button->SetEnabled(true);
    };
    windowtest::pressKey(*grid, windowtest::Key::Tab);
    ASSERT_TRUE(windowtest::hasFocus(*button));
    windowtest::pressKey(*button, windowtest::Key::Space);
    EXPECT_EQ(button->Caption(), "ГОТОВО!");
    EXPECT_TRUE(windowtest::hasFocus(*button));
    windowtest::pressKey(*button, windowtest::Key::Tab);
    EXPECT_TRUE(windowtest::hasFocus(*grid));
}

TEST_F(Win32Forms, theWindowAndTheListHaveTheirSettings)
{
    const auto style = static_cast<DWORD>(GetWindowLongW(forms::win32::handleOf(*form), GWL_STYLE));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
        static_cast<DWORD>(WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    const auto listStyle = static_cast<DWORD>(GetWindowLongW(list(), GWL_STYLE));
    EXPECT_EQ(listStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_EQ(listStyle & LVS_EDITLABELS, 0u);
    // One selected row, whatever the keys and clicks that would select more in a list-view: the
    // grid keeps it so itself, since a single-selection owner-data list is slow to move.
    windowtest::pressKey(*grid, windowtest::Key::Down, windowtest::Shift);
    windowtest::pressKey(*grid, windowtest::Key::End, windowtest::Shift);
    SendMessageW(list(), WM_KEYDOWN, 'A', 1); // as Ctrl+A once the modifier is held below
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        BYTE held[256];
        std::copy_n(keys, 256, held);
        held[VK_CONTROL] = 0x80;
        SetKeyboardState(held);
        SendMessageW(list(), WM_KEYDOWN, 'A', 1);
        SendMessageW(list(), WM_KEYDOWN, VK_SPACE, 1);
        SetKeyboardState(keys);
    }
    EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(selectedItem(), grid->Row() - 1);
    const auto extended = static_cast<DWORD>(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_NE(extended & LVS_EX_FULLROWSELECT, 0u);
    EXPECT_NE(extended & LVS_EX_GRIDLINES, 0u);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list(), LVM_GETBKCOLOR, 0, 0)), RGB(192, 192, 192));
    EXPECT_EQ(GetNextDlgTabItem(forms::win32::handleOf(*form), nullptr, FALSE), list());
}

TEST_F(Win32Forms, controlMovesTheSelectedRowAndTheWheelLeavesIt)
{
    ASSERT_EQ(grid->Row(), 1);
    windowtest::pressKey(*grid, windowtest::Key::Down, windowtest::Control);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(selectedItem(), 1);
    windowtest::pressKey(*grid, windowtest::Key::End, windowtest::Control);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(selectedItem(), 2);
    windowtest::pressKey(*grid, windowtest::Key::Space, windowtest::Control); // no way to select nothing
    EXPECT_EQ(selectedItem(), 2);

    const auto turn = [&](int delta) {
        SendMessageW(list(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
    };
    // The wheel scrolls (tools_cases.h); the row stays.
    turn(WHEEL_DELTA);
    EXPECT_EQ(grid->Row(), 3);
    turn(-2 * WHEEL_DELTA);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(selectedItem(), 2);
}

TEST_F(Win32Forms, theManifestBringsCommonControlsSix)
{
    // The list-view's window procedure lies in the module that made the list: common controls 6
    // live in the side-by-side store under their version, the older ones in the system folder.
    const auto procedure = reinterpret_cast<LPCWSTR>(GetClassLongPtrW(list(), GCLP_WNDPROC));
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, procedure, &module));
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    const std::wstring file(path);
    EXPECT_NE(file.find(L"common-controls"), std::wstring::npos) << forms::win32::utf8(file);
    EXPECT_NE(file.find(L"_6.0."), std::wstring::npos) << forms::win32::utf8(file);
}

// A deactivation and activation, as a switch to another window and back gives them: the
// control that had the focus has it again, not the form itself.
TEST_F(Win32Forms, theFocusComesBackWhenTheFormIsActivatedAgain)
{
    HWND window = forms::win32::handleOf(*form);
    for (forms::TControl* control : { static_cast<forms::TControl*>(button), static_cast<forms::TControl*>(grid) }) {
        SetFocus(forms::win32::handleOf(*control));
        SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
        SetFocus(nullptr);
        SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(GetFocus(), forms::win32::handleOf(*control));
    }
}

// The list's own search for what was typed: a name that begins with it, case ignored, from the
// item it starts at, round past the last; -1 when none does.
TEST_F(Win32Forms, theListFindsTheNameThatBeginsWithWhatWasTyped)
{
    const char* names[] = { "alpha.txt", "Beta.txt", "bravo.txt" };
    for (int row = 1; row <= 3; ++row) {
        grid->Cells(0, row) = names[row - 1];
    }
    const struct {
        const wchar_t* typed;
        int start;
        UINT flags;
        int found;
    } cases[] = {
        { L"b", 0, LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, 1 },
        { L"B", 2, LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, 2 },
        { L"B", 1, LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, 1 }, // the start itself is looked at
        { L"al", 1, LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, 0 },
        { L"al", 1, LVFI_PARTIAL | LVFI_STRING, -1 },
        { L"beta.TXT", 0, LVFI_STRING, 1 },
        { L"beta", 0, LVFI_STRING, -1 },
        { L"x", 0, LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, -1 },
    };
    for (const auto& c : cases) {
        // As the list asks its owner.
        NMLVFINDITEMW find {};
        find.hdr.hwndFrom = list();
        find.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list()));
        find.hdr.code = LVN_ODFINDITEMW;
        find.iStart = c.start;
        find.lvfi.flags = c.flags;
        find.lvfi.psz = c.typed;
        EXPECT_EQ(SendMessageW(forms::win32::handleOf(*form), WM_NOTIFY, find.hdr.idFrom, reinterpret_cast<LPARAM>(&find)),
            c.found)
            << c.start;
    }
}

// The header row has the rows' height in the screen's pixels, at whatever scale the screen is
// set to; the cross build's ctest runs this once more in a prefix at 144 pixels per inch, and
// says so in DOCSPLITTER_TEST_DPI.
TEST_F(Win32Forms, theHeaderRowScalesLikeTheRows)
{
    if (const char* dpi = std::getenv("DOCSPLITTER_TEST_DPI")) {
        ASSERT_EQ(grid->Scaled(96), std::atoi(dpi)) << "the prefix is not at the screen scale the test asks for";
    }
    RECT header {};
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETHEADER, 0, 0)), &header);
    RECT row {};
    row.left = LVIR_BOUNDS;
    SendMessageW(list(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    EXPECT_EQ(header.bottom - header.top, grid->Scaled(24));
    EXPECT_GE(row.bottom - row.top, grid->Scaled(24));
}

} // namespace
