// The window's list of files, on each system's own directory.

#include "window/FileList.h"

#include "tests/splitter/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace window {
namespace {

    using splitter::testing::ScratchDir;
    using splitter::testing::here;
    using splitter::testing::utf8Path;
    using splitter::testing::writeFile;

    // The file list comes in Explorer's order, whatever order the file system keeps (under Wine
    // a Linux one, unsorted, as a flash drive's would be).
    TEST(ListTextFiles, ListsInExplorersOrder)
    {
        // Declared first, so that it outlives everything else in the test.
        const ScratchDir dir;
        // Digits count as numbers, so 9 comes before 10 and файл2 before файл10. Letter case is
        // ignored, so a, B and Zeta follow one another, and ё sorts with е: Ель, then ёлка.
        std::vector<std::string> expected
            = { "1.TXT", "9.txt", "10.txt", "a.txt", "B.txt", "Zeta.Txt", "Арбуз.txt", "бублик.txt",
                  "Ель.txt", "ёлка.txt", "файл2.txt", "файл10.txt", "яма.TXT" };
#ifndef _WIN32
        // Off Windows a file name is plain bytes, so one that is not valid UTF-8 can exist: C4
        // must not be followed by E0. It is expected after all the readable names.
        expected.push_back("\xC4\xE0\xF2\xE0.txt");
#endif
        std::vector<std::string> created = expected;
        // The fixed seed makes every run of a build create the files in the same order, so a
        // failure can be repeated.
        std::shuffle(created.begin(), created.end(), std::mt19937(7));
        for (const std::string& name : created) {
            // Through u8string the bytes are taken as UTF-8; a narrow string would be read in the
            // system's code page on Windows.
            writeFile(std::filesystem::path(std::u8string(name.begin(), name.end())), "text");
        }
        writeFile("notes.doc", "not listed");
        std::vector<std::string> listed;
        for (const std::filesystem::path& name : listTextFiles(splitter::testing::here())) {
            const std::u8string utf8 = name.u8string();
            listed.emplace_back(utf8.begin(), utf8.end());
        }
        // Neither side is sorted here: the order itself is what is tested.
        EXPECT_EQ(listed, expected);
    }

    // A directory that the pattern matches is listed like a file, so that choosing it is refused
    // by the run (the core's tests), not hidden.
    TEST(ListTextFiles, ListsADirectoryAlone)
    {
        const ScratchDir dir;
        std::filesystem::create_directory(splitter::testing::scratchPath("x.txt"));
        // The path is the bare name, without the directory that was listed.
        EXPECT_EQ(listTextFiles(splitter::testing::here()), std::vector<std::filesystem::path> { "x.txt" });
    }

#ifdef _WIN32
    void setAttributes(const std::filesystem::path& name, DWORD attributes)
    {
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // test that called it goes on.
        ASSERT_TRUE(::SetFileAttributesW(splitter::testing::scratchPath(name).c_str(), attributes))
            << "error " << ::GetLastError();
    }

    TEST(ListTextFiles, ListsEveryEntryThatThePatternMatches)
    {
        const ScratchDir dir;
        // The last three must stay out: another ending after .txt, an ending cut short, and no dot
        // at all.
        for (const char* name : { "a.txt", "B.TXT", "c.Txt", "hidden.txt", "system.txt", "d.txt.bak", "e.tx", "etxt" }) {
            writeFile(name, "");
        }
        writeFile(utf8Path("Закон.txt"), "");
        std::filesystem::create_directory(splitter::testing::scratchPath("dir.txt"));
        setAttributes("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
        setAttributes("system.txt", FILE_ATTRIBUTE_SYSTEM);
        std::vector<std::filesystem::path> listed = listTextFiles(splitter::testing::here());
        // Both sides are sorted alike, because only the set of names matters here.
        std::sort(listed.begin(), listed.end());
        std::vector<std::filesystem::path> expected
            = { "B.TXT", "a.txt", "c.Txt", "dir.txt", "hidden.txt", "system.txt", utf8Path("Закон.txt") };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }

    TEST(ListTextFiles, EmptyDirectoryGivesNothing)
    {
        const ScratchDir dir;
        // Empty means without a match: the one file present has another extension.
        writeFile("a.doc", "");
        EXPECT_EQ(listTextFiles(splitter::testing::here()), std::vector<std::filesystem::path> {});
    }
#else
    TEST(ListTextFiles, ListsEveryEntryEndingInTxtWhateverItsCase)
    {
        const ScratchDir dir;
        // ".txt" is a name without an extension for std::filesystem::path, so a test of
        // extension() alone would miss it.
        for (const char* name : { "a.txt", "B.TXT", ".hidden.txt", "c.Txt", "d.txt.bak", "e.tx", "etxt", ".txt" }) {
            writeFile(name, "");
        }
        std::filesystem::create_directory(splitter::testing::scratchPath("dir.txt"));
        std::vector<std::filesystem::path> listed = listTextFiles(splitter::testing::here());
        std::sort(listed.begin(), listed.end());
        // The expected names stand in byte order, as the sort leaves them: the dot, then capitals,
        // then small letters. The extra parentheses keep the commas from splitting the macro's
        // arguments.
        EXPECT_EQ(listed,
            (std::vector<std::filesystem::path> { ".hidden.txt", ".txt", "B.TXT", "a.txt", "c.Txt", "dir.txt" }));
    }
#endif

} // namespace
} // namespace window
