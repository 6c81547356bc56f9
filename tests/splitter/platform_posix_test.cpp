// How the POSIX backend stands in for the target system's file behaviour.

#include "splitter/platform.h"

#include "splitter/text.h"
#include "splitter/error.h"

#include "another_user.h"
#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace splitter::platform {
namespace {

using testing::cp1251;
using testing::readFile;
using testing::scratchPath;
using testing::here;
using testing::ScratchDir;
using testing::writeFile;

// The cause the operation failed with, or nothing where it succeeded.
std::optional<Cause> errorCodeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const IoError& error) {
        return error.cause();
    }
    return std::nullopt;
}

void makeReadOnly(const std::filesystem::path& name)
{
    std::filesystem::permissions(scratchPath(name), std::filesystem::perms::owner_read | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);
}

// The one table of error numbers: what each errno the run may meet means to it.
TEST(Platform, EachErrnoHasItsCause)
{
    const std::pair<int, Cause> cases[] = {
        {ENOENT, Cause::notFound},
        {ENOTDIR, Cause::pathNotFound},
        {EACCES, Cause::accessDenied},
        {EPERM, Cause::accessDenied},
        {EROFS, Cause::readOnlyDisk},
        {EBUSY, Cause::inUse},
        {ETXTBSY, Cause::inUse},
        {ENOSPC, Cause::diskFull},
        {EDQUOT, Cause::diskFull},
        {EEXIST, Cause::nameTaken},
        {ENAMETOOLONG, Cause::pathTooLong},
        {ENXIO, Cause::deviceGone},
        {ENODEV, Cause::deviceGone},
        {ESTALE, Cause::deviceGone},
        {ENOTCONN, Cause::deviceGone},
        {EMFILE, Cause::tooManyOpenFiles},
        {ENFILE, Cause::tooManyOpenFiles},
        {EISDIR, Cause::isDirectory},
        {ELOOP, Cause::isLink},
        {EFBIG, Cause::fileTooLarge},
        {EIO, Cause::deviceError},
        {EOPNOTSUPP, Cause::notSupported},
        {ENOMEM, Cause::noMemory},
        {EBADF, Cause::misuse},
        {EXDEV, Cause::other},
        {0, Cause::other},
    };
    for (const auto& [error, cause] : cases) {
        EXPECT_EQ(causeOf(error), cause) << "errno " << error;
    }
}

// strerror's words, which the tests' C locale gives in English; an unknown number is still told.
TEST(Platform, SystemMessageIsStrerrorsText)
{
    EXPECT_EQ(systemMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(systemMessage(ENOSPC), "No space left on device");
    EXPECT_EQ(systemMessage(EISDIR), "Is a directory");
    EXPECT_NE(systemMessage(99999).find("99999"), std::string::npos);
}

TEST(Platform, ReadOnlyFileCanBeNeitherRecreatedNorErasedEvenByRoot)
{
    ScratchDir dir;
    writeFile("ro.txt", "keep me");
    makeReadOnly("ro.txt");
    EXPECT_EQ(errorCodeOf([] { createForWriting(splitter::testing::here(), "ro.txt"); }), Cause::readOnlyFile);
    EXPECT_EQ(errorCodeOf([] { erase(splitter::testing::here(), "ro.txt"); }), Cause::readOnlyFile);
    EXPECT_EQ(readFile("ro.txt"), "keep me");
}

TEST(Platform, CreateForWritingNeverFollowsALink)
{
    ScratchDir dir;
    writeFile("elsewhere.txt", "keep me");
    std::filesystem::create_symlink("elsewhere.txt", scratchPath("output1.txt"));
    EXPECT_NE(errorCodeOf([] { createForWriting(splitter::testing::here(), "output1.txt"); }), std::nullopt);
    EXPECT_EQ(readFile("elsewhere.txt"), "keep me");

    // Erasing a link removes the link, never its target.
    erase(here(), "output1.txt");
    EXPECT_FALSE(std::filesystem::is_symlink(scratchPath("output1.txt")));
    EXPECT_EQ(readFile("elsewhere.txt"), "keep me");
}

TEST(Platform, ErrorsCarryTheTargetSystemsCodes)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("dir.txt"));
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    EXPECT_EQ(errorCodeOf([] { openForReading(scratchPath("missing.txt")); }), Cause::notFound);
    EXPECT_EQ(errorCodeOf([] { openForReading(scratchPath("a.txt/x")); }), Cause::pathNotFound);
    EXPECT_EQ(errorCodeOf([] { openForReading(scratchPath("dir.txt")); }), Cause::isDirectory);
    EXPECT_EQ(errorCodeOf([] { createForWriting(splitter::testing::here(), "dir.txt"); }), Cause::isDirectory);
    EXPECT_EQ(errorCodeOf([] { erase(splitter::testing::here(), "missing.txt"); }), Cause::notFound);
    EXPECT_EQ(errorCodeOf([] { erase(splitter::testing::here(), "dir.txt"); }), Cause::isDirectory);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace(splitter::testing::here(), "a.txt", "b.txt"); }), Cause::nameTaken);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace(splitter::testing::here(), "a.txt", "dir.txt"); }), Cause::nameTaken);
    EXPECT_EQ(errorCodeOf([] { renameNoReplace(splitter::testing::here(), "missing.txt", "c.txt"); }), Cause::notFound);
    EXPECT_EQ(readFile("b.txt"), "b");
}

