#pragma once

// A fresh directory per test, removed afterwards with everything in it. For the test's lifetime
// it is the directory the helpers find relative names in (scratch_path.h), so that the test
// names its files as a user would, while the process's current directory stays where it was;
// the runs are handed it as their directory (here()).

#include "splitter/platform.h"

#include "scratch_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace splitter::testing {

// A file name given in UTF-8, whatever encoding the system's narrow names have.
inline std::filesystem::path utf8Path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Name(const std::filesystem::path& name)
{
    const std::u8string utf8 = name.u8string();
    return {utf8.begin(), utf8.end()};
}

class ScratchDir {
public:
    ScratchDir()
    {
        // create_directory() reports whether it made the directory, so a name that another
        // process took meanwhile is never shared.
        std::random_device random;
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        for (int attempt = 0; m_path.empty(); ++attempt) {
            if (attempt == 100) {
                throw std::runtime_error("cannot make a scratch directory in " + utf8Name(temp));
            }
            const std::filesystem::path candidate = temp / ("docsplitter-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                m_path = candidate;
            }
        }
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
        m_previousActive = detail::activeDirectory();
        detail::activeDirectory() = m_path;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        detail::activeDirectory() = m_previousActive;
        // Tests leave read-only files and directories behind; make them removable first.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previousActive;
    std::filesystem::path m_path;
};

// The directory that a test's runs write into: the one its files stand in.
inline platform::Directory here()
{
    return platform::Directory(scratchPath());
}

inline void writeFile(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(scratchPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + utf8Name(name));
    }
}

inline std::string readFile(const std::filesystem::path& name)
{
    std::ifstream in(scratchPath(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + utf8Name(name));
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file of the directory (not below it), UTF-8 name -> content.
inline std::map<std::string, std::string> filesIn(const std::filesystem::path& dir = ".")
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratchPath(dir))) {
        if (entry.is_regular_file()) {
            files.emplace(utf8Name(entry.path().filename()), readFile(entry.path()));
        }
    }
    return files;
}

} // namespace splitter::testing
