#pragma once

// Shows that a run which stopped with an error let go of every file it had opened.

#include "scratch_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace splitter::testing {

class OpenFiles {
public:
#ifdef _WIN32
    // Windows has no descriptor table to count; a file that this process still holds is one
    // that nobody can open without sharing.
    ::testing::AssertionResult noneLeftOpen() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratchPath())) {
            const HANDLE handle = ::CreateFileW(entry.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const std::u8string name = entry.path().u8string();
                return ::testing::AssertionFailure() << std::string(name.begin(), name.end())
                                                     << " is still held open (error " << ::GetLastError() << ")";
            }
            ::CloseHandle(handle);
        }
        return ::testing::AssertionSuccess();
    }
#else
    ::testing::AssertionResult noneLeftOpen() const
    {
        const int now = count();
        if (now == m_before) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << now - m_before << " more descriptors open than before";
    }

private:
    static int count()
    {
        return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
    }

    int m_before = count();
#endif
};

} // namespace splitter::testing
