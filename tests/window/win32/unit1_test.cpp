// The main window TForm1 of Unit1 on the Win32 backend: the shared behaviour cases, run under
// Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "unit1_cases.h"

#include "window/forms/win32/Native.h"

#include <memory>
#include <optional>

namespace {

class Unit1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.emplace();
        m_application = std::make_unique<forms::TApplication>();
    }
    void TearDown() override
    {
        forms::setModalHook({});
        m_application.reset();
        EXPECT_EQ(Form1, nullptr); // the forms were destroyed with the application object
        m_dir.reset();
    }

private:
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

#define UNIT1_TEST(name)                                                                                       \
    TEST_F(Unit1, name) { unit1cases::name(); }
UNIT1_CASES(UNIT1_TEST)
#undef UNIT1_TEST

// While a run works: a timer runs and the window is painted, but a key stays in the queue and a
// close is refused.
TEST_F(Unit1, busyWindowsPaintAndRunTimersButLeaveInputQueuedAndRefuseToClose)
{
    unit1cases::start();
    HWND form = forms::win32::handleOf(*Form1);
    static bool timerRan;
    timerRan = false;
    {
        forms::BusyWindows busy;
        const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR, DWORD) {
            timerRan = true;
        });
        InvalidateRect(form, nullptr, TRUE);
        PostMessageW(form, WM_KEYDOWN, VK_RETURN, 1);
        Sleep(50);
        busy.ProcessPaintMessages();
        KillTimer(nullptr, timer);
        EXPECT_TRUE(timerRan);
        RECT update;
        EXPECT_FALSE(GetUpdateRect(form, &update, FALSE)); // painted
        MSG queued;
        EXPECT_TRUE(PeekMessageW(&queued, form, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)); // still waiting
        Form1->Close();
        EXPECT_TRUE(Form1->Visible());
    }
    Form1->Close();
    EXPECT_FALSE(Form1->Visible());
}

TEST_F(Unit1, theApplicationTitleIsTheProgramsName)
{
    EXPECT_EQ(forms::Application->Title(), "unit1_win32_test");
}

} // namespace
