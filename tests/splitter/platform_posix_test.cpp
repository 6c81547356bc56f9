// How the POSIX backend stands in for the target system's file behaviour.

#include "splitter/platform.h"

#include "splitter/cp1251.h"
#include "splitter/error.h"

#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace splitter::platform {
namespace {

using testing::cp1251;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

int errorCodeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const IoError& error) {
        return error.code();
    }
    return 0;
}

void makeReadOnly(const std::filesystem::path& name)
{
    std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);
}

TEST(Platform, ReadOnlyFileCanBeNeitherRecreatedNorErasedEvenByRoot)
{
    ScratchDir dir;
    writeFile("ro.txt", "keep me");
    makeReadOnly("ro.txt");
    EXPECT_EQ(errorCodeOf([] { createForWriting("ro.txt"); }), 5);
    EXPECT_EQ(errorCodeOf([] { erase("ro.txt"); }), 5);
    EXPECT_EQ(readFile("ro.txt"), "keep me");
}

TEST(Platform, CreateForWritingNeverFollowsALink)
{
    ScratchDir dir;
    writeFile("elsewhere.txt", "keep me");
    std::filesystem::create_symlink("elsewhere.txt", "output1.txt");
    EXPECT_NE(errorCodeOf([] { createForWriting("output1.txt"); }), 0);
    EXPECT_EQ(readFile("elsewhere.txt"), "keep me");

    // Erasing a link removes the link, never its target.
    erase("output1.txt");
    EXPECT_FALSE(std::filesystem::is_symlink("output1.txt"));
    EXPECT_EQ(readFile("elsewhere.txt"), "keep me");
}

TEST(Platform, ErrorsCarryTheTargetSystemsCodes)
{
    ScratchDir dir;
    std::filesystem::create_directory("dir.txt");
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    EXPECT_EQ(errorCodeOf([] { openForReading("missing.txt"); }), 2);
    EXPECT_EQ(errorCodeOf([] { openForReading("a.txt/x"); }), 3);
    EXPECT_EQ(errorCodeOf([] { openForReading("dir.txt"); }), 5);
    EXPECT_EQ(errorCodeOf([] { createForWriting("dir.txt"); }), 5);
    EXPECT_EQ(errorCodeOf([] { erase("missing.txt"); }), 2);
    EXPECT_EQ(errorCodeOf([] { erase("dir.txt"); }), 5);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace("a.txt", "b.txt"); }), 183);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace("a.txt", "dir.txt"); }), 183);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace("missing.txt", "c.txt"); }), 2);
    EXPECT_EQ(readFile("b.txt"), "b");
}

TEST(Platform, RenameMovesTheFile)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    renameNoReplace("a.txt", "c.txt");
    EXPECT_FALSE(std::filesystem::exists("a.txt"));
    EXPECT_EQ(readFile("c.txt"), "a");
}

TEST(Platform, IdentityTellsTwoNamesOfOneFileFromTwoFiles)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    std::filesystem::create_symlink("a.txt", "link.txt");
    std::filesystem::create_hard_link("a.txt", "hard.txt");
    EXPECT_EQ(identityOf("a.txt"), identityOf("link.txt"));
    EXPECT_EQ(identityOf("a.txt"), identityOf("hard.txt"));
    EXPECT_NE(identityOf("a.txt"), identityOf("b.txt"));
    EXPECT_EQ(identityOf("missing.txt"), std::nullopt);
    EXPECT_EQ(openForReading("link.txt").identity(), identityOf("a.txt"));
}

TEST(NativeFileName, DecodesWindows1251ToUtf8)
{
    EXPECT_EQ(nativeFileName(cp1251("2Закон «О связи».txt")).native(), "2Закон «О связи».txt");
    EXPECT_EQ(nativeFileName("\x98\x88.txt").native(), "\xC2\x98\xE2\x82\xAC.txt");
}

TEST(NativeFileName, CutsLongCyrillicNamesToTheFileSystemsLimitAtACharacterBoundary)
{
    // 150 two-byte letters, or a three-byte sign at the cut, would overrun 255 bytes.
    for (const std::string& base : {std::string(150, '\xE0'), std::string("a") + std::string(149, '\xB9')}) {
        const std::string name = nativeFileName(base + ".txt").native();
        EXPECT_LE(name.size(), 255U);
        EXPECT_TRUE(name.ends_with(".txt"));
        // Whole characters only, and as many as fit.
        const std::string decodedBase = name.substr(0, name.size() - 4);
        EXPECT_TRUE(cp1251ToUtf8(base).starts_with(decodedBase));
        EXPECT_GT(name.size(), 252U);
        ScratchDir dir;
        writeFile("a.txt", "a");
        renameNoReplace("a.txt", name);
        EXPECT_EQ(readFile(name), "a");
    }
}

TEST(NativeFileName, RefusesANulByte)
{
    EXPECT_NE(errorCodeOf([] { nativeFileName(std::string("a\0b.txt", 7)); }), 0);
}

TEST(ListTextFiles, ListsEveryEntryEndingInTxtWhateverItsCase)
{
    ScratchDir dir;
    for (const char* name : {"a.txt", "B.TXT", ".hidden.txt", "c.Txt", "d.txt.bak", "e.tx", "etxt", ".txt"}) {
        writeFile(name, "");
    }
    std::filesystem::create_directory("dir.txt");
    std::vector<std::filesystem::path> listed = listTextFiles();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::filesystem::path>{".hidden.txt", ".txt", "B.TXT", "a.txt", "c.Txt", "dir.txt"}));
}

} // namespace
} // namespace splitter::platform
