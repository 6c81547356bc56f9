// Measures the window's start-up in a directory of many files, and the cost of one arrow key in
// the list afterwards: not a test, a measuring program (tests/window builds it for each backend).
//   window-startup [FILES]   (default 20000)
// Makes FILES empty *.txt files and one "zeta.txt" in a fresh temporary directory, then times,
// from the application object to the window shown with its list filled, then 200 presses of
// Down, and Shift+Z typed at the first row, which looks through every name to the last row.

#include "driver.h"
#include "window_test_support.h"

#include "window/Unit1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
int wmain(int argc, wchar_t** argv)
{
    const int files = argc > 1 ? std::max(1, _wtoi(argv[1])) : 20000;
#else
int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
#endif
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    windowtest::ScratchDir dir;
    for (int i = 0; i < files; ++i) {
        windowtest::writeFile("file" + std::to_string(i) + ".txt", "");
    }
    windowtest::writeFile("zeta.txt", "");

    const Clock::time_point started = Clock::now();
    forms::TApplication application;
    windowtest::startInScratch();
    forms::Application->CreateForm(Form1);
    windowtest::showForm(*Form1);
    windowtest::processEvents();
    const Clock::time_point shown = Clock::now();

    constexpr int presses = 200;
    std::vector<double> keys;
    for (int i = 0; i < presses; ++i) {
        const Clock::time_point before = Clock::now();
        windowtest::pressKey(*Form1->StringGrid1, windowtest::Key::Down);
        keys.push_back(milliseconds(Clock::now() - before));
    }
    std::sort(keys.begin(), keys.end());
    const bool moved = Form1->StringGrid1->Row() == presses + 1;

    Form1->StringGrid1->SetRow(1);
    const Clock::time_point typing = Clock::now();
    windowtest::typeText(*Form1->StringGrid1, "Z", windowtest::Shift);
    const double shiftZ = milliseconds(Clock::now() - typing);
    const bool found = Form1->StringGrid1->Row() == files + 1 && windowtest::selectedRows(*Form1->StringGrid1) == 1;

    std::printf("%d files: start-up %.0f ms (%d rows shown, row %d selected); Down: median %.2f ms, "
                "slowest %.2f ms, %s; Shift+Z to the last row: %.2f ms, %s\n",
        files + 1, milliseconds(shown - started), windowtest::shownRows(*Form1->StringGrid1), 1, keys[keys.size() / 2],
        keys.back(), moved ? "one row per key" : "NOT one row per key", shiftZ,
        found ? "one row selected" : "NOT the last row alone");
    return moved && found ? 0 : 1;
}
