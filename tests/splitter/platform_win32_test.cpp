// The Win32 backend against the system's own file behaviour: attributes, sharing, renames
// that never replace, and its error codes passed through unchanged.

#include "splitter/platform.h"

#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "host_system.h"
#include "refusal_of.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace splitter::platform {
namespace {

using testing::cp1251;
using testing::crlf;
using testing::dateMarker;
using testing::filesIn;
using testing::readFile;
using testing::scratchPath;
using testing::here;
using testing::InFolder;
using testing::ScratchDir;
using testing::sourceMarker;
using testing::titleMarker;
using testing::utf8Path;
using testing::writeFile;

struct Failure {
    std::optional<Cause> cause; // nothing where the call succeeded
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
};

void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << (failure.cause ? static_cast<int>(*failure.cause) : -1) << " \"" << failure.message << '"';
}

Failure failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const IoError& error) {
        return {error.cause(), error.what()};
    }
    return {};
}

const Failure accessDenied{Cause::accessDenied, "Permission denied"};
const Failure readOnly{Cause::readOnlyFile, "Permission denied"};
const Failure sharingViolation{Cause::inUse, "Device or resource busy"};

void setAttributes(const std::filesystem::path& name, DWORD attributes)
{
    ASSERT_TRUE(::SetFileAttributesW(scratchPath(name).c_str(), attributes)) << "error " << ::GetLastError();
}

