// Split runs on file systems that fail under them: full disks, too many open files, a source
// that changes while it is read, links planted under working names, a read-only directory,
// a fault at any single system call, and a line far larger than any buffer. Mounting needs
// root; without it those cases skip.

#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"
#include "splitter/text_file.h"

#include "another_user.h"
#include "call_faults.h"
#include "cp1251_literals.h"
#include "host_system.h"
#include "no_loss.h"
#include "scratch_dir.h"
#include "single_fault.h"
#include "whole_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// --- System calls that another process races ---------------------------------------------
// This program's own definitions of these calls come before the C library's, so a test can act
// at the exact moment between two steps of a run, as another process could by chance. With no
// hook set they make the plain system call.

namespace {

struct RaceHooks {
    // Before a name is unlinked; an errno value makes the call fail with it instead.
    std::function<int(std::string_view name)> beforeUnlink;
    std::function<void(std::string_view name)> afterUnlink;
    // Before a file is given a new name, by rename or by link.
    std::function<void(std::string_view newName)> beforeNaming;
    // Links of a descriptor itself refused, as kernels before 6.10 refuse them to anybody
    // without a privilege; counted.
    bool refuseLinkingDescriptors = false;
    int refusedDescriptorLinks = 0;
    // No /proc mounted either: a run renames by name, after the close.
    bool withoutProc = false;
    // Nor renameat2(), as on other POSIX systems: the rename by name is a link and an unlink.
    bool withoutRenameat2 = false;
    // A link to one of these names fails with this error, as a full disk fails it.
    std::set<std::string, std::less<>> linksRefused = {};
    int linkError = ENOSPC;
};

RaceHooks raceHooks;

// A hook runs once at most per call and never for the calls it makes itself.
template <typename Hook, typename... Args>
auto runHook(Hook& hook, Args... args)
{
    Hook taken = std::exchange(hook, nullptr);
    if constexpr (std::is_void_v<decltype(taken(args...))>) {
        if (taken) {
            taken(args...);
        }
        hook = std::move(taken);
    } else {
        decltype(taken(args...)) result{};
        if (taken) {
            result = taken(args...);
        }
        hook = std::move(taken);
        return result;
    }
}

} // namespace

extern "C" int unlink(const char* name) noexcept
{
    if (const int error = runHook(raceHooks.beforeUnlink, std::string_view(name)); error != 0) {
        errno = error;
        return -1;
    }
    const int result = systemCallResult(
        withFault(faultDue(Call::unlink), [&] { return ::syscall(SYS_unlinkat, AT_FDCWD, name, 0); }));
    const int error = errno;
    if (result == 0) {
        runHook(raceHooks.afterUnlink, std::string_view(name));
    }
    errno = error;
    return result;
}

extern "C" int unlinkat(int directory, const char* name, int flags) noexcept
{
    if (const int error = runHook(raceHooks.beforeUnlink, std::string_view(name)); error != 0) {
        errno = error;
        return -1;
    }
    const int result = systemCallResult(
        withFault(faultDue(Call::unlink), [&] { return ::syscall(SYS_unlinkat, directory, name, flags); }));
    const int error = errno;
    if (result == 0) {
        runHook(raceHooks.afterUnlink, std::string_view(name));
    }
    errno = error;
    return result;
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    if (((flags & AT_EMPTY_PATH) != 0 && raceHooks.refuseLinkingDescriptors)
        || (raceHooks.withoutProc && std::string_view(from).starts_with("/proc/"))) {
        ++raceHooks.refusedDescriptorLinks;
        errno = ENOENT;
        return -1;
    }
    if (raceHooks.linksRefused.contains(std::string_view(to))) {
        errno = raceHooks.linkError;
        return -1;
    }
    runHook(raceHooks.beforeNaming, std::string_view(to));
    return systemCallResult(
        withFault(faultDue(Call::link), [&] { return ::syscall(SYS_linkat, fromDir, from, toDir, to, flags); }));
}

extern "C" int access(const char* name, int mode) noexcept
{
    if (raceHooks.withoutProc && std::string_view(name).starts_with("/proc")) {
        errno = ENOENT;
        return -1;
    }
    return systemCallResult(::syscall(SYS_faccessat, AT_FDCWD, name, mode));
}

extern "C" int link(const char* from, const char* to) noexcept
{
    runHook(raceHooks.beforeNaming, std::string_view(to));
    return systemCallResult(
        withFault(faultDue(Call::link), [&] { return ::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0); }));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    if (raceHooks.withoutRenameat2) {
        errno = ENOSYS;
        return -1;
    }
    runHook(raceHooks.beforeNaming, std::string_view(to));
    return systemCallResult(withFault(
        faultDue(Call::rename), [&] { return ::syscall(SYS_renameat2, fromDir, from, toDir, to, flags); }));
}