// Each failed call on a file names that file and what was being done with it, the same for a
// file the run opened by name, one it has without a name and one it has closed; a call on names
// alone gives the code only.
TEST(Platform, ErrorsNameTheFileAndTheOperationWhereTheCallFailed)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    writeFile("ro.txt", "keep me");
    makeReadOnly("ro.txt");
    struct Case {
        const char* what;
        std::function<void()> call;
        Cause cause;
        FileOperation operation;
        std::filesystem::path name;
    };
    std::vector<Case> cases = {
        {"a missing source", [] { openForReading(scratchPath("missing.txt")); }, Cause::notFound, FileOperation::open,
            scratchPath("missing.txt")},
        {"a directory as source", [] { openForReading(scratchPath()); }, Cause::isDirectory, FileOperation::open, scratchPath()},
        {"a read-only fragment", [] { createForWriting(splitter::testing::here(), "ro.txt"); }, Cause::readOnlyFile, FileOperation::create, "ro.txt"},
        {"a full device", [] { createForWriting(splitter::testing::here(), "/dev/full").write("x", 1); }, Cause::diskFull, FileOperation::write,
            "/dev/full"},
        {"a closed file read", [] {
             NativeFile file = openForReading(scratchPath("a.txt"));
             file.close();
             char byte = 0;
             file.read(&byte, 1);
         }, Cause::misuse, FileOperation::read, scratchPath("a.txt")},
        {"a closed file closed", [] {
             NativeFile file = openForReading(scratchPath("a.txt"));
             file.close();
             file.close();
         }, Cause::misuse, FileOperation::close, scratchPath("a.txt")},
        {"a rename over a taken name", [] { renameNoReplace(splitter::testing::here(), "ro.txt", "a.txt"); }, Cause::nameTaken, FileOperation::none, ""},
    };
    if (unnamedFilesAvailable()) {
        cases.push_back({"a file without a name, linked over a taken name", [] {
                             UnnamedFile made = createUnnamed(splitter::testing::here(), "output1.txt");
                             ASSERT_EQ(made.outcome, UnnamedFile::Outcome::made);
                             linkUnnamed(splitter::testing::here(), made.file, "a.txt");
                         }, Cause::nameTaken, FileOperation::create, "a.txt"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_EQ(error.cause(), c.cause);
            EXPECT_EQ(error.operation(), c.operation);
            EXPECT_EQ(error.fileName(), c.name);
        }
    }
}