// Another holder of a file, as another process would open it.
class Holder {
public:
    Holder(const std::filesystem::path& name, DWORD access, DWORD share)
        : m_handle(::CreateFileW(scratchPath(name).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
        , m_error(m_handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0)
    {
    }
    ~Holder()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // 0 when the open succeeded, else the system's error.
    DWORD error() const { return m_error; }

private:
    HANDLE m_handle;
    DWORD m_error;
};

const std::string dateLine = "01.02.2003 " + dateMarker;
const std::string titleLine = titleMarker + ":";

struct Outcome {
    Failure failure;
    std::vector<std::string> notices;
};

Outcome splitExport()
{
    Outcome run;
    run.failure = failureOf([&] {
        splitRun(scratchPath("export.txt"), here(),
            {.notice = [&](const RenameFailure& failure) { run.notices.emplace_back(failure.finalName); }});
    });
    return run;
}

struct AttributeCase {
    const char* name;
    DWORD attributes;
    Failure run; // fresh creation erases what it can, and only a read-only file survives
    bool wineDiffers = false;
};

class AttributeFixture : public ::testing::TestWithParam<AttributeCase> {
protected:
    ScratchDir dir;
};

void PrintTo(const AttributeCase& attributeCase, std::ostream* out)
{
    *out << attributeCase.name;
}

// CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses each of these files rather than empty it.
TEST_P(AttributeFixture, CreateForWritingRefusesTheFile)
{
    writeFile("output2.txt", "keep me");
    setAttributes("output2.txt", GetParam().attributes);
    const Failure failure = failureOf([] { createForWriting(here(), "output2.txt"); });
    if (GetParam().wineDiffers && testing::runningUnderWine()) {
        GTEST_SKIP() << "Wine empties a hidden or system file here";
    }
    EXPECT_EQ(failure, GetParam().attributes == FILE_ATTRIBUTE_READONLY ? readOnly : accessDenied);
    setAttributes("output2.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile("output2.txt"), "keep me");
}

TEST_P(AttributeFixture, FreshCreationStopsTheRunOnlyForAReadOnlyFile)
{
    const std::string second = crlf({dateLine, "second"});
    writeFile("export.txt", "pre\r\n" + second);
    writeFile("output2.txt", "keep me");
    setAttributes("output2.txt", GetParam().attributes);
    EXPECT_EQ(splitExport().failure, GetParam().run);
    EXPECT_EQ(readFile(".txt"), "pre\r\n");
    if (GetParam().run == readOnly) {
        setAttributes("output2.txt", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(readFile("output2.txt"), "keep me");
    } else {
        EXPECT_FALSE(std::filesystem::exists(scratchPath("output2.txt")));
        EXPECT_EQ(readFile(" txt.txt"), second);
    }
}

INSTANTIATE_TEST_SUITE_P(Attributes, AttributeFixture,
    ::testing::Values(AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY, readOnly},
        AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN, {}, true},
        AttributeCase{"System", FILE_ATTRIBUTE_SYSTEM, {}, true}),
    [](const auto& info) { return info.param.name; });

TEST(Platform, ReadOnlyFileCannotBeErased)
{
    ScratchDir dir;
    writeFile("ro.txt", "keep me");
    setAttributes("ro.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(failureOf([] { erase(here(), "ro.txt"); }), accessDenied);
    setAttributes("ro.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile("ro.txt"), "keep me");
}

struct HolderCase {
    const char* name;
    DWORD access;
    DWORD share;
};

class HeldWorkingName : public ::testing::TestWithParam<HolderCase> {
protected:
    ScratchDir dir;
};

void PrintTo(const HolderCase& holderCase, std::ostream* out)
{
    *out << holderCase.name;
}

// A holder that does not share writing, or that writes itself: fresh creation swallows the
// failures of its first steps, and the create itself reports the sharing violation.
TEST_P(HeldWorkingName, StopsTheRunWithTheSharingViolation)
{
    writeFile("export.txt", "only\r\n");
    writeFile("output1.txt", "held");
    const Holder holder("output1.txt", GetParam().access, GetParam().share);
    ASSERT_EQ(holder.error(), 0U);
    EXPECT_EQ(splitExport().failure, sharingViolation);
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldWorkingName,
    ::testing::Values(HolderCase{"WritingSharingRead", GENERIC_WRITE, FILE_SHARE_READ},
        HolderCase{"WritingSharingAll", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        HolderCase{"ReadingSharingNothing", GENERIC_READ, 0},
        HolderCase{"ReadingSharingRead", GENERIC_READ, FILE_SHARE_READ}),
    [](const auto& info) { return info.param.name; });

// A reader that shares writing but not deleting keeps a working name from being erased, while
// the create could still open it: when that name is a hard link, the file behind it would be
// emptied under all its names. The run refuses it instead, and the file keeps its bytes.
TEST(HeldWorkingName, ThatIsAHardLinkIsNotEmptied)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("outside"));
    writeFile("outside/victim.txt", "not to be touched");
    writeFile("export.txt", "only\r\n");
    std::filesystem::create_hard_link(scratchPath("outside/victim.txt"), scratchPath("output1.txt"));
    {
        const Holder reader("output1.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_EQ(reader.error(), 0U);
        try {
            splitRun(scratchPath("export.txt"), here(), {.notice = [](const RenameFailure&) {}});
            ADD_FAILURE() << "the run went on through the hard link";
        } catch (const Refusal& error) {
            EXPECT_EQ(error.reason(), Refusal::Reason::linkedFile) << error.what();
            EXPECT_NE(std::string(error.what()).find("output1.txt"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(readFile("outside/victim.txt"), "not to be touched");
}

// A holder that shares writing but not deleting keeps a working name from being removed: the
// run writes nothing into a file it could not take away again, says why, and the file keeps its
// bytes.
TEST(HeldWorkingName, ThatCannotBeRemovedIsNeverWrittenInto)
{
    ScratchDir dir;
    writeFile("export.txt", crlf({"pre", dateLine, "second"}));
    writeFile("output2.txt", "another program's bytes");
    {
        const Holder reader("output2.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_EQ(reader.error(), 0U);
        EXPECT_EQ(testing::refusalOf([] { splitExport(); }), Refusal::Reason::notRemovable);
    }
    EXPECT_EQ(readFile("output2.txt"), "another program's bytes");
    EXPECT_EQ(readFile(".txt"), "pre\r\n");
}

TEST(Platform, OthersMayOnlyReadWhatTheRunHoldsOpen)
{
    ScratchDir dir;
    writeFile("source.txt", "s");
    const NativeFile source = openForReading(scratchPath("source.txt"));
    const NativeFile fragment = createForWriting(here(), "fragment.txt");
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(Holder("source.txt", GENERIC_READ, shareAll).error(), 0U);
    EXPECT_EQ(Holder("source.txt", GENERIC_WRITE, shareAll).error(), 32U);
    EXPECT_EQ(Holder("source.txt", GENERIC_READ, FILE_SHARE_READ).error(), 0U);
    // A fragment is open for writing, so a reader must allow writing by others.
    EXPECT_EQ(Holder("fragment.txt", GENERIC_READ, FILE_SHARE_READ).error(), 32U);
    EXPECT_EQ(Holder("fragment.txt", GENERIC_READ, shareAll).error(), 0U);
    EXPECT_EQ(Holder("fragment.txt", GENERIC_WRITE, shareAll).error(), 32U);
    for (const char* name : {"source.txt", "fragment.txt"}) {
        EXPECT_EQ(failureOf([&] { erase(here(), name); }), sharingViolation) << name;
        EXPECT_EQ(failureOf([&] { renameNoReplace(here(), name, "moved.txt"); }), sharingViolation) << name;
    }
}

TEST(Platform, ErrorsAreTheSystemsOwnCodes)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("dir.txt"));
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    EXPECT_EQ(failureOf([] { openForReading(scratchPath("missing.txt")); }), (Failure{Cause::notFound, "No such file or directory"}));
    EXPECT_EQ(failureOf([] { openForReading(scratchPath("nowhere\\a.txt")); }), (Failure{Cause::pathNotFound, "Path not found"}));
    EXPECT_EQ(failureOf([] { openForReading(scratchPath("dir.txt")); }), accessDenied);
    EXPECT_EQ(failureOf([] { createForWriting(splitter::testing::here(), "dir.txt"); }), (Failure{Cause::isDirectory, "Is a directory"}));
    EXPECT_EQ(failureOf([] { erase(splitter::testing::here(), "missing.txt"); }), (Failure{Cause::notFound, "No such file or directory"}));
    EXPECT_EQ(failureOf([] { erase(splitter::testing::here(), "dir.txt"); }), accessDenied);
    EXPECT_EQ(failureOf([] { renameNoReplace(splitter::testing::here(), "a.txt", "b.txt"); }), (Failure{Cause::nameTaken, "File exists"}));
    EXPECT_EQ(failureOf([] { renameNoReplace(splitter::testing::here(), "a.txt", "dir.txt"); }), (Failure{Cause::nameTaken, "File exists"}));
    EXPECT_EQ(failureOf([] { renameNoReplace(splitter::testing::here(), "missing.txt", "c.txt"); }), (Failure{Cause::notFound, "No such file or directory"}));
    EXPECT_EQ(failureOf([] { renameNoReplace(splitter::testing::here(), "a.txt", "a*b.txt"); }), (Failure{Cause::nameRefused, "Invalid file name"}));
    EXPECT_EQ(readFile("a.txt"), "a");
    EXPECT_EQ(readFile("b.txt"), "b");
}

TEST(Platform, IdentityTellsTwoNamesOfOneFileFromTwoFiles)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    std::filesystem::create_hard_link(scratchPath("a.txt"), scratchPath("hard.txt"));
    EXPECT_EQ(identityOf(here(), "a.txt"), identityOf(here(), "hard.txt"));
    EXPECT_EQ(identityOf(here(), "A.TXT"), identityOf(here(), "a.txt"));
    EXPECT_NE(identityOf(here(), "a.txt"), identityOf(here(), "b.txt"));
    EXPECT_EQ(identityOf(here(), "missing.txt"), std::nullopt);
    EXPECT_EQ(openForReading(scratchPath("hard.txt")).identity(), identityOf(here(), "a.txt"));
    // Even a file that another holds without any sharing tells which it is.
    const Holder exclusive("b.txt", GENERIC_READ, 0);
    ASSERT_EQ(exclusive.error(), 0U);
    EXPECT_NE(identityOf(here(), "b.txt"), std::nullopt);
}

// The fragment moves with the handle the run holds, so that no other file can take its place
// under the working name first; the target is never replaced. Should the close fail, the undo
// moves it back to its working name.
TEST(Platform, AnOpenFragmentIsRenamedByItsHandle)
{
    for (const bool closeFailed : {false, true}) {
        ScratchDir dir;
        writeFile("taken.txt", "older");
        bool byHandle = false;
        {
            std::optional<NativeFile> file = createNew(here(), "output1.txt");
            ASSERT_TRUE(file.has_value());
            file->write("abc", 3);
            const FileIdentity written = file->identity().value();
            EXPECT_EQ(failureOf([&] { nameOpenFile(splitter::testing::here(), *file, "taken.txt"); }), (Failure{Cause::nameTaken, "File exists"}));
            byHandle = nameOpenFile(splitter::testing::here(), *file, "final.txt");
            file->close();
            if (byHandle && closeFailed) {
                undoRename(here(), written, "output1.txt", "final.txt");
            } else if (byHandle) {
                completeRename(here(), written, "output1.txt", "final.txt");
            }
        }
        if (!byHandle) {
            // Then the run renames by name after closing, as it does where handles cannot be renamed.
            EXPECT_TRUE(testing::runningUnderWine()) << "Windows refused to rename an open file by its handle";
            GTEST_SKIP() << "this Wine cannot rename a file by its handle";
        }
        EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{
                                 {"taken.txt", "older"}, {closeFailed ? "output1.txt" : "final.txt", "abc"}}));
    }
}

// The directory's lock is a hidden file that lives as long as the run; a file of that name that
// a user keeps there is held as the lock too, and keeps its bytes.
TEST(DirectoryLock, IsAHiddenFileThatGoesWithTheRun)
{
    ScratchDir dir;
    {
        const DirectoryLock lock{here()};
        ASSERT_TRUE(lock.held());
        const DWORD attributes = ::GetFileAttributesW(scratchPath("docsplitter.lock").c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0U);
        EXPECT_EQ(testing::refusalOf([] { DirectoryLock{here()}; }), Refusal::Reason::directoryBusy);
    }
    EXPECT_EQ(::GetFileAttributesW(scratchPath("docsplitter.lock").c_str()), INVALID_FILE_ATTRIBUTES);
    writeFile("docsplitter.lock", "a user's file");
    {
        const DirectoryLock lock{here()};
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(testing::refusalOf([] { DirectoryLock{here()}; }), Refusal::Reason::directoryBusy);
    }
    EXPECT_EQ(readFile("docsplitter.lock"), "a user's file");
}

// Anything in the lock file's place that cannot be held as the lock stops the run before it
// touches anything, with the reason: a directory of that name once let every run in.
TEST(DirectoryLock, ThatCannotBeTakenStopsTheRun)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("docsplitter.lock"));
    writeFile("export.txt", crlf({"pre", dateLine, "x"}));
    try {
        const DirectoryLock lock{here()};
        ADD_FAILURE() << "a directory was taken for the lock";
    } catch (const Refusal& error) {
        EXPECT_EQ(error.reason(), Refusal::Reason::directoryNotLockable);
        EXPECT_STREQ(error.what(), "cannot lock the directory for the split: docsplitter.lock is a directory, and"
                                   " the split needs that name for its lock file; remove or rename it");
    }
    EXPECT_EQ(testing::refusalOf([] { splitExport(); }), Refusal::Reason::directoryNotLockable);
    EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"export.txt", crlf({"pre", dateLine, "x"})}}));
}