namespace splitter {
namespace {

namespace fs = std::filesystem;
using testing::cp1251;
using testing::crlf;
using testing::dateMarker;
using testing::readFile;
using testing::readWholeLine;
using testing::RunRecord;
using testing::sanitized;
using testing::scratchPath;
using testing::here;
using testing::InFolder;
using testing::ScratchDir;
using testing::Snapshot;
using testing::sourceMarker;
using testing::titleMarker;
using testing::writeFile;

const std::string dateLine = "01.02.2003 " + dateMarker + cp1251("нистерства");

// Lines of 100 bytes, each followed by CR LF, `bytes` in all.
std::string body(std::size_t bytes)
{
    const std::string line = std::string(98, 'x') + "\r\n";
    std::string text;
    while (text.size() + line.size() <= bytes) {
        text += line;
    }
    return text;
}

// A small tmpfs of our own, unmounted again whatever the test does.
class Tmpfs {
public:
    Tmpfs(const fs::path& where, const std::string& options)
        : m_where(fs::absolute(scratchPath(where)))
        , m_options(options)
    {
        fs::create_directories(m_where);
        if (::geteuid() != 0) {
            m_refusal = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", m_where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, m_options.c_str()) != 0) {
            m_refusal = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
        } else {
            m_mounted = true;
        }
    }
    ~Tmpfs()
    {
        if (m_mounted) {
            ::umount2(m_where.c_str(), MNT_DETACH);
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Why the test cannot run here, or nothing when the file system is in place.
    const std::optional<std::string>& refusal() const { return m_refusal; }

    void remountReadOnly()
    {
        const std::string options = m_options;
        if (::mount(nullptr, m_where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
            m_refusal = std::string("remounting read-only is not permitted here: ") + std::strerror(errno);
        }
    }

    const fs::path& path() const { return m_where; }

private:
    fs::path m_where;
    std::string m_options;
    bool m_mounted = false;
    std::optional<std::string> m_refusal;
};

std::optional<IoError> runAndCatch(const fs::path& source, const platform::Directory& directory, RunRecord& record,
    std::optional<SplitSummary>& summary)
{
    try {
        summary = splitRun(scratchPath(source), directory, {.notice = record.notice(), .observer = record.observer()});
    } catch (const IoError& error) {
        return error;
    }
    return std::nullopt;
}

std::optional<IoError> runAndCatch(const fs::path& source, RunRecord& record, std::optional<SplitSummary>& summary)
{
    return runAndCatch(source, here(), record, summary);
}

// --- Full disk ---------------------------------------------------------------------------

struct DiskFullCase {
    const char* name;
    const char* mountOptions;
    std::string source;
    std::size_t finishedFragments; // before the disk ran full
};

void PrintTo(const DiskFullCase& diskCase, std::ostream* out)
{
    *out << diskCase.name;
}

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {
protected:
    ScratchDir dir;
};

TEST_P(DiskFull, StopsWithIoError112AndLeavesNothingOpen)
{
    const DiskFullCase& diskCase = GetParam();
    writeFile("export.txt", diskCase.source);
    Tmpfs disk("disk", diskCase.mountOptions);
    if (disk.refusal()) {
        GTEST_SKIP() << *disk.refusal();
    }
    const Snapshot before = testing::snapshot(disk.path());
    const int descriptors = testing::openDescriptorCount();
    RunRecord record;
    std::optional<SplitSummary> summary;
    const std::optional<IoError> error
        = runAndCatch("export.txt", platform::Directory(disk.path()), record, summary);
    ASSERT_TRUE(error.has_value()) << "the run did not notice the full disk";
    EXPECT_EQ(error->cause(), Cause::diskFull);
    EXPECT_STREQ(error->what(), "No space left on device");
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    EXPECT_EQ(record.fragments.size(), diskCase.finishedFragments);
    EXPECT_EQ(testing::checkStoppedRun(diskCase.source, before, record, 0, 0, disk.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, DiskFull,
    ::testing::Values(
        // Fragment 2 outgrows the writer's buffer, so the disk runs full while it is written.
        DiskFullCase{"DuringAWrite", "size=256k", crlf({"pre", dateLine}) + body(3 * TextWriter::defaultBufferSize), 1},
        // Fragment 2 fits the buffer: its bytes first reach the disk when it is closed.
        DiskFullCase{"DuringTheClose", "size=16k",
            crlf({"pre", dateLine}) + body(TextWriter::defaultBufferSize / 2) + crlf({dateLine, "x"}), 1},
        // Room for one file only: fragment 2 cannot be created.
        DiskFullCase{"CreatingAFragment", "size=1m,nr_inodes=2", crlf({"pre", dateLine, "x"}), 1}),
    [](const auto& info) { return info.param.name; });

// The file size limit of the process stands in for a full disk for any user, root or not: the
// write that crosses it is cut short, and the next one fails with EFBIG once SIGXFSZ, which
// would end the process, is ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_applied = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applied() const { return m_applied; }

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = SIG_DFL;
    bool m_applied = false;
};

struct SizeLimitCase {
    const char* name;
    rlim_t limit;
    std::string source;
    std::size_t finishedFragments;
};

void PrintTo(const SizeLimitCase& limitCase, std::ostream* out)
{
    *out << limitCase.name;
}

class FileTooLarge : public ::testing::TestWithParam<SizeLimitCase> {
protected:
    ScratchDir dir;
};

TEST_P(FileTooLarge, StopsWithTheErrorAndKeepsWhatItFinished)
{
    const SizeLimitCase& limitCase = GetParam();
    writeFile("export.txt", limitCase.source);
    const Snapshot before = testing::snapshot();
    const int descriptors = testing::openDescriptorCount();
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::optional<IoError> error;
    {
        const FileSizeLimit limit(limitCase.limit);
        ASSERT_TRUE(limit.applied());
        error = runAndCatch("export.txt", record, summary);
    }
    ASSERT_TRUE(error.has_value()) << "the run did not notice the short write";
    EXPECT_STREQ(error->what(), "File too large");
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    EXPECT_EQ(record.fragments.size(), limitCase.finishedFragments);
    EXPECT_EQ(testing::checkStoppedRun(limitCase.source, before, record), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, FileTooLarge,
    ::testing::Values(
        // The first write of fragment 2's full buffer is cut short at the limit, the next fails.
        SizeLimitCase{"DuringAWrite", 100000, crlf({"pre", dateLine}) + body(3 * TextWriter::defaultBufferSize), 1},
        // Fragment 2 fits the buffer: its bytes reach the file only when it is finished.
        SizeLimitCase{"WhenTheFragmentIsFinished", 16000,
            crlf({"pre", dateLine}) + body(TextWriter::defaultBufferSize / 2) + crlf({dateLine, "x"}), 1},
        // Fragment 1 already: nothing is renamed.
        SizeLimitCase{"InTheFirstFragment", 1, crlf({"pre", dateLine, "x"}), 0}),
    [](const auto& info) { return info.param.name; });

// --- Per-process file limit --------------------------------------------------------------

std::set<int> openDescriptors()
{
    std::set<int> listed;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        listed.insert(std::stoi(entry.path().filename().string()));
    }
    // The listing's own descriptor is closed by now.
    std::set<int> open;
    for (const int fd : listed) {
        if (::fcntl(fd, F_GETFD) != -1) {
            open.insert(fd);
        }
    }
    return open;
}

// Lowers the soft limit of open files so that exactly `freeSlots` more can be opened.
class FileLimit {
public:
    explicit FileLimit(int freeSlots)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const std::set<int> open = openDescriptors();
        rlim_t limit = 0;
        for (int free = 0; free < freeSlots || open.count(static_cast<int>(limit)) != 0; ++limit) {
            free += open.count(static_cast<int>(limit)) == 0 ? 1 : 0;
        }
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_applied = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

    bool applied() const { return m_applied; }

private:
    rlimit m_saved{};
    bool m_applied = false;
};

TEST(FileLimit, ReachedGivesTooManyOpenFilesAndLeavesNothingOpen)
{
    if (sanitized) {
        // UBSan tests whether a vtable is readable through a pipe of its own; at the limit it
        // gets none and reports every IoError it sees built as an object with an invalid vptr.
        GTEST_SKIP() << "UndefinedBehaviorSanitizer needs free descriptors of its own, so this "
                        "runs in the build without sanitizers only";
    }
    // The directory's lock, the source and output1.txt are opened in this order (the
    // directory's listing before the last, where fragments are made without a name); whichever
    // of them finds no descriptor left, nothing has been created yet, and the error says which.
    struct Case {
        int freeSlots;
        testing::Snapshot::size_type filesAfter;
        FileOperation operation;
        fs::path name;
    };
    const bool listed = platform::unnamedFilesAvailable();
    for (const Case& limitCase : {Case{0, 1, FileOperation::lock, "."}, Case{1, 1, FileOperation::open, "export.txt"},
             Case{2, 1, listed ? FileOperation::list : FileOperation::create, listed ? "." : "output1.txt"}}) {
        ScratchDir dir;
        const std::string source = crlf({"pre", dateLine, "x"});
        writeFile("export.txt", source);
        const Snapshot before = testing::snapshot();
        const int descriptors = testing::openDescriptorCount();
        RunRecord record;
        std::optional<SplitSummary> summary;
        std::optional<IoError> error;
        {
            // Opened by the caller, before the run.
            const platform::Directory directory = testing::here();
            const FileLimit limit(limitCase.freeSlots);
            ASSERT_TRUE(limit.applied());
            error = runAndCatch("export.txt", directory, record, summary);
        }
        ASSERT_TRUE(error.has_value()) << limitCase.freeSlots << " free descriptors";
        EXPECT_EQ(error->cause(), Cause::tooManyOpenFiles);
        EXPECT_STREQ(error->what(), "Too many open files");
        EXPECT_EQ(error->operation(), limitCase.operation) << limitCase.freeSlots << " free descriptors";
        // The source is named as the run was given it, by its path in the scratch directory.
        const fs::path named = limitCase.operation == FileOperation::open ? scratchPath(limitCase.name) : limitCase.name;
        EXPECT_EQ(error->fileName(), named) << limitCase.freeSlots << " free descriptors";
        EXPECT_EQ(testing::openDescriptorCount(), descriptors);
        EXPECT_EQ(testing::snapshot().size(), limitCase.filesAfter) << limitCase.freeSlots << " free descriptors";
        EXPECT_EQ(testing::checkStoppedRun(source, before, record), "");
    }
}

// A fragment written without a name needs a second descriptor at its end; with none to spare it
// takes its working name and is renamed the ordinary way, its final name derived once as ever.
TEST(FileLimit, NoDescriptorToSpareAtAFragmentsEndLeavesItsNameAsEver)
{
    if (sanitized) {
        GTEST_SKIP() << "UndefinedBehaviorSanitizer needs free descriptors of its own";
    }
    ScratchDir dir;
    const std::string source = crlf({"pre", dateLine, titleMarker, "A" + sourceMarker});
    writeFile("export.txt", source);
    const Snapshot before = testing::snapshot();
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::optional<IoError> error;
    {
        // The directory's lock, the source, and the fragment (the directory is read before it
        // with a descriptor of its own, closed again). The directory is the caller's.
        const platform::Directory directory = testing::here();
        const FileLimit limit(3);
        ASSERT_TRUE(limit.applied());
        error = runAndCatch("export.txt", directory, record, summary);
    }
    ASSERT_FALSE(error.has_value()) << error->what();
    EXPECT_EQ(testing::checkFinishedRun(source, before, record, *summary), "");
    EXPECT_EQ(record.notices, std::vector<std::string>{});
}

// --- A source that changes while it is read ----------------------------------------------

struct ChangeCase {
    const char* name;
    std::string bytes;
    std::function<void(const fs::path&)> change; // made after the first line has been read
    std::vector<std::string> lines;
};

void PrintTo(const ChangeCase& changeCase, std::ostream* out)
{
    *out << changeCase.name;
}

class SourceChangesWhileRead : public ::testing::TestWithParam<ChangeCase> {
protected:
    ScratchDir dir;
};

// A buffer of four bytes holds just the first line, so the reader meets the changed file on
// its next read and must take it as it now stands, without a crash or a line made up. A file
// that shrinks begins with a UTF-8 mark, which tells its kind at once: without a mark or a
// marker the reader would look further ahead for one first.
TEST_P(SourceChangesWhileRead, ReaderTakesTheFileAsItNowStands)
{
    writeFile("in.txt", GetParam().bytes);
    TextReader reader(scratchPath("in.txt"), 4);
    std::vector<std::string> lines;
    std::string gathered;
    lines.emplace_back(readWholeLine(reader, gathered));
    GetParam().change(scratchPath("in.txt"));
    while (!reader.atEnd()) {
        lines.emplace_back(readWholeLine(reader, gathered));
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceChangesWhileRead,
    ::testing::Values(
        ChangeCase{"ShrinksToNothing", "\xEF\xBB\xBF" "ab\r\ncd\r\nef\r\n",
            [](const fs::path& name) { fs::resize_file(name, 0); }, {"ab"}},
        ChangeCase{"ShrinksIntoALine", "\xEF\xBB\xBF" "ab\r\ncd\r\nef\r\n",
            [](const fs::path& name) { fs::resize_file(name, 3 + 9); }, {"ab", "cd", "e"}},
        // The buffer ended in the CR of CR LF, whose LF is then cut away.
        ChangeCase{"ShrinksBetweenCrAndLf", "\xEF\xBB\xBF" "abc\r\nd",
            [](const fs::path& name) { fs::resize_file(name, 3 + 4); }, {"abc"}},
        ChangeCase{"Grows", "ab\r\ncd", [](const fs::path& name) {
                       std::ofstream(name, std::ios::binary | std::ios::app) << "e\r\nfg";
                   },
            {"ab", "cde", "fg"}}),
    [](const auto& info) { return info.param.name; });

std::string joinedFragments(const RunRecord& record)
{
    std::string joined;
    for (const RunRecord::Fragment& fragment : record.fragments) {
        joined += readFile(fragment.name);
    }
    return joined;
}

// Many documents, more than the reader's buffer holds.
std::string manyDocuments(std::size_t documents)
{
    std::string text = crlf({"pre"});
    for (std::size_t i = 0; i < documents; ++i) {
        text += crlf({dateLine, titleMarker, "T" + std::to_string(i) + sourceMarker}) + body(1000);
    }
    return text;
}

TEST(SplitRun, SourceThatShrinksDuringTheRunGivesItsLeadingLines)
{
    ScratchDir dir;
    const std::string source = manyDocuments(6000);
    ASSERT_GT(source.size(), 2 * TextReader::defaultBufferSize);
    writeFile("export.txt", source);
    RunRecord record;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        if (fragment.number == 1) {
            fs::resize_file(scratchPath("export.txt"), 100);
        }
    };
    const SplitSummary summary = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = observer});
    EXPECT_EQ(summary.fragments, static_cast<std::int32_t>(record.fragments.size()));
    EXPECT_EQ(testing::checkLeadingLines(joinedFragments(record), source), "");
    EXPECT_LT(summary.fragments, 6001);
}

TEST(SplitRun, SourceThatGrowsDuringTheRunIsSplitToItsNewEnd)
{
    ScratchDir dir;
    const std::string source = manyDocuments(3000);
    const std::string appended = manyDocuments(10);
    writeFile("export.txt", source);
    Snapshot before = testing::snapshot();
    before["export.txt"].content = source + appended;
    RunRecord record;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        if (fragment.number == 1) {
            std::ofstream(scratchPath("export.txt"), std::ios::binary | std::ios::app) << appended;
        }
    };
    const SplitSummary summary = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = observer});
    EXPECT_EQ(testing::checkFinishedRun(source + appended, before, record, summary), "");
}

// --- Links under working names -----------------------------------------------------------

struct LinkCase {
    const char* name;
    const char* target;    // as seen from the run's directory
    bool plantedDuringRun; // planted when fragment 1 is finished, before fragment 2 is created
    bool stopsTheRun;
    // Fragments written without a name need their working names only where the final name is
    // refused: links planted during the run then stand in nobody's way, and stay.
    bool stopsTheRunOfUnnamedFragments;
};

void PrintTo(const LinkCase& linkCase, std::ostream* out)
{
    *out << linkCase.name;
}

class LinkedWorkingName : public ::testing::TestWithParam<LinkCase> {
protected:
    ScratchDir dir;
};

// The file a link leads to lies outside the run's directory: nothing the run does may reach it.
TEST_P(LinkedWorkingName, LeavesTheFileOutsideUntouched)
{
    const LinkCase& linkCase = GetParam();
    fs::create_directories(scratchPath("outside/dir"));
    writeFile("outside/victim.txt", "not to be touched");
    writeFile("outside/read-only.txt", "not to be touched either");
    fs::permissions(scratchPath("outside/read-only.txt"), fs::perms::owner_read);
    const fs::path work = scratchPath("work");
    fs::create_directory(work);
    const Snapshot outside = testing::snapshot("outside");
    // Fragment 4 finds its name free after two that had to be cleared first.
    const std::string source = crlf({"pre", dateLine, "second", dateLine, "third", dateLine, "fourth"});
    writeFile(work / "export.txt", source);
    const auto plant = [&] {
        fs::create_symlink(linkCase.target, work / "output2.txt");
        fs::create_symlink(linkCase.target, work / "output3.txt");
    };
    if (!linkCase.plantedDuringRun) {
        plant();
    }
    Snapshot before = testing::snapshot(work);
    RunRecord record;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        if (fragment.number == 1 && linkCase.plantedDuringRun) {
            plant();
            if (unnamedFragments) {
                return; // the run read the directory at its start, before the links came
            }
            // From the run's point of view the links were there before it.
            const Snapshot planted = testing::snapshot(work);
            for (const char* name : {"output2.txt", "output3.txt"}) {
                before[name] = planted.at(name);
            }
        }
    };
    std::optional<IoError> error;
    std::optional<SplitSummary> summary;
    try {
        summary = splitRun(work / "export.txt", platform::Directory(work),
            {.notice = record.notice(), .observer = observer});
    } catch (const IoError& caught) {
        error = caught;
    }
    EXPECT_EQ(testing::snapshot("outside"), outside);
    EXPECT_EQ(error.has_value(), unnamedFragments ? linkCase.stopsTheRunOfUnnamedFragments : linkCase.stopsTheRun)
        << (error ? error->what() : "finished");
    if (error) {
        EXPECT_STREQ(error->what(), "Too many levels of symbolic links"); // the link cannot be created through
    }
    if (summary) {
        EXPECT_EQ(testing::checkFinishedRun(source, before, record, *summary, work), "");
    } else {
        EXPECT_EQ(testing::checkStoppedRun(source, before, record, 0, 0, work), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkedWorkingName,
    ::testing::Values(
        // Fresh creation removes a link to a file like an older fragment, never its target.
        LinkCase{"ToAFile", "../outside/victim.txt", false, false, false},
        LinkCase{"ToAFilePlantedDuringTheRun", "../outside/victim.txt", true, false, false},
        LinkCase{"ToAReadOnlyFile", "../outside/read-only.txt", false, false, false},
        // A link that cannot be opened is not removed; creating through it is refused.
        LinkCase{"ToADirectory", "../outside/dir", false, true, true},
        LinkCase{"ToNothing", "../outside/missing.txt", true, true, false}),
    [](const auto& info) { return info.param.name; });

// A link put in place of a fragment while it is being written: the run reads a FIFO whose
// other end, here, swaps output2.txt for a link once the run has created it. The fragment's
// text then has no name any more; the run must say so instead of giving the link a final name
// as if it were the fragment. A fragment written without a name cannot be swapped: the link
// then stands under a name the fragment does not need, and stays, while the fragment takes
// its final name.
TEST(LinkedWorkingName, PlantedInPlaceOfAnOpenFragmentNeverTakesItsNameNorReachesTheFileOutside)
{
    ScratchDir dir;
    fs::create_directories(scratchPath("outside"));
    writeFile("outside/victim.txt", "not to be touched");
    fs::create_directory(scratchPath("work"));
    const Snapshot outside = testing::snapshot("outside");
    const InFolder inWork("work");
    ASSERT_EQ(::mkfifo(scratchPath("export.txt").c_str(), 0600), 0);
    const std::string first = crlf({"pre", dateLine, "second"});
    const std::string rest = crlf({dateLine, "third"});
    // Should the run stop early, the exporter must not wait for it.
    std::atomic<bool> runOver = false;
    // Fragment 1 finished: the run has read the directory, so a link planted now is new to it.
    std::atomic<bool> firstFinished = false;
    // The write end is opened before the run opens the FIFO, or the run could meet a FIFO
    // without a writer and take it for an empty file; opening it needs a read end meanwhile.
    const int keeper = ::open(scratchPath("export.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int out = ::open(scratchPath("export.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keeper, 0);
    ASSERT_GE(out, 0);
    std::thread exporter([&] {
        bool written = ::write(out, first.data(), first.size()) == static_cast<ssize_t>(first.size());
        std::error_code missing;
        // Bounded, so that a run that never makes output2.txt fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Without a name to wait for, the run tells when fragment 1 is finished.
        const auto begun = [&] {
            return unnamedFragments ? firstFinished.load() : fs::exists(fs::symlink_status(scratchPath("output2.txt"), missing));
        };
        while (written && !runOver && !begun() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        fs::create_symlink("../outside/victim.txt", scratchPath("link.tmp"));
        fs::rename(scratchPath("link.tmp"), scratchPath("output2.txt"));
        written = written && ::write(out, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
        ::close(out);
    });
    const Snapshot before = testing::snapshot();
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::optional<std::string> stopped;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        firstFinished = true;
    };
    try {
        summary = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = observer});
    } catch (const Refusal& error) {
        if (error.reason() != Refusal::Reason::fragmentReplaced) {
            throw;
        }
        stopped = error.what();
    }
    runOver = true;
    exporter.join();
    ::close(keeper);
    EXPECT_EQ(testing::snapshot("../outside"), outside);
    EXPECT_TRUE(fs::is_symlink(scratchPath("output2.txt")));
    if (unnamedFragments) {
        ASSERT_FALSE(stopped.has_value()) << *stopped;
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(testing::checkFinishedRun(first + rest, before, record, *summary), "");
        ASSERT_GE(record.fragments.size(), 2U);
        EXPECT_NE(record.fragments[1].name, "output2.txt");
        return;
    }
    ASSERT_TRUE(stopped.has_value()) << "the run finished as if fragment 2 were whole";
    EXPECT_NE(stopped->find("output2.txt"), std::string::npos) << *stopped;
    EXPECT_EQ(testing::checkStoppedRun(first + rest, before, record), "");
}

// --- Races on working names --------------------------------------------------------------

// Sets the race hooks for one test and clears them whatever it does.
class Hooked {
public:
    explicit Hooked(RaceHooks hooks) { raceHooks = std::move(hooks); }
    ~Hooked() { raceHooks = {}; }
    Hooked(const Hooked&) = delete;
    Hooked& operator=(const Hooked&) = delete;
};

enum class Ends { finished, sourceRefused, linkRefused, accessDenied, fragmentReplaced, notRemovable };

std::ostream& operator<<(std::ostream& out, Ends ends)
{
    constexpr const char* names[]
        = {"finished", "source refused", "link refused", "access denied", "fragment replaced", "not removable"};
    return out << names[static_cast<int>(ends)];
}

// Runs the split in the directory the test works in and tells how it ended.
Ends splitAndTell(const fs::path& source, RunRecord& record, std::optional<SplitSummary>& summary, std::string& message)
{
    try {
        summary = splitRun(scratchPath(source), here(), {.notice = record.notice(), .observer = record.observer()});
        return Ends::finished;
    } catch (const Refusal& error) {
        message = error.what();
        switch (error.reason()) {
        case Refusal::Reason::sourceHasWorkingName:
        case Refusal::Reason::sourceIsWorkingFile: return Ends::sourceRefused;
        case Refusal::Reason::linkedFile: return Ends::linkRefused;
        case Refusal::Reason::fragmentReplaced: return Ends::fragmentReplaced;
        case Refusal::Reason::notRemovable: return Ends::notRemovable;
        default: throw;
        }
    } catch (const IoError& error) {
        message = error.what();
        const bool denied = error.cause() == Cause::accessDenied || error.cause() == Cause::readOnlyFile;
        return denied ? Ends::accessDenied : Ends::finished;
    }
}

struct PlantCase {
    const char* name;
    std::function<void()> plant; // in the run's directory, with outside/ beside it
    Ends ends;
};

void PrintTo(const PlantCase& plantCase, std::ostream* out)
{
    *out << plantCase.name;
}

// What another process can do between two steps of a run, and what the run may do about it:
// the file outside and the source keep their bytes in every case.
class Planted : public ::testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override
    {
        fs::create_directories(scratchPath("outside"));
        writeFile("outside/victim.txt", "not to be touched");
        fs::create_directory(scratchPath("work"));
        m_outside = testing::snapshot("outside");
        m_inWork.emplace("work");
        writeFile("export.txt", source);
    }
    void TearDown() override
    {
        EXPECT_EQ(readFile("export.txt"), source);
        EXPECT_EQ(testing::snapshot("../outside"), m_outside);
    }

    const std::string source = crlf({"pre", dateLine, titleMarker, "T" + sourceMarker, dateLine, "third"});

private:
    ScratchDir m_dir;
    Snapshot m_outside;
    std::optional<InFolder> m_inWork;
};

// An older output2.txt is erased, and in that moment another name is put there: the run must
// not open what was planted, since it could be a second name of any file, the source too.
class PlantedAfterTheErase : public Planted {};

TEST_P(PlantedAfterTheErase, IsNeverOpenedForWriting)
{
    writeFile("output2.txt", "older fragment");
    const Snapshot before = testing::snapshot();
    bool planted = false;
    const Hooked hooked({.beforeUnlink = {}, .afterUnlink = [&](std::string_view name) {
        if (name == "output2.txt" && !planted) {
            planted = true;
            GetParam().plant();
        }
    }, .beforeNaming = {}});
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::string message;
    EXPECT_EQ(splitAndTell(scratchPath("export.txt"), record, summary, message), GetParam().ends) << message;
    if (summary) {
        EXPECT_EQ(testing::checkFinishedRun(source, before, record, *summary), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedAfterTheErase,
    ::testing::Values(
        PlantCase{"HardLinkToAFileOutside", [] { fs::create_hard_link(scratchPath("../outside/victim.txt"), scratchPath("output2.txt")); },
            Ends::finished},
        PlantCase{"HardLinkToTheSource", [] { fs::create_hard_link(scratchPath("export.txt"), scratchPath("output2.txt")); }, Ends::sourceRefused},
        PlantCase{"SymbolicLinkToAFileOutside", [] { fs::create_symlink("../outside/victim.txt", scratchPath("output2.txt")); },
            Ends::finished}),
    [](const auto& info) { return info.param.name; });

// Someone who plants the link again after every erase: the run gives up erasing after a few
// rounds, and then refuses the link rather than open it.
TEST(PlantedAfterEveryErase, IsRefusedAfterAFewRounds)
{
    ScratchDir dir;
    fs::create_directories(scratchPath("outside"));
    writeFile("outside/victim.txt", "not to be touched");
    fs::create_directory(scratchPath("work"));
    const InFolder inWork("work");
    writeFile("export.txt", crlf({"pre", dateLine, "second"}));
    writeFile("output2.txt", "older fragment");
    int planted = 0;
    const Hooked hooked({.beforeUnlink = {}, .afterUnlink = [&](std::string_view name) {
        if (name == "output2.txt") {
            ++planted;
            fs::create_hard_link(scratchPath("../outside/victim.txt"), scratchPath("output2.txt"));
        }
    }, .beforeNaming = {}});
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::string message;
    EXPECT_EQ(splitAndTell(scratchPath("export.txt"), record, summary, message), Ends::linkRefused) << message;
    EXPECT_NE(message.find("output2.txt"), std::string::npos) << message;
    EXPECT_LT(planted, 100);
    EXPECT_EQ(readFile("../outside/victim.txt"), "not to be touched");
}

// A working name that cannot be erased, as another user's file in a sticky directory such as
// the temporary directory: the name is opened as it stands only to tell why it cannot be used,
// and nothing is written into it, since the run could not take it away again. The erase is
// refused here as the sticky bit would.
class CannotBeErased : public Planted {};

TEST_P(CannotBeErased, IsNeverWrittenInto)
{
    GetParam().plant();
    const Snapshot before = testing::snapshot();
    const Hooked hooked({.beforeUnlink = [](std::string_view name) { return name == "output1.txt" ? EPERM : 0; },
        .afterUnlink = {}, .beforeNaming = {}});
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::string message;
    EXPECT_EQ(splitAndTell(scratchPath("export.txt"), record, summary, message), GetParam().ends) << message;
    EXPECT_FALSE(summary.has_value());
    EXPECT_TRUE(record.fragments.empty());
    EXPECT_EQ(testing::snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, CannotBeErased,
    ::testing::Values(
        PlantCase{"PlainFile", [] { writeFile("output1.txt", "older fragment"); }, Ends::notRemovable},
        PlantCase{"HardLinkToAFileOutside", [] { fs::create_hard_link(scratchPath("../outside/victim.txt"), scratchPath("output1.txt")); },
            Ends::linkRefused},
        PlantCase{"ReadOnlyFile", [] {
                      writeFile("output1.txt", "read-only");
                      fs::permissions(scratchPath("output1.txt"), fs::perms::owner_read);
                  },
            Ends::accessDenied}),
    [](const auto& info) { return info.param.name; });

struct CoUserCase {
    const char* name;
    fs::perms mode; // of the other user's file
};

void PrintTo(const CoUserCase& coUserCase, std::ostream* out)
{
    *out << coUserCase.name;
}

class CoUser : public ::testing::TestWithParam<CoUserCase> {
protected:
    ScratchDir dir;
};

// In a directory shared with others and sticky, as the temporary directory is, another user's
// file stands under a working name: the run may not remove it, so it stops before it writes
// anything into it, saying why, and no fragment ends with two names. Making users needs root.
TEST_P(CoUser, FileUnderAWorkingNameIsLeftAsItWasAndNoFragmentHasTwoNames)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a second user's file and a third user's run need root";
    }
    constexpr uid_t coUser = 65534; // nobody
    constexpr uid_t runner = 54321;
    const fs::path shared = scratchPath("shared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string source = crlf({"pre", dateLine, titleMarker, "T" + sourceMarker, dateLine, "third"});
    writeFile(shared / "export.txt", source);
    const std::string theirs = "the other user's own bytes\r\n";
    writeFile(shared / "output2.txt", theirs);
    ASSERT_EQ(::chown((shared / "output2.txt").c_str(), coUser, coUser), 0);
    fs::permissions(shared / "output2.txt", GetParam().mode);
    // Opened before the user changes: the scratch directory above it lets only its owner in.
    // The source is read through /proc from the same directory, since no path leads there.
    const platform::Directory directory(shared);
    const fs::path sourceThere = "/proc/self/fd/" + std::to_string(directory.nativeHandle()) + "/export.txt";
    const std::optional<std::string> told = testing::runAsAnotherUser(runner, [&] {
        RunRecord record;
        try {
            splitRun(sourceThere, directory, {.notice = record.notice(), .observer = record.observer()});
            return std::string("finished");
        } catch (const Refusal& refusal) {
            return std::string(refusal.reason() == Refusal::Reason::notRemovable ? "not removable: " : "refused: ")
                + refusal.what();
        } catch (const Error& error) {
            return std::string("error: ") + error.what();
        }
    });
    if (!told) {
        GTEST_SKIP() << "cannot run the split as another user here";
    }
    EXPECT_TRUE(told->starts_with("not removable: output2.txt belongs to another user")) << *told;
    struct stat status {};
    ASSERT_EQ(::stat((shared / "output2.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, coUser);
    EXPECT_EQ(status.st_nlink, 1U);
    fs::permissions(shared / "output2.txt", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readFile(shared / "output2.txt"), theirs);
    // Fragment 1 was finished under its final name before; nothing else stands there.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared)) {
        names.insert(entry.path().filename().string());
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_nlink, 1U) << entry.path().filename() << " has more than one name";
    }
    EXPECT_EQ(names, (std::set<std::string>{".txt", "export.txt", "output2.txt"}));
    EXPECT_EQ(readFile(shared / ".txt"), "pre\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, CoUser,
    ::testing::Values(CoUserCase{"WritableByAll", fs::perms::owner_read | fs::perms::owner_write
                                     | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read
                                     | fs::perms::others_write},
        // Not even readable by the run, which once emptied it without asking whether it could go.
        CoUserCase{"WritableOnly", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write}),
    [](const auto& info) { return info.param.name; });

// Another file takes the working name of a finished fragment just before the fragment gets its
// final name: that file must not get the document's name. The fragment's text has then lost
// its last name, so the run stops and says so.
class PlantedBeforeTheRename : public Planted {};

// The same where the kernel links a descriptor only through /proc.
class PlantedBeforeTheRenameOnAnOlderKernel : public Planted {};

void expectNeverTakesTheFinalName(const PlantCase& plantCase, bool olderKernel, const std::string& source)
{
    const std::string finalName = "2T" + sourceMarker + ".txt";
    const fs::path nativeFinal = platform::nativeFileName(finalName);
    const Hooked hooked({.beforeUnlink = {}, .afterUnlink = {}, .beforeNaming = [&](std::string_view name) {
        if (name == nativeFinal.native()) {
            plantCase.plant();
        }
    }, .refuseLinkingDescriptors = olderKernel});
    const Snapshot before = testing::snapshot();
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::string message;
    const Ends ends = splitAndTell(scratchPath("export.txt"), record, summary, message);
    if (unnamedFragments) {
        // The fragment has no working name to take: whatever is put there stays there, and the
        // final name goes to the fragment itself.
        EXPECT_EQ(ends, Ends::finished) << message;
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(testing::checkFinishedRun(source, before, record, *summary), "");
        ASSERT_EQ(record.fragments.size(), 3U);
        EXPECT_EQ(record.fragments[1].name, nativeFinal);
        EXPECT_EQ(raceHooks.refusedDescriptorLinks, olderKernel ? 3 : 0);
        return;
    }
    EXPECT_EQ(ends, plantCase.ends) << message;
    EXPECT_NE(message.find("output2.txt"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratchPath(nativeFinal))));
    EXPECT_EQ(record.fragments.size(), 1U);
    EXPECT_EQ(raceHooks.refusedDescriptorLinks, olderKernel ? 2 : 0);
}

TEST_P(PlantedBeforeTheRename, NeverTakesTheFinalName)
{
    expectNeverTakesTheFinalName(GetParam(), false, source);
}

TEST_P(PlantedBeforeTheRenameOnAnOlderKernel, NeverTakesTheFinalName)
{
    expectNeverTakesTheFinalName(GetParam(), true, source);
}

const auto intruders = ::testing::Values(
    PlantCase{"FileRenamedOverIt", [] {
                  writeFile("intruder.tmp", "another program's file");
                  fs::rename(scratchPath("intruder.tmp"), scratchPath("output2.txt"));
              },
        Ends::fragmentReplaced},
    PlantCase{"LinkRenamedOverIt", [] {
                  fs::create_symlink("../outside/victim.txt", scratchPath("intruder.tmp"));
                  fs::rename(scratchPath("intruder.tmp"), scratchPath("output2.txt"));
              },
        Ends::fragmentReplaced},
    PlantCase{"Removed", [] { fs::remove(scratchPath("output2.txt")); }, Ends::fragmentReplaced});

INSTANTIATE_TEST_SUITE_P(Intruders, PlantedBeforeTheRename, intruders,
    [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Intruders, PlantedBeforeTheRenameOnAnOlderKernel, intruders,
    [](const auto& info) { return info.param.name; });

// Kernels before 6.10 let nobody but a privileged process link a descriptor itself; the run
// then links it through /proc, with the same outcome.
TEST(OlderKernel, FragmentsTakeTheirNamesThroughProc)
{
    ScratchDir dir;
    const std::string source = crlf({"pre", dateLine, titleMarker, "T" + sourceMarker, dateLine, "third"});
    writeFile("export.txt", source);
    const Snapshot before = testing::snapshot();
    const Hooked hooked({.beforeUnlink = {}, .afterUnlink = {}, .beforeNaming = {}, .refuseLinkingDescriptors = true});
    RunRecord record;
    const SplitSummary summary
        = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = record.observer()});
    EXPECT_EQ(testing::checkFinishedRun(source, before, record, summary), "");
    EXPECT_EQ(raceHooks.refusedDescriptorLinks, 3);
}

// --- A fault at one single call ----------------------------------------------------------

// How a finished fragment takes its final name: its descriptor linked, the same through /proc
// (kernels before 6.10), or by name after the close (no /proc): renamed, or linked and unlinked
// where there is no renameat2().
enum class Naming { byDescriptor, throughProc, byName, byLinkAndUnlink };

RaceHooks namingBy(Naming naming)
{
    RaceHooks hooks;
    hooks.refuseLinkingDescriptors = naming != Naming::byDescriptor;
    hooks.withoutProc = naming == Naming::byName || naming == Naming::byLinkAndUnlink;
    hooks.withoutRenameat2 = naming == Naming::byLinkAndUnlink;
    return hooks;
}

// Arms the fault plan for one run and disarms it whatever the run does.
class Armed {
public:
    explicit Armed(Call call, int nth, bool takesEffect)
    {
        faultPlan = FaultPlan{};
        faultPlan.call = call;
        faultPlan.nth = nth;
        faultPlan.takesEffect = takesEffect;
        faultPlan.armed = true;
    }
    ~Armed() { faultPlan = FaultPlan{}; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

    int count(Call call) const { return faultPlan.counts[static_cast<int>(call)]; }
};

// Whether the descriptor holds a file without a name with exactly these bytes; read by plain
// system calls, so that the close hook that asks does not meet itself.
bool holdsUnnamed(int fd, const std::string& bytes)
{
    std::error_code none;
    const std::string target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), none).string();
    if (!target.ends_with(" (deleted)")) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, self.c_str(), O_RDONLY | O_CLOEXEC));
    if (reader < 0) {
        return false;
    }
    std::string held(bytes.size() + 1, '\0');
    const long got = ::syscall(SYS_pread64, reader, held.data(), held.size(), 0L);
    ::syscall(SYS_close, reader);
    return got == static_cast<long>(bytes.size()) && held.compare(0, bytes.size(), bytes) == 0;
}

