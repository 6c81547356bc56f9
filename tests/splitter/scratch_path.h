#pragma once

// Where the test helpers find a relative name: in the scratch directory of the test under way
// (or a folder of it that the test works in), never through the process's current directory,
// which no test changes.

#include <filesystem>

namespace splitter::testing {

namespace detail {
inline std::filesystem::path& activeDirectory()
{
    static std::filesystem::path directory;
    return directory;
}
} // namespace detail

// The name in the directory the test works in (no name: that directory); an absolute path, or
// any name outside a test, stays as it is.
inline std::filesystem::path scratchPath(const std::filesystem::path& name = {})
{
    const std::filesystem::path& active = detail::activeDirectory();
    if (active.empty()) {
        return name.empty() ? std::filesystem::path(".") : name;
    }
    if (name.is_absolute()) {
        return name;
    }
    return name.empty() || name == "." ? active : active / name;
}

// Makes a folder of the directory the test works in the one its helpers name files in, until
// it goes out of scope, as a user who works there would name them.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : m_previous(detail::activeDirectory())
    {
        detail::activeDirectory() = scratchPath(folder);
    }
    ~InFolder() { detail::activeDirectory() = m_previous; }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace splitter::testing
