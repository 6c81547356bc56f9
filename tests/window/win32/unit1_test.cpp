// The main window TForm1 of Unit1 on the Win32 backend: the shared behaviour cases, run under
// Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "case_scope.h"
#include "unit1_cases.h"
#include "tools_cases.h"

#include "window/forms/win32/Native.h"

#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace {

class Unit1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scope.emplace();
    }
    void TearDown() override
    {
        m_scope->closeApplication();
        EXPECT_EQ(Form1, nullptr); // the forms were destroyed with the application object
        m_scope.reset();
    }

private:
    std::optional<windowtest::CaseScope> m_scope;
};

#define UNIT1_TEST(name)                                                                                       \
    TEST_F(Unit1, name) { unit1cases::name(); }
UNIT1_CASES(UNIT1_TEST)
#undef UNIT1_TEST
#define TOOLS_TEST(name)                                                                                       \
    TEST_F(Unit1, name) { toolscases::name(); }
TOOLS_CASES(TOOLS_TEST)
#undef TOOLS_TEST

// While a run works: a timer runs and the window is painted, but a key is dropped and a close is
// refused, noted for the question whether to stop.
TEST_F(Unit1, busyWindowsPaintAndRunTimersButDropInputAndRefuseToClose)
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
        EXPECT_FALSE(PeekMessageW(&queued, form, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)); // dropped
        EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::none);
        Form1->Close();
        EXPECT_TRUE(windowtest::isShown(*Form1));
        EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::close);
        // The close box and Alt+F4, as the system queues them.
        PostMessageW(form, WM_NCLBUTTONDOWN, HTCLOSE, 0);
        busy.ProcessPaintMessages();
        EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::close);
        PostMessageW(form, WM_SYSKEYDOWN, VK_F4, 1 << 29);
        busy.ProcessPaintMessages();
        EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::close);
        // A close posted by the window manager (Wine's X11 driver), by taskkill or by the
        // taskbar; a move, which would start a loop of its own, is dropped.
        for (const auto& [message, command] : { std::pair<UINT, WPARAM> { WM_CLOSE, 0 }, { WM_SYSCOMMAND, SC_CLOSE } }) {
            PostMessageW(form, message, command, 0);
            busy.ProcessPaintMessages();
            EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::close) << message;
        }
        PostMessageW(form, WM_SYSCOMMAND, SC_MOVE, 0);
        busy.ProcessPaintMessages();
        EXPECT_EQ(busy.TakeRequest(), forms::BusyRequest::none);
        EXPECT_FALSE(PeekMessageW(&queued, form, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE));
        EXPECT_TRUE(windowtest::isShown(*Form1));
        // One that comes as the work ends is not kept to close the window afterwards.
        PostMessageW(form, WM_CLOSE, 0, 0);
    }
    windowtest::processEvents();
    EXPECT_TRUE(windowtest::isShown(*Form1));
    Form1->Close();
    EXPECT_FALSE(windowtest::isShown(*Form1));
}

// A click that another thread sends while a run works, as automation or an accessibility tool
// would, reaches no handler: the run is not entered a second time, and nothing is left to act
// afterwards.
TEST_F(Unit1, aClickSentFromAnotherThreadDuringARunStartsNothing)
{
    unit1cases::startOnThreeDocuments();
    const windowtest::BoxRecorder recorder;
    HWND form = forms::win32::handleOf(*Form1);
    HWND button = forms::win32::handleOf(*Form1->BitBtn1);
    std::atomic<bool> delivered { false };
    std::thread sender;
    windowtest::runSoon([&] {
        sender = std::thread([&] {
            SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
            delivered = true;
        });
        // The run reads its queue as here; a sent message is handled in any such read.
        for (int wait = 0; wait < 500 && !delivered; ++wait) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    });
    windowtest::pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    if (sender.joinable()) {
        sender.join();
    }
    windowtest::processEvents();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(recorder.boxes.empty()); // no box of the directory lock from an inner run
    EXPECT_EQ(Form1->BitBtn1->Caption(), unit1cases::doneCaption);
    EXPECT_EQ(windowtest::entries(), unit1cases::afterAWholeRun);
}