// A file system that reports a failed write only at the close, as NFS, SMB and FUSE do: the
// fragment is incomplete, so it must not have its final name, and the message names the name
// it stands under.
TEST(CloseError, LeavesTheFragmentUnderItsWorkingNameOnly)
{
    for (const Naming naming : {Naming::byDescriptor, Naming::throughProc, Naming::byName, Naming::byLinkAndUnlink}) {
        ScratchDir dir;
        const std::string source = crlf({"pre", dateLine, titleMarker, "T" + sourceMarker, dateLine, "third"});
        writeFile("export.txt", source);
        const Snapshot before = testing::snapshot();
        const Hooked hooked(namingBy(naming));
        faultPlan.failClose = [](int fd) {
            std::error_code none;
            const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), none);
            return opened.filename() == "output2.txt" || holdsUnnamed(fd, crlf({dateLine, titleMarker, "T" + sourceMarker}));
        };
        RunRecord record;
        std::optional<SplitSummary> summary;
        const std::optional<IoError> error = runAndCatch("export.txt", record, summary);
        faultPlan = FaultPlan{};
        ASSERT_TRUE(error.has_value()) << "the run did not notice the failed close";
        EXPECT_STREQ(error->what(), "Input/output error");
        EXPECT_EQ(error->fileName(), "output2.txt");
        EXPECT_EQ(error->operation(), FileOperation::close);
        EXPECT_FALSE(fs::exists(scratchPath(platform::nativeFileName("2T" + sourceMarker + ".txt"))));
        EXPECT_EQ(readFile("output2.txt"), crlf({dateLine, titleMarker, "T" + sourceMarker}));
        EXPECT_EQ(testing::checkStoppedRun(source, before, record), "");
    }
}

