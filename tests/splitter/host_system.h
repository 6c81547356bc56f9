#pragma once

// Wine stands in for Windows in the cross build's tests, and a few of its file behaviours
// differ from Windows; the tests that meet them ask.

#ifdef _WIN32
#include <windows.h>
#endif

namespace splitter::testing {

inline bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace splitter::testing