// In a sticky directory another user's file cannot lose a name that this process gives it, so
// it is given none, neither by what is held open nor by name: it would end with two.
TEST(Platform, NeverGivesASecondNameToAFileWhoseFirstCannotGo)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's file and a third user's process need root";
    }
    ScratchDir dir;
    const std::filesystem::path shared = scratchPath("shared");
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    writeFile(shared / "theirs.txt", "their bytes");
    ASSERT_EQ(::chown((shared / "theirs.txt").c_str(), 65534, 65534), 0);
    std::filesystem::permissions(shared / "theirs.txt", std::filesystem::perms::owner_read
            | std::filesystem::perms::owner_write | std::filesystem::perms::others_read
            | std::filesystem::perms::others_write);
    // Opened before the user changes: the scratch directory above it lets only its owner in.
    const Directory directory(shared);
    const std::optional<std::string> told = testing::runAsAnotherUser(54321, [&] {
        const int fd = ::openat(static_cast<int>(directory.nativeHandle()), "theirs.txt", O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return std::string("cannot open it");
        }
        const NativeFile file(fd, "theirs.txt");
        std::string result;
        try {
            result = nameOpenFile(directory, file, "final.txt") ? "named" : "not named";
        } catch (const IoError& error) {
            result = std::string("naming failed: ") + error.what();
        }
        return result + (errorCodeOf([&] { renameNoReplace(directory, "theirs.txt", "moved.txt"); }).has_value() ? ", not renamed" : ", renamed");
    });
    if (!told) {
        GTEST_SKIP() << "cannot run as another user here";
    }
    EXPECT_EQ(*told, "not named, not renamed");
    struct stat status {};
    ASSERT_EQ(::stat((shared / "theirs.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1U);
    EXPECT_FALSE(std::filesystem::exists(shared / "final.txt"));
    EXPECT_FALSE(std::filesystem::exists(shared / "moved.txt"));
    EXPECT_EQ(readFile(shared / "theirs.txt"), "their bytes");
}

TEST(Platform, RenameMovesTheFile)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    renameNoReplace(here(), "a.txt", "c.txt");
    EXPECT_FALSE(std::filesystem::exists(scratchPath("a.txt")));
    EXPECT_EQ(readFile("c.txt"), "a");
}

TEST(Platform, IdentityTellsTwoNamesOfOneFileFromTwoFiles)
{
    ScratchDir dir;
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    std::filesystem::create_symlink("a.txt", scratchPath("link.txt"));
    std::filesystem::create_hard_link(scratchPath("a.txt"), scratchPath("hard.txt"));
    EXPECT_EQ(identityOf(here(), "a.txt"), identityOf(here(), "link.txt"));
    EXPECT_EQ(identityOf(here(), "a.txt"), identityOf(here(), "hard.txt"));
    EXPECT_NE(identityOf(here(), "a.txt"), identityOf(here(), "b.txt"));
    EXPECT_EQ(identityOf(here(), "missing.txt"), std::nullopt);
    EXPECT_EQ(openForReading(scratchPath("link.txt")).identity(), identityOf(here(), "a.txt"));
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
        renameNoReplace(here(), "a.txt", name);
        EXPECT_EQ(readFile(name), "a");
    }
}

TEST(NativeFileName, RefusesANulByte)
{
    EXPECT_NE(errorCodeOf([] { nativeFileName(std::string("a\0b.txt", 7)); }), std::nullopt);
}

// Every control character in a name is refused with code 123, the code Windows gives for them:
// a name with an escape sequence or a line feed would garble any listing of the directory.
TEST(NativeFileName, RefusesEveryControlCharacter)
{
    for (int c = 1; c < 0x20; ++c) {
        const std::string name = "2a" + std::string(1, static_cast<char>(c)) + "b.txt";
        EXPECT_EQ(errorCodeOf([&] { nativeFileName(name); }), Cause::nameRefused) << "byte " << c;
    }
    for (const char c : {' ', '\x7F', '\x98', '\\'}) {
        EXPECT_EQ(errorCodeOf([&] { nativeFileName("2a" + std::string(1, c) + "b.txt"); }), std::nullopt) << int(c);
    }
}

#ifdef DOCSPLITTER_POSIX_ONLY
constexpr bool renamesByDescriptor = false;
#else
constexpr bool renamesByDescriptor = true;
#endif