// A fragment that can take neither its final name nor its working name (the disk full at that
// moment) stops the run with that error, naming its working name, whether it was named on the
// run's thread or behind it while the run wrote the next: the fragments before it keep their
// names and are reported, and none after it is named or left behind, under any name.
TEST(LinkError, StopsTheRunAtItsOwnFragmentAndNamesNoneAfterIt)
{
    if (!unnamedFragments) {
        GTEST_SKIP() << "fragments made under their working names are renamed, not linked";
    }
    std::vector<std::string> lines{"pre"};
    for (const char* title : {"A", "B", "C", "D", "E"}) {
        for (const std::string& line : {dateLine, titleMarker, title + sourceMarker, std::string("body ") + title}) {
            lines.push_back(line);
        }
    }
    const std::string source = crlf(lines);
    for (const std::int32_t failing : {1, 3, 6}) {
        SCOPED_TRACE("fragment " + std::to_string(failing));
        ScratchDir dir;
        writeFile("export.txt", source);
        const Snapshot before = testing::snapshot();
        RaceHooks hooks;
        const std::string finalName = failing == 1
            ? std::string(".txt")
            : platform::nativeFileName(std::to_string(failing) + std::string(1, "ABCDE"[failing - 2]) + sourceMarker + ".txt")
                  .string();
        hooks.linksRefused = {finalName, workingName(failing)};
        const Hooked hooked(std::move(hooks));
        RunRecord record;
        std::optional<SplitSummary> summary;
        const std::optional<IoError> error = runAndCatch("export.txt", record, summary);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), Cause::diskFull);
        EXPECT_EQ(error->fileName(), workingName(failing));
        ASSERT_EQ(record.fragments.size(), static_cast<std::size_t>(failing - 1));
        for (std::int32_t n = 1; n < failing; ++n) {
            EXPECT_EQ(record.fragments[static_cast<std::size_t>(n - 1)].number, n);
        }
        // The export and the fragments before the failing one, and nothing else.
        EXPECT_EQ(testing::snapshot().size(), before.size() + static_cast<std::size_t>(failing - 1));
        EXPECT_EQ(testing::checkStoppedRun(source, before, record), "");
    }
}