TEST(NativeFileName, DecodesWindows1251ToUtf16)
{
    EXPECT_EQ(nativeFileName(cp1251("2Закон «О связи» №5 €.txt")).native(), L"2Закон «О связи» №5 €.txt");
    // A name in the directory, never a path: a title chooses no directory.
    EXPECT_EQ(failureOf([] { nativeFileName("2sub/name.txt"); }).cause, Cause::nameRefused);
}

// What a Windows name cannot hold becomes a space, and a run of spaces one space, so that a
// title with such a character still names its fragment; a backslash names no directory then.
TEST(NativeFileName, TurnsWhatAWindowsNameCannotHoldIntoSpaces)
{
    struct Case {
        std::string finalName;
        std::wstring native;
    };
    const Case cases[] = {
        {cp1251("7Закон № 5 | ред .txt"), L"7Закон № 5 ред .txt"},
        {"2sub\\name.txt", L"2sub name.txt"},
        {"2a*b\\c|d.txt", L"2a b c d.txt"},
        {std::string("2a\0b.txt", 8), L"2a b.txt"},
        {"2tab\there \x1b[31m.txt", L"2tab here [31m.txt"},
        {"2 * | .txt", L"2 .txt"},
    };
    for (const Case& nameCase : cases) {
        EXPECT_EQ(nativeFileName(nameCase.finalName).native(), nameCase.native) << nameCase.finalName;
    }
    EXPECT_EQ(nativeFileName("2a|b.txt", TextEncoding::utf8).native(), L"2a b.txt");
}

