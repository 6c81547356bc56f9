// Split runs on file systems that fail under them: full disks, too many open files, a source
// that changes while it is read, links planted under working names, a read-only directory,
// and a line far larger than any buffer. Mounting needs root; without it those cases skip.

#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"
#include "splitter/text_file.h"

#include "cp1251_literals.h"
#include "no_loss.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace splitter {
namespace {

namespace fs = std::filesystem;
using testing::cp1251;
using testing::crlf;
using testing::dateMarker;
using testing::readFile;
using testing::RunRecord;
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

// Makes the directory the current one and goes back to where it was.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir)
        : m_previous(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~InDirectory()
    {
        std::error_code ignored;
        fs::current_path(m_previous, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path m_previous;
};

// A small tmpfs of our own, unmounted again whatever the test does.
class Tmpfs {
public:
    Tmpfs(const fs::path& where, const std::string& options)
        : m_where(fs::absolute(where))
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

std::optional<IoError> runAndCatch(const fs::path& source, RunRecord& record, std::optional<SplitSummary>& summary)
{
    try {
        summary = splitRun(source, record.notice(), record.observer());
    } catch (const IoError& error) {
        return error;
    }
    return std::nullopt;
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
    const InDirectory inDisk(disk.path());
    const Snapshot before = testing::snapshot();
    const int descriptors = testing::openDescriptorCount();
    RunRecord record;
    std::optional<SplitSummary> summary;
    const std::optional<IoError> error = runAndCatch("../export.txt", record, summary);
    ASSERT_TRUE(error.has_value()) << "the run did not notice the full disk";
    EXPECT_EQ(error->code(), 112);
    EXPECT_STREQ(error->what(), "I/O error 112");
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    EXPECT_EQ(record.fragments.size(), diskCase.finishedFragments);
    EXPECT_EQ(testing::checkStoppedRun(diskCase.source, before, record), "");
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

// The sanitizer build enables both sanitizers; GCC names only AddressSanitizer in a macro.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(FileLimit, ReachedGivesTooManyOpenFilesAndLeavesNothingOpen)
{
    if (sanitized) {
        // UBSan tests whether a vtable is readable through a pipe of its own; at the limit it
        // gets none and reports every IoError it sees built as an object with an invalid vptr.
        GTEST_SKIP() << "UndefinedBehaviorSanitizer needs free descriptors of its own, so this "
                        "runs in the build without sanitizers only";
    }
    // The directory's lock, the source and output1.txt are opened in this order; whichever
    // of them finds no descriptor left, nothing has been created yet.
    struct Case {
        int freeSlots;
        testing::Snapshot::size_type filesAfter;
    };
    for (const Case limitCase : {Case{0, 1}, Case{1, 1}, Case{2, 1}}) {
        ScratchDir dir;
        const std::string source = crlf({"pre", dateLine, "x"});
        writeFile("export.txt", source);
        const Snapshot before = testing::snapshot();
        const int descriptors = testing::openDescriptorCount();
        RunRecord record;
        std::optional<SplitSummary> summary;
        std::optional<IoError> error;
        {
            const FileLimit limit(limitCase.freeSlots);
            ASSERT_TRUE(limit.applied());
            error = runAndCatch("export.txt", record, summary);
        }
        ASSERT_TRUE(error.has_value()) << limitCase.freeSlots << " free descriptors";
        EXPECT_EQ(error->code(), 4);
        EXPECT_STREQ(error->what(), "Too many open files");
        EXPECT_EQ(testing::openDescriptorCount(), descriptors);
        EXPECT_EQ(testing::snapshot().size(), limitCase.filesAfter) << limitCase.freeSlots << " free descriptors";
        EXPECT_EQ(testing::checkStoppedRun(source, before, record), "");
    }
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
// its next read and must take it as it now stands, without a crash or a line made up.
TEST_P(SourceChangesWhileRead, ReaderTakesTheFileAsItNowStands)
{
    writeFile("in.txt", GetParam().bytes);
    TextReader reader("in.txt", 4);
    std::vector<std::string> lines;
    lines.emplace_back(reader.readLine());
    GetParam().change("in.txt");
    while (!reader.atEnd()) {
        lines.emplace_back(reader.readLine());
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceChangesWhileRead,
    ::testing::Values(
        ChangeCase{"ShrinksToNothing", "ab\r\ncd\r\nef\r\n", [](const fs::path& name) { fs::resize_file(name, 0); },
            {"ab"}},
        ChangeCase{"ShrinksIntoALine", "ab\r\ncd\r\nef\r\n", [](const fs::path& name) { fs::resize_file(name, 9); },
            {"ab", "cd", "e"}},
        // The buffer ended in the CR of CR LF, whose LF is then cut away.
        ChangeCase{"ShrinksBetweenCrAndLf", "abc\r\nd", [](const fs::path& name) { fs::resize_file(name, 4); },
            {"abc"}},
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
    const std::string source = manyDocuments(3000);
    ASSERT_GT(source.size(), 2 * TextReader::defaultBufferSize);
    writeFile("export.txt", source);
    RunRecord record;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        if (fragment.number == 1) {
            fs::resize_file("export.txt", 100);
        }
    };
    const SplitSummary summary = splitRun("export.txt", record.notice(), observer);
    EXPECT_EQ(summary.fragments, static_cast<std::int32_t>(record.fragments.size()));
    EXPECT_EQ(testing::checkLeadingLines(joinedFragments(record), source), "");
    EXPECT_LT(summary.fragments, 3001);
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
            std::ofstream("export.txt", std::ios::binary | std::ios::app) << appended;
        }
    };
    const SplitSummary summary = splitRun("export.txt", record.notice(), observer);
    EXPECT_EQ(testing::checkFinishedRun(source + appended, before, record, summary), "");
}

// --- Links under working names -----------------------------------------------------------

struct LinkCase {
    const char* name;
    const char* target;    // as seen from the run's directory
    bool plantedDuringRun; // planted when fragment 1 is finished, before fragment 2 is created
    bool stopsTheRun;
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
    fs::create_directories("outside/dir");
    writeFile("outside/victim.txt", "not to be touched");
    writeFile("outside/read-only.txt", "not to be touched either");
    fs::permissions("outside/read-only.txt", fs::perms::owner_read);
    fs::create_directory("work");
    const Snapshot outside = testing::snapshot("outside");
    const InDirectory inWork("work");
    // Fragment 4 finds its name free after two that had to be cleared first.
    const std::string source = crlf({"pre", dateLine, "second", dateLine, "third", dateLine, "fourth"});
    writeFile("export.txt", source);
    const auto plant = [&] {
        fs::create_symlink(linkCase.target, "output2.txt");
        fs::create_symlink(linkCase.target, "output3.txt");
    };
    if (!linkCase.plantedDuringRun) {
        plant();
    }
    Snapshot before = testing::snapshot();
    RunRecord record;
    const FragmentObserver observer = [&](const FinishedFragment& fragment) {
        record.observer()(fragment);
        if (fragment.number == 1 && linkCase.plantedDuringRun) {
            plant();
            // From the run's point of view the links were there before it.
            const Snapshot planted = testing::snapshot();
            for (const char* name : {"output2.txt", "output3.txt"}) {
                before[name] = planted.at(name);
            }
        }
    };
    std::optional<IoError> error;
    std::optional<SplitSummary> summary;
    try {
        summary = splitRun("export.txt", record.notice(), observer);
    } catch (const IoError& caught) {
        error = caught;
    }
    EXPECT_EQ(testing::snapshot("../outside"), outside);
    EXPECT_EQ(error.has_value(), linkCase.stopsTheRun) << (error ? error->what() : "finished");
    if (error) {
        EXPECT_STREQ(error->what(), "I/O error 1921"); // the link cannot be created through
    }
    if (summary) {
        EXPECT_EQ(testing::checkFinishedRun(source, before, record, *summary), "");
    } else {
        EXPECT_EQ(testing::checkStoppedRun(source, before, record), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkedWorkingName,
    ::testing::Values(
        // Fresh creation removes a link to a file like an older fragment, never its target.
        LinkCase{"ToAFile", "../outside/victim.txt", false, false},
        LinkCase{"ToAFilePlantedDuringTheRun", "../outside/victim.txt", true, false},
        LinkCase{"ToAReadOnlyFile", "../outside/read-only.txt", false, false},
        // A link that cannot be opened is not removed; creating through it is refused.
        LinkCase{"ToADirectory", "../outside/dir", false, true},
        LinkCase{"ToNothing", "../outside/missing.txt", true, true}),
    [](const auto& info) { return info.param.name; });

// A link put in place of a fragment while it is being written: the run reads a FIFO whose
// other end, here, swaps output2.txt for a link once the run has created it. The fragment's
// text then has no name any more; the run must say so instead of giving the link a final name
// as if it were the fragment.
TEST(LinkedWorkingName, ReplacingAnOpenFragmentStopsTheRunAndLeavesTheFileOutsideUntouched)
{
    ScratchDir dir;
    fs::create_directories("outside");
    writeFile("outside/victim.txt", "not to be touched");
    fs::create_directory("work");
    const Snapshot outside = testing::snapshot("outside");
    const InDirectory inWork("work");
    ASSERT_EQ(::mkfifo("export.txt", 0600), 0);
    const std::string first = crlf({"pre", dateLine, "second"});
    const std::string rest = crlf({dateLine, "third"});
    // Should the run stop early, the exporter must not wait for it.
    std::atomic<bool> runOver = false;
    // The write end is opened before the run opens the FIFO, or the run could meet a FIFO
    // without a writer and take it for an empty file; opening it needs a read end meanwhile.
    const int keeper = ::open("export.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int out = ::open("export.txt", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keeper, 0);
    ASSERT_GE(out, 0);
    std::thread exporter([&] {
        bool written = ::write(out, first.data(), first.size()) == static_cast<ssize_t>(first.size());
        std::error_code missing;
        while (written && !runOver && !fs::exists(fs::symlink_status("output2.txt", missing))) {
            std::this_thread::yield();
        }
        fs::create_symlink("../outside/victim.txt", "link.tmp");
        fs::rename("link.tmp", "output2.txt");
        written = written && ::write(out, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
        ::close(out);
    });
    const Snapshot before = testing::snapshot();
    RunRecord record;
    std::optional<SplitSummary> summary;
    std::optional<std::string> stopped;
    try {
        summary = splitRun("export.txt", record.notice(), record.observer());
    } catch (const FragmentReplacedError& error) {
        stopped = error.what();
    }
    runOver = true;
    exporter.join();
    ::close(keeper);
    EXPECT_EQ(testing::snapshot("../outside"), outside);
    ASSERT_TRUE(stopped.has_value()) << "the run finished as if fragment 2 were whole";
    EXPECT_NE(stopped->find("output2.txt"), std::string::npos) << *stopped;
    EXPECT_EQ(testing::checkStoppedRun(first + rest, before, record), "");
    EXPECT_TRUE(fs::is_symlink("output2.txt"));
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
        const InDirectory inDisk(disk.path());
        const Snapshot before = testing::snapshot();
        const int descriptors = testing::openDescriptorCount();
        RunRecord record;
        std::optional<SplitSummary> summary;
        const std::optional<IoError> error = runAndCatch("export.txt", record, summary);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), sourcePresent ? 5 : 2) << (sourcePresent ? "with" : "without") << " the source";
        EXPECT_STREQ(error->what(), sourcePresent ? "File access denied" : "File not found");
        EXPECT_EQ(testing::openDescriptorCount(), descriptors);
        EXPECT_EQ(testing::snapshot(), before);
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
    const SplitSummary summary = splitRun("export.txt", record.notice(), record.observer());
    EXPECT_EQ(testing::checkFinishedRun(source, before, record, summary), "");
    ASSERT_EQ(record.fragments.size(), 3U);
    EXPECT_EQ(record.fragments[1].name, platform::nativeFileName(expectedName));
}

} // namespace
} // namespace splitter