const testing::CallUnderFault<Call> callsUnderFault[] = {
    {Call::open, "open, openat (create, source)", false},
    {Call::write, "write (flush)", false},
    {Call::close, "close", false},
    {Call::status, "stat, lstat, fstatat", false},
    {Call::link, "link, linkat", true},
    {Call::unlink, "unlink, unlinkat", true},
    {Call::rename, "renameat2", true},
    {Call::readBack, "pread (a long date line moves on)", false},
    {Call::truncate, "ftruncate (a long date line moves on)", false},
};

// Each single call of a run, one after another, fails (or does its work and then reports an
// error), in each way of naming a fragment; whatever the run then does, every promise holds
// (single_fault.h), no descriptor is left open, and a message names a file that is there.
TEST(SingleFault, AtAnyCallKeepsEveryPromise)
{
    const std::string documents = crlf({dateLine, titleMarker, "A" + sourceMarker, "body", dateLine, titleMarker,
        "B" + sourceMarker, dateLine, titleMarker, "C" + sourceMarker, "last"});
    constexpr Naming namings[] = {Naming::byDescriptor, Naming::throughProc, Naming::byName, Naming::byLinkAndUnlink};
    testing::runSingleFaultCampaign(testing::SingleFaultCampaign<Call>{
        // Without the line before the first document, fragment 1 has nothing and goes.
        .sources = {{"pre\r\n" + documents, ""}, {documents, ", no line before the first document"}},
        .ways = {"", " (through /proc)", " (by name)", " (by link and unlink)"},
        .calls = callsUnderFault,
        .armed =
            [&](Call call, int nth, bool takesEffect, std::size_t way, const std::function<void()>& run) {
                const Hooked hooked(namingBy(namings[way]));
                const Armed armed(call, nth, takesEffect);
                run();
                return armed.count(call);
            },
        .openHandles = [] { return testing::openDescriptorCount(); },
        .stoppedBy =
            [](const Error& error) {
                // A file that a message names is there to be looked at.
                const auto* ioError = dynamic_cast<const IoError*>(&error);
                if (ioError != nullptr
                    && (ioError->operation() == FileOperation::write || ioError->operation() == FileOperation::read
                        || ioError->operation() == FileOperation::close)) {
                    EXPECT_TRUE(fs::exists(scratchPath(error.fileName()))) << error.what() << " names no file";
                }
                const auto* refusal = dynamic_cast<const Refusal*>(&error);
                return refusal != nullptr && refusal->reason() == Refusal::Reason::lineLeftBehind
                    ? workingNumberOf(refusal->fileName().string()).value_or(-1)
                    : std::int32_t{0};
            },
    });
}

