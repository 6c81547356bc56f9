#pragma once

// What the fuzz targets share: a private scratch directory per process, and a failure that
// stops the fuzzer with a message it keeps beside the crashing input.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace splitter::fuzz {

[[noreturn]] inline void fail(std::string_view what)
{
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool condition, std::string_view what)
{
    if (!condition) {
        fail(what);
    }
}

// Made once per process under TMPDIR and never removed here: libFuzzer ends a process with
// _exit, so no destructor would run. The scripts point TMPDIR at a directory they remove.
inline const std::filesystem::path& scratchDirectory()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "docsplitter-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot make a scratch directory");
        }
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline void writeBytes(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "cannot write a scratch file");
}

} // namespace splitter::fuzz