// NTFS holds at most 255 UTF-16 units in a name: a title outside the Basic Multilingual Plane,
// two units a character, is cut before ".txt" at a character, never inside a surrogate pair.
TEST(NativeFileName, CutsToTwoHundredFiftyFiveUnitsAtACharacter)
{
    const std::string face = "\xF0\x9F\x98\x80"; // U+1F600, two units
    for (const std::string& number : {std::string("7"), std::string("78")}) {
        std::string finalName = number;
        for (int i = 0; i < 149; ++i) {
            finalName += face;
        }
        const std::wstring native = nativeFileName(finalName + ".txt", TextEncoding::utf8).native();
        // 1 + 125 pairs, or 2 + 124 pairs: the next pair would pass 251 units.
        EXPECT_EQ(native.size(), number.size() == 1 ? 255U : 254U) << number;
        EXPECT_TRUE(native.ends_with(L"\xD83D\xDE00.txt")) << number;
    }
    // Windows-1251 names, 150 characters at most, are never cut.
    std::string longest = "7";
    for (int i = 0; i < 149; ++i) {
        longest += cp1251("я");
    }
    EXPECT_EQ(nativeFileName(longest + ".txt").native().size(), 154U);
}

// A title is outside input: its backslash would name a directory, and a link planted under that
// directory's name would send the fragment anywhere. It becomes a space, as in the name rules,
// and the fragment takes that name in this directory, whatever stands there.
TEST(SplitRun, BackslashInTitleNeverMovesTheFragmentOutOfTheDirectory)
{
    enum class Planted { nothing, directory, directoryLink };
    for (const Planted planted : {Planted::nothing, Planted::directory, Planted::directoryLink}) {
        ScratchDir dir;
        std::filesystem::create_directory(scratchPath("outside"));
        std::filesystem::create_directory(scratchPath("work"));
        const InFolder inWork("work");
        const std::string title = cp1251("Том\\глава") + sourceMarker;
        writeFile("export.txt", crlf({dateLine, titleLine, title}));
        if (planted == Planted::directory) {
            std::filesystem::create_directory(scratchPath(utf8Path("2Том")));
        } else if (planted == Planted::directoryLink
            && !::CreateSymbolicLinkW(scratchPath(utf8Path("2Том")).c_str(), L"..\\outside",
                SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
            continue; // no links here: the plain directory shows the same
        }
        const Outcome run = splitExport();
        EXPECT_EQ(run.failure, Failure{});
        EXPECT_EQ(run.notices, std::vector<std::string>{});
        EXPECT_EQ(readFile(nativeFileName("2" + title + ".txt")), crlf({dateLine, titleLine, title}));
        EXPECT_EQ(nativeFileName("2" + title + ".txt").native(), utf8Path("2Том глава").native()
            + nativeFileName(sourceMarker + ".txt").native());
        std::error_code none;
        EXPECT_TRUE(std::filesystem::is_empty(scratchPath("../outside"), none));
        if (planted == Planted::directory) {
            EXPECT_TRUE(std::filesystem::is_empty(scratchPath(utf8Path("2Том")), none));
        }
    }
}

// "Закон № 5 | ред." names its fragment "2Закон № 5 ред ...", and where that name is taken the
// notice shows it as the system was asked for it.
TEST(SplitRun, TitleWithCharactersAWindowsNameCannotHoldNamesItsFragment)
{
    for (const bool taken : {false, true}) {
        ScratchDir dir;
        const std::string title = cp1251("Закон № 5 | ред.*") + sourceMarker;
        writeFile("export.txt", crlf({"pre", dateLine, titleLine, title}));
        std::string finalName = "2" + title;
        deriveFinalName(finalName);
        const std::filesystem::path native = nativeFileName(finalName);
        EXPECT_EQ(native, utf8Path("2Закон № 5 ред Источник публикации.txt"));
        if (taken) {
            writeFile(native, "someone else's file");
        }
        std::vector<std::string> shown;
        splitRun(scratchPath("export.txt"), here(), {.notice = [&](const RenameFailure& failure) {
            if (failure.workingName == "output2.txt") {
                shown.emplace_back(failure.shownName);
            }
        }});
        if (taken) {
            EXPECT_EQ(shown, std::vector<std::string>{nameForMessage(native)});
            EXPECT_EQ(readFile("output2.txt"), crlf({dateLine, titleLine, title}));
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(readFile(native), crlf({dateLine, titleLine, title}));
        }
    }
}

// The host's name of a file under Wine, which gives it; empty elsewhere.
std::string hostName(const std::filesystem::path& name)
{
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    char* const given = unixName(std::filesystem::absolute(name).c_str());
    if (given == nullptr) {
        return {};
    }
    std::string result = given;
    ::HeapFree(::GetProcessHeap(), 0, given);
    return result;
}

// A link made by the host system under Wine, which runs the host's own programs: `ln -s`.
bool makeHostLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    const std::string from = hostName(target);
    const std::string to = hostName(link);
    if (from.empty() || to.empty()) {
        return false;
    }
    std::wstring command = L"ln -s " + std::filesystem::path(from).native() + L" " + std::filesystem::path(to).native();
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
            &process)) {
        return false;
    }
    // Wine cannot wait for a host program, so the link is waited for, a bounded while.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int wait = 0; wait < 200; ++wait) {
        if (::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        ::Sleep(50);
    }
    return false;
}

