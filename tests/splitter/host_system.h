#pragma once

// What the tests run on, where it changes what they can measure: Wine stands in for Windows in
// the cross build's tests, and a few of its file behaviours differ from Windows; the sanitizers'
// own memory and descriptors would hide the program's.

#include "splitter/error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace splitter::testing {

// A directory opened as a file: POSIX says so, Windows only refuses access.
#ifdef _WIN32
inline constexpr Cause directoryOpenedAsFile = Cause::accessDenied;
inline constexpr const char* directoryOpenedAsFileText = "Permission denied";
#else
inline constexpr Cause directoryOpenedAsFile = Cause::isDirectory;
inline constexpr const char* directoryOpenedAsFileText = "Is a directory";
#endif

inline bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The sanitizer build enables both sanitizers; GCC names only AddressSanitizer in a macro.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

} // namespace splitter::testing