// The open file gets the new name; the name it was written under goes only once the file is
// closed, and only while it still leads to that file. Here another program has put its own
// file there, while the fragment still has a second name: the fragment takes the final name,
// the other file stays.
TEST(RenameOpenFile, NamesWhatIsHeldAndLeavesAnotherFileUnderTheOldName)
{
    ScratchDir dir;
    writeFile("taken.txt", "older");
    std::optional<NativeFile> file = createNew(here(), "output1.txt");
    ASSERT_TRUE(file.has_value());
    file->write("fragment", 8);
    const FileIdentity written = file->identity().value();
    EXPECT_EQ(errorCodeOf([&] { nameOpenFile(splitter::testing::here(), *file, "taken.txt"); }), renamesByDescriptor ? std::optional(Cause::nameTaken) : std::nullopt);
    std::filesystem::create_hard_link(scratchPath("output1.txt"), scratchPath("second-name.txt"));
    writeFile("other.tmp", "another program's file");
    std::filesystem::rename(scratchPath("other.tmp"), scratchPath("output1.txt"));
    const bool named = nameOpenFile(here(), *file, "final.txt");
    EXPECT_EQ(named, renamesByDescriptor);
    if (!renamesByDescriptor) {
        GTEST_SKIP() << "this build renames by name, after closing";
    }
    file->close();
    completeRename(here(), written, "output1.txt", "final.txt");
    EXPECT_EQ(readFile("final.txt"), "fragment");
    EXPECT_EQ(readFile("output1.txt"), "another program's file");
    EXPECT_EQ(readFile("taken.txt"), "older");
}

// Until it is closed the file has both names; the close decides which one it keeps.
TEST(RenameOpenFile, KeepsTheNewNameOnlyOnceTheFileIsClosed)
{
    for (const bool closeFailed : {false, true}) {
        ScratchDir dir;
        std::optional<NativeFile> file = createNew(here(), "output1.txt");
        ASSERT_TRUE(file.has_value());
        file->write("fragment", 8);
        const FileIdentity written = file->identity().value();
        if (!nameOpenFile(here(), *file, "final.txt")) {
            EXPECT_FALSE(renamesByDescriptor);
            GTEST_SKIP() << "this build renames by name, after closing";
        }
        EXPECT_EQ(identityOf(here(), "output1.txt"), written);
        EXPECT_EQ(identityOf(here(), "final.txt"), written);
        file->close();
        if (closeFailed) {
            undoRename(here(), written, "output1.txt", "final.txt");
        } else {
            completeRename(here(), written, "output1.txt", "final.txt");
        }
        EXPECT_EQ(std::filesystem::exists(scratchPath("output1.txt")), closeFailed);
        EXPECT_EQ(std::filesystem::exists(scratchPath("final.txt")), !closeFailed);
        EXPECT_EQ(readFile(closeFailed ? "output1.txt" : "final.txt"), "fragment");
    }
}

// What another program put under the new name meanwhile is not the file, and stays.
TEST(RenameOpenFile, UndoLeavesAnotherFileUnderTheNewName)
{
    ScratchDir dir;
    std::optional<NativeFile> file = createNew(here(), "output1.txt");
    ASSERT_TRUE(file.has_value());
    const FileIdentity written = file->identity().value();
    if (!nameOpenFile(here(), *file, "final.txt")) {
        GTEST_SKIP() << "this build renames by name, after closing";
    }
    writeFile("other.tmp", "another program's file");
    std::filesystem::rename(scratchPath("other.tmp"), scratchPath("final.txt"));
    file->close();
    undoRename(here(), written, "output1.txt", "final.txt");
    EXPECT_EQ(readFile("final.txt"), "another program's file");
    EXPECT_EQ(identityOf(here(), "output1.txt"), written);
}

// The lock is flock on the directory, which holds between processes as between two opens
// in one: a child process is refused while the parent holds it, and free after.
TEST(DirectoryLock, KeepsAnotherProcessOut)
{
    ScratchDir dir;
    const auto childTries = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            int status = 0;
            try {
                const DirectoryLock lock{here()};
                status = lock.held() ? 0 : 2;
            } catch (const Refusal& refusal) {
                status = refusal.reason() == Refusal::Reason::directoryBusy ? 1 : 3;
            } catch (...) {
                status = 3;
            }
            ::_exit(status);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        const DirectoryLock lock{here()};
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(childTries(), 1);
    }
    EXPECT_EQ(childTries(), 0);
}

} // namespace
} // namespace splitter::platform