// An older working name that is a link goes as the link it is, never the file it points to.
// Wine shows a link of the host as that file whatever the flags, so there the run cannot remove
// it and stops as for any link it cannot open as a link.
TEST(SplitRun, OlderWorkingNameThatIsALinkNeverTakesItsTargetWithIt)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("outside"));
    writeFile("outside/victim.txt", "not to be touched");
    std::filesystem::create_directory(scratchPath("work"));
    const InFolder inWork("work");
    const std::filesystem::path link = scratchPath("output2.txt");
    const bool systemLink
        = ::CreateSymbolicLinkW(link.c_str(), L"..\\outside\\victim.txt", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool hostLink
        = !systemLink && testing::runningUnderWine() && makeHostLink(scratchPath("../outside/victim.txt"), link);
    if (!systemLink && !hostLink) {
        GTEST_SKIP() << "no symbolic links here";
    }
    writeFile("export.txt", crlf({"pre", dateLine, "second"}));
    const Outcome run = splitExport();
    EXPECT_EQ(readFile("../outside/victim.txt"), "not to be touched");
    if (hostLink) {
        EXPECT_EQ(run.failure.cause, Cause::isLink) << run.failure.message;
    } else {
        EXPECT_EQ(run.failure, Failure{});
        EXPECT_EQ(readFile(" txt.txt"), crlf({dateLine, "second"}));
    }
}