// Splits `source` with a read buffer of 256 bytes once per write of the run, that write failing
// with a full disk; `check` looks at each stopped run, told which write failed. Every stopped run
// must have left each working-name file with its own fragment's leading bytes, and an error that
// names a file must name one that is there.
void splitWithEachWriteFailingOnAFullDisk(const std::string& source,
    const std::function<void(const IoError& error, const RunRecord& record, const std::string& where)>& check)
{
    constexpr std::size_t bufferSize = 256;
    const auto split = [&](RunRecord& record) {
        return splitRun(scratchPath("export.txt"), here(),
            SplitOptions{.notice = record.notice(), .observer = record.observer(), .readBufferSize = bufferSize});
    };
    int writes = 0;
    {
        ScratchDir dir;
        writeFile("export.txt", source);
        const Armed counting(Call::write, 0, false);
        RunRecord record;
        split(record);
        writes = counting.count(Call::write);
    }
    ASSERT_GT(writes, 0);
    for (int nth = 1; nth <= writes; ++nth) {
        ScratchDir dir;
        writeFile("export.txt", source);
        const Snapshot before = testing::snapshot();
        RunRecord record;
        std::optional<IoError> error;
        {
            const Armed armed(Call::write, nth, false);
            faultPlan.error = ENOSPC;
            try {
                split(record);
            } catch (const IoError& caught) {
                error = caught;
            }
        }
        const std::string where = "write " + std::to_string(nth) + " of " + std::to_string(writes);
        ASSERT_TRUE(error.has_value()) << where;
        EXPECT_STREQ(error->what(), "No space left on device") << where;
        EXPECT_TRUE(fs::exists(scratchPath(error->fileName()))) << where << ": " << error->fileName() << " is not there";
        EXPECT_EQ(testing::checkStoppedRun(source, before, record, 1), "") << where;
        check(*error, record, where);
    }
}

