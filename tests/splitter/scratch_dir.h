#pragma once

// A fresh directory per test, made the current directory for the test's lifetime (the split
// run works in the current directory) and removed afterwards with everything in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace splitter::testing {

class ScratchDir {
public:
    ScratchDir()
        : m_previous(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "docsplitter-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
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
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + name.string());
    }
}

inline std::string readFile(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + name.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file of the directory (not below it), name -> content.
inline std::map<std::string, std::string> filesIn(const std::filesystem::path& dir = ".")
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.emplace(entry.path().filename().string(), readFile(entry.path()));
        }
    }
    return files;
}

} // namespace splitter::testing