// The window manager's close box as Wine's X11 driver hands it over, a posted SC_CLOSE, asks
// too during a run; "Да" stops the run and closes the window.
TEST_F(Unit1, aPostedSystemCloseDuringARunAsksAndClosesOnYes)
{
    unit1cases::startOnThreeDocuments();
    windowtest::BoxRecorder recorder;
    recorder.press = "Да";
    windowtest::runSoon([] { PostMessageW(forms::win32::handleOf(*Form1), WM_SYSCOMMAND, SC_CLOSE, 0); });
    windowtest::pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Прервать разбиение?");
    EXPECT_FALSE(windowtest::isShown(*Form1));
    EXPECT_EQ(windowtest::entries(),
        (std::set<std::string> { "export.txt", windowtest::utf8Of(windowtest::finalName(2, "A")), "output3.txt" }));
}

// Moved to a screen of another scale, as the system tells it in WM_DPICHANGED: the window, its
// fonts, the rows and the layout follow at that scale, and back.
TEST_F(Unit1, aScreenOfAnotherScaleRescalesTheWindow)
{
    unit1cases::start();
    HWND form = forms::win32::handleOf(*Form1);
    HWND list = forms::win32::handleOf(*Form1->StringGrid1);
    HWND button = forms::win32::handleOf(*Form1->BitBtn1);
    const auto fontHeight = [](HWND window) {
        LOGFONTW font {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
        return static_cast<int>(font.lfHeight);
    };
    const int opened = Form1->Scaled(96);
    for (const int dpi : { 192, 144, 96, opened }) {
        const auto at = [dpi](int left, int top, int width, int height) {
            return windowtest::Rect { MulDiv(left, dpi, 96), MulDiv(top, dpi, 96), MulDiv(width, dpi, 96),
                MulDiv(height, dpi, 96) };
        };
        RECT outer {};
        GetWindowRect(form, &outer);
        RECT suggested { outer.left, outer.top, outer.left + MulDiv(337, dpi, 96), outer.top + MulDiv(268, dpi, 96) };
        SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        windowtest::processEvents();
        EXPECT_EQ(Form1->Scaled(96), dpi);
        EXPECT_EQ(windowtest::outerBounds(*Form1).width, MulDiv(337, dpi, 96)) << dpi;
        EXPECT_EQ(windowtest::outerBounds(*Form1).height, MulDiv(268, dpi, 96)) << dpi;
        EXPECT_EQ(windowtest::bounds(*Form1->StringGrid1), at(12, 8, 305, 161)) << dpi;
        EXPECT_EQ(windowtest::bounds(*Form1->BitBtn1), at(12, 192, 305, 25)) << dpi;
        EXPECT_EQ(windowtest::bounds(*Form1->Label1), at(12, 171, 305, 19)) << dpi;
        EXPECT_EQ(windowtest::rowHeight(*Form1->StringGrid1, 0), MulDiv(24, dpi, 96)) << dpi;
        EXPECT_EQ(windowtest::columnWidth(*Form1->StringGrid1, 0), windowtest::innerWidth(*Form1->StringGrid1)) << dpi;
        EXPECT_EQ(fontHeight(form), -MulDiv(11, dpi, 96)) << dpi;
        EXPECT_EQ(fontHeight(list), -MulDiv(11, dpi, 96)) << dpi;
        EXPECT_EQ(fontHeight(button), -MulDiv(11, dpi, 96)) << dpi;
    }
}

TEST_F(Unit1, theApplicationTitleIsTheProgramsName)
{
    EXPECT_EQ(forms::Application->Title(), "unit1_win32_test");
}

} // namespace