// A full disk at each write of a run whose date-marker line is longer than the read buffer, so
// that the line moves on from the fragment before it, read back from disk. At the write that
// copies the line into its own fragment, the line is cut back from the one before, which holds
// its document whole.
TEST(DiskFullDuringTheMove, LeavesEachFileItsOwnLeadingBytesAndNamesAFileThatIsThere)
{
    const std::string longDateLine = dateLine + std::string(3000, 'x');
    const std::string source = crlf({"pre", dateLine, titleMarker, "A" + sourceMarker, "body", longDateLine,
        titleMarker, "B" + sourceMarker, "last"});
    bool metTheMove = false;
    splitWithEachWriteFailingOnAFullDisk(source, [&](const IoError& error, const RunRecord&, const std::string& where) {
        // Stopped before fragment 2 was renamed, at a write into fragment 3: the move.
        if (error.fileName() == "output3.txt" && fs::exists(scratchPath("output2.txt"))) {
            metTheMove = true;
            EXPECT_EQ(readFile("output2.txt"), crlf({dateLine, titleMarker, "A" + sourceMarker, "body"})) << where;
        }
    });
    EXPECT_TRUE(metTheMove) << "no write of the line into its own fragment failed";
}

// After a long date-marker line has moved, the fragment it moved to is held by a second writer;
// a full disk while that fragment is still under way (a flush before another long line) must
// leave it under its working name, with its leading bytes, as it would the first writer's.
TEST(DiskFullAfterTheMove, LeavesTheSecondWritersFragmentUnderItsWorkingName)
{
    const std::string longDateLine = dateLine + std::string(3000, 'x');
    const std::string source = crlf({"pre", dateLine, titleMarker, "A" + sourceMarker, "body", longDateLine,
        titleMarker, "B" + sourceMarker, "body", std::string(3000, 'y'), "last"});
    bool metTheSecondWriter = false;
    splitWithEachWriteFailingOnAFullDisk(source, [&](const IoError& error, const RunRecord& record, const std::string& where) {
        // Fragment 2 finished, fragment 3 under way in the second writer with its moved line.
        if (error.fileName() == "output3.txt" && record.fragments.size() == 2) {
            metTheSecondWriter = true;
            EXPECT_TRUE(readFile("output3.txt").starts_with(longDateLine + "\r\n")) << where;
        }
    });
    EXPECT_TRUE(metTheSecondWriter) << "no write failed while the second writer held fragment 3";
}