// The one table of error numbers: what each GetLastError() code the run may meet means to it.
TEST(Platform, EachSystemErrorHasItsCause)
{
    const std::pair<DWORD, Cause> cases[] = {
        {ERROR_FILE_NOT_FOUND, Cause::notFound},
        {ERROR_PATH_NOT_FOUND, Cause::pathNotFound},
        {ERROR_ACCESS_DENIED, Cause::accessDenied},
        {ERROR_WRITE_PROTECT, Cause::readOnlyDisk},
        {ERROR_SHARING_VIOLATION, Cause::inUse},
        {ERROR_LOCK_VIOLATION, Cause::inUse},
        {ERROR_DISK_FULL, Cause::diskFull},
        {ERROR_HANDLE_DISK_FULL, Cause::diskFull},
        {ERROR_ALREADY_EXISTS, Cause::nameTaken},
        {ERROR_FILE_EXISTS, Cause::nameTaken},
        {ERROR_INVALID_NAME, Cause::nameRefused},
        {ERROR_FILENAME_EXCED_RANGE, Cause::pathTooLong},
        {ERROR_NOT_READY, Cause::deviceGone},
        {ERROR_BAD_NETPATH, Cause::deviceGone},
        {ERROR_NETNAME_DELETED, Cause::deviceGone},
        {ERROR_TOO_MANY_OPEN_FILES, Cause::tooManyOpenFiles},
        {ERROR_CANT_RESOLVE_FILENAME, Cause::isLink},
        {ERROR_FILE_TOO_LARGE, Cause::fileTooLarge},
        {ERROR_IO_DEVICE, Cause::deviceError},
        {ERROR_NOT_SUPPORTED, Cause::notSupported},
        {ERROR_NOT_ENOUGH_MEMORY, Cause::noMemory},
        {ERROR_INVALID_HANDLE, Cause::misuse},
        {ERROR_NOT_SAME_DEVICE, Cause::other},
    };
    for (const auto& [code, cause] : cases) {
        EXPECT_EQ(causeOf(static_cast<int>(code)), cause) << "error " << code;
    }
}

// The system's own words, without the period and line break it ends them with.
TEST(Platform, SystemMessageIsTheSystemsText)
{
    const std::string text = systemMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(systemMessage(0x2000FFFF).find(std::to_string(0x2000FFFF)), std::string::npos);
}

TEST(SplitRun, ListedDirectoryAsSourceIsAccessDenied)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("x.txt"));
    EXPECT_EQ(failureOf([] { splitRun(scratchPath("x.txt"), splitter::testing::here(), {.notice = [](const RenameFailure&) {}}); }),
        accessDenied);
    EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{}));
}

} // namespace
} // namespace splitter::platform
