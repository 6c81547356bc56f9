#include "cli/console.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <string>
#endif

namespace splitter::cli {

namespace {

#ifdef _WIN32
// The console behind the stream, or nothing when the stream goes to a file or a pipe.
HANDLE consoleOf(std::FILE* stream)
{
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
        return nullptr;
    }
    return handle;
}

struct Console {
    HANDLE handle; // nothing for a file or a pipe
    bool failed = false;
};

// Asked once per stream: the standard handles stay the process's for its life.
Console& consoleFor(std::FILE* stream)
{
    static Console consoles[2] = { { consoleOf(stdout) }, { consoleOf(stderr) } };
    return consoles[stream == stderr ? 1 : 0];
}

bool writeToConsole(HANDLE console, std::string_view text)
{
    if (text.empty()) {
        return true;
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    // Bytes that are not UTF-8 (none reach here: names are quoted first) become U+FFFD.
    const int size = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    std::wstring converted(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), wide);
    const wchar_t* at = converted.data();
    DWORD left = static_cast<DWORD>(converted.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, at, left, &written, nullptr) || written == 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}
#endif

} // namespace

bool writeText(std::FILE* stream, std::string_view text)
{
#ifdef _WIN32
    if (Console& console = consoleFor(stream); console.handle != nullptr) {
        // What the C library holds for the stream goes first, so that the order stays.
        std::fflush(stream);
        const bool written = writeToConsole(console.handle, text);
        console.failed = console.failed || !written;
        return written;
    }
#endif
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool writeFailed(std::FILE* stream)
{
    bool failed = std::ferror(stream) != 0;
#ifdef _WIN32
    failed = failed || consoleFor(stream).failed;
#endif
    return failed;
}

} // namespace splitter::cli