// Under a umask that takes write permission away, a new working name is read-only from the
// start: the run cannot use it, and must not leave it to stop every later run.
TEST(ReadOnlyUmask, StopsTheRunAndLeavesNoWorkingName)
{
    ScratchDir dir;
    writeFile("export.txt", crlf({"pre", dateLine, "x"}));
    const Snapshot before = testing::snapshot();
    const mode_t saved = ::umask(0222);
    RunRecord record;
    std::optional<SplitSummary> summary;
    const std::optional<IoError> error = runAndCatch("export.txt", record, summary);
    ::umask(saved);
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "Permission denied");
    EXPECT_EQ(testing::snapshot(), before);
}

// A FIFO whose writer comes only after the run opened it is read once it writes; without a
// wait the run took it for an empty source.
TEST(FifoSource, WaitsForItsWriter)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(scratchPath("export.txt").c_str(), 0600), 0);
    const std::string source = crlf({"pre", dateLine, "second"});
    std::thread exporter([&] {
        // Bounded, and never blocking: a run that ended already leaves no reader to wait for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int out = -1;
        while (out < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            out = ::open(scratchPath("export.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (out >= 0) {
            const bool written = ::write(out, source.data(), source.size()) == static_cast<ssize_t>(source.size());
            EXPECT_TRUE(written);
            ::close(out);
        }
    });
    RunRecord record;
    const SplitSummary summary
        = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = record.observer()});
    exporter.join();
    EXPECT_EQ(summary.fragments, 2);
    EXPECT_EQ(joinedFragments(record), source);
}

// Fresh creation asks whether an older working name can be opened, to know whether to remove
// it; that question must not open what a planted link points to (a device, another user's FIFO).
TEST(FreshCreation, NeverOpensWhatALinkUnderAWorkingNamePointsTo)
{
    ScratchDir dir;
    fs::create_directories(scratchPath("outside"));
    writeFile("outside/victim.txt", "not to be touched");
    fs::create_directory(scratchPath("work"));
    const InFolder inWork("work");
    writeFile("export.txt", crlf({"pre", dateLine, "second"}));
    fs::create_symlink("../outside/victim.txt", scratchPath("output2.txt"));
    int openedThrough = 0;
    faultPlan.failClose = [&](int fd) {
        std::error_code none;
        openedThrough += fs::read_symlink("/proc/self/fd/" + std::to_string(fd), none).filename() == "victim.txt";
        return false;
    };
    RunRecord record;
    splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = record.observer()});
    faultPlan = FaultPlan{};
    EXPECT_EQ(openedThrough, 0);
    EXPECT_EQ(readFile("../outside/victim.txt"), "not to be touched");
}

// --- Read-only file system ---------------------------------------------------------------

TEST(ReadOnlyFileSystem, CreatingTheFirstFragmentFailsAndChangesNothing)
{
    // A missing source shows the order: the source is opened first, so it is the missing
    // source that is reported.
    for (const bool sourcePresent : {true, false}) {
        ScratchDir dir;
        Tmpfs disk("disk", "size=1m");
        if (disk.refusal()) {
            GTEST_SKIP() << *disk.refusal();
        }
        const std::string source = crlf({"pre", dateLine, "x"});
        if (sourcePresent) {
            writeFile("disk/export.txt", source);
        }
        disk.remountReadOnly();
        if (disk.refusal()) {
            GTEST_SKIP() << *disk.refusal();
        }
        const Snapshot before = testing::snapshot(disk.path());
        const int descriptors = testing::openDescriptorCount();
        RunRecord record;
        std::optional<SplitSummary> summary;
        const std::optional<IoError> error
            = runAndCatch(disk.path() / "export.txt", platform::Directory(disk.path()), record, summary);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), sourcePresent ? Cause::readOnlyDisk : Cause::notFound)
            << (sourcePresent ? "with" : "without") << " the source";
        EXPECT_STREQ(error->what(), sourcePresent ? "Read-only file system" : "No such file or directory");
        EXPECT_EQ(testing::openDescriptorCount(), descriptors);
        EXPECT_EQ(testing::snapshot(disk.path()), before);
    }
}

// --- A line larger than every buffer -----------------------------------------------------

// A 100 MB title line: the line is read across a hundred buffers and written past the writer's
// buffer, and the title is folded all along, yet the fragment holds it whole and the name is
// the one the whole title gives.
TEST(SplitRun, HundredMegabyteTitleLineSplitsWhole)
{
    ScratchDir dir;
    const std::string piece = cp1251("Закон (о связи), \"текст\"__ ");
    std::string title;
    title.reserve(100 << 20);
    while (title.size() < (100U << 20)) {
        title += piece;
    }
    title += sourceMarker;
    std::string expectedName = "2" + title;
    deriveFinalName(expectedName);
    const std::string source = crlf({"pre", dateLine, titleMarker, title, "body", dateLine, "last"});
    title = {};
    writeFile("export.txt", source);
    const Snapshot before = testing::snapshot();
    RunRecord record;
    const SplitSummary summary
        = splitRun(scratchPath("export.txt"), here(), {.notice = record.notice(), .observer = record.observer()});
    EXPECT_EQ(testing::checkFinishedRun(source, before, record, summary), "");
    ASSERT_EQ(record.fragments.size(), 3U);
    EXPECT_EQ(record.fragments[1].name, platform::nativeFileName(expectedName));
}

} // namespace
} // namespace splitter
