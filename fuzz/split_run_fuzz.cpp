// Whole split runs on arbitrary sources, in a directory that may already hold files in the
// run's way, each run checked against the no-loss invariant.

#include "fuzz/fuzz_support.h"
#include "splitter/text.h"
#include "splitter/error.h"
#include "splitter/export_encoding.h"
#include "splitter/split_run.h"
#include "tests/splitter/call_faults.h"
#include "tests/splitter/no_loss.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The calls of call_faults.h that this program defines itself, with no more than the fault.
extern "C" int unlink(const char* name) noexcept
{
    return systemCallResult(
        withFault(faultDue(Call::unlink), [&] { return ::syscall(SYS_unlinkat, AT_FDCWD, name, 0); }));
}

extern "C" int unlinkat(int directory, const char* name, int flags) noexcept
{
    return systemCallResult(
        withFault(faultDue(Call::unlink), [&] { return ::syscall(SYS_unlinkat, directory, name, flags); }));
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    return systemCallResult(
        withFault(faultDue(Call::link), [&] { return ::syscall(SYS_linkat, fromDir, from, toDir, to, flags); }));
}

extern "C" int link(const char* from, const char* to) noexcept
{
    return systemCallResult(
        withFault(faultDue(Call::link), [&] { return ::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0); }));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    return systemCallResult(withFault(
        faultDue(Call::rename), [&] { return ::syscall(SYS_renameat2, fromDir, from, toDir, to, flags); }));
}

namespace fs = std::filesystem;
using splitter::fuzz::require;
using splitter::testing::RunRecord;

namespace {

// An input is: one byte of these bits, which tell how the rest is read and what the directory
// holds beforehand; two bytes, little-endian, that give the reader's buffer size less one
// (1 byte to 64 KiB, so that markers and line ends fall across refills); one byte that chooses
// the kind the source is saved as (SavedAs, in its low seven bits; the high bit leaves a UTF-16
// source without its byte order mark); two bytes of a fault (call_faults.h): 0 for none,
// else the kind of call less one (in its second round a link, unlink or rename does its work,
// then fails), and which of those calls fails, less one; then the source, in Windows-1251.
enum Setup : std::uint8_t {
    expandMarkers = 1 << 0,   // bytes 1, 2, 3 stand for the date, title and source markers
    finalNameTaken = 1 << 1,  // ".txt" exists, so fragment 1 keeps its working name
    linkToOutside = 1 << 2,   // output2.txt is a symbolic link to a file outside the directory
    readOnlyThird = 1 << 3,   // output3.txt is read-only and stops the run
    directoryFourth = 1 << 4, // output4.txt is a directory
    sourceIsTwo = 1 << 5,     // the source is 2.txt, a name a title can derive
    danglingSecond = 1 << 6,  // output2.txt is a link to nothing (unless linkToOutside)
    sourceAsFifth = 1 << 7,   // the source is linked as output5.txt too, so the run refuses there
};

enum class SavedAs : std::uint8_t { asItIs, utf8, utf8WithMark, utf16le, utf16be, lfLineEnds, count };

std::string saved(const std::string& windows1251, SavedAs kind, bool withoutMark)
{
    const std::string utf8 = splitter::cp1251ToUtf8(windows1251);
    switch (kind) {
    case SavedAs::utf8:
        return utf8;
    case SavedAs::utf8WithMark:
        return "\xEF\xBB\xBF" + utf8;
    case SavedAs::utf16le:
    case SavedAs::utf16be: {
        const bool le = kind == SavedAs::utf16le;
        std::string bytes = withoutMark ? "" : le ? "\xFF\xFE" : "\xFE\xFF";
        for (std::size_t at = 0; at < utf8.size();) {
            const char32_t unit = splitter::nextCodePoint(utf8, at); // Windows-1251 lies in the BMP
            bytes += le ? std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)}
                        : std::string{static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        }
        return bytes;
    }
    case SavedAs::lfLineEnds: {
        std::string text;
        for (std::size_t at = 0; at < windows1251.size(); ++at) {
            if (!(windows1251[at] == '\r' && at + 1 < windows1251.size() && windows1251[at + 1] == '\n')) {
                text += windows1251[at];
            }
        }
        return text;
    }
    default:
        return windows1251;
    }
}

std::string expand(std::string_view raw)
{
    std::string out;
    for (const char c : raw) {
        switch (c) {
        case '\x01': out += "01.02.2003 \xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8"; break;
        case '\x02': out += "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0"; break;
        case '\x03': out += "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8"; break;
        default: out += c;
        }
    }
    return out;
}

void emptyDirectory(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
}

// What a run gave its caller.
struct RunOutcome {
    std::optional<splitter::SplitSummary> summary;
    std::optional<std::string> stopped; // the message of the error that stopped it
    RunRecord record;
};

void requireSameSummary(const splitter::SplitSummary& overlapping, const splitter::SplitSummary& single)
{
    require(overlapping.fragments == single.fragments && overlapping.failedRenames == single.failedRenames
            && overlapping.kind.encoding == single.kind.encoding && overlapping.firstFragmentRemoved == single.firstFragmentRemoved
            && overlapping.unreadTail == single.unreadTail && overlapping.stopped == single.stopped
            && overlapping.documents == single.documents && overlapping.fragmentFiles == single.fragmentFiles
            && overlapping.firstFragment == single.firstFragment
            && overlapping.unfinishedFragment == single.unfinishedFragment,
        "the summary differs from the run kept to its own thread");
}

// Where no fault is armed, the threads that create ahead and name behind change nothing that a
// caller sees: the same input split again on the run's own thread, in a directory made alike,
// gives the same files, the same summary or error, and the same notices and fragments in order.
void compareWithSingleThreaded(const fs::path& work, const fs::path& sourceFile,
    const std::function<void(const fs::path&)>& prepare, std::size_t bufferSize, const RunOutcome& overlapping)
{
    static const fs::path single = [] {
        const fs::path dir = splitter::fuzz::scratchDirectory() / "single";
        fs::create_directories(dir);
        return dir;
    }();
    emptyDirectory(single);
    prepare(single);
    RunOutcome kept;
    try {
        splitter::SplitOptions options;
        options.notice = kept.record.notice();
        options.observer = kept.record.observer();
        options.readBufferSize = bufferSize;
        options.singleThreaded = true;
        kept.summary = splitter::splitRun(single / sourceFile, splitter::platform::Directory(single), options);
    } catch (const splitter::Error& error) {
        // The message names the source by the path it was given, which differs between the two.
        kept.stopped = error.what();
    }
    require(splitter::testing::snapshot(single) == splitter::testing::snapshot(work),
        "the files differ from the run kept to its own thread");
    require(overlapping.summary.has_value() == kept.summary.has_value(),
        "one way finished and the other stopped");
    if (kept.summary) {
        requireSameSummary(*overlapping.summary, *kept.summary);
    }
    require(overlapping.record.notices == kept.record.notices, "the notices differ from the run kept to its own thread");
    require(overlapping.record.fragments.size() == kept.record.fragments.size(),
        "the fragments reported differ from the run kept to its own thread");
    for (std::size_t n = 0; n < kept.record.fragments.size(); ++n) {
        const RunRecord::Fragment& one = overlapping.record.fragments[n];
        const RunRecord::Fragment& other = kept.record.fragments[n];
        require(one.number == other.number && one.workingName == other.workingName && one.name == other.name,
            "fragment " + std::to_string(other.number) + " was reported otherwise than on the run's own thread");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path work = [] {
        const fs::path dir = splitter::fuzz::scratchDirectory() / "work";
        fs::create_directories(dir);
        fs::create_directories(splitter::fuzz::scratchDirectory() / "outside");
        return dir;
    }();
    const fs::path outside = splitter::fuzz::scratchDirectory() / "outside";
    emptyDirectory(work);
    emptyDirectory(outside);

    constexpr std::size_t header = 6;
    const std::uint8_t setup = size > 0 ? data[0] : 0;
    const std::size_t bufferSize = size >= 3 ? 1 + (data[1] | static_cast<std::size_t>(data[2]) << 8) : 0;
    const std::uint8_t kindByte = size >= header ? data[3] : 0;
    const auto savedAs = static_cast<SavedAs>((kindByte & 0x7F) % static_cast<std::uint8_t>(SavedAs::count));
    const std::uint8_t faultAt = size > 4 ? data[4] : 0;
    const int faultNumber = size > 5 ? 1 + data[5] : 1;
    const std::string raw = size > header ? std::string(reinterpret_cast<const char*>(data) + header, size - header) : "";
    const std::string source = saved(setup & expandMarkers ? expand(raw) : raw, savedAs, (kindByte & 0x80) != 0);
    const fs::path sourceName = work / (setup & sourceIsTwo ? "2.txt" : "export.txt");
    // The directory as the run finds it, made alike for the second run of the same input.
    const auto prepare = [&](const fs::path& dir) {
        splitter::fuzz::writeBytes(dir / sourceName.filename(), source);
        splitter::fuzz::writeBytes(outside / "victim.txt", "not to be touched");
        if (setup & finalNameTaken) {
            splitter::fuzz::writeBytes(dir / ".txt", "older file");
        }
        if (setup & linkToOutside) {
            fs::create_symlink("../outside/victim.txt", dir / "output2.txt");
        } else if (setup & danglingSecond) {
            fs::create_symlink("../outside/nothing.txt", dir / "output2.txt");
        }
        if (setup & readOnlyThird) {
            splitter::fuzz::writeBytes(dir / "output3.txt", "read-only");
            fs::permissions(dir / "output3.txt", fs::perms::owner_read);
        }
        if (setup & directoryFourth) {
            fs::create_directory(dir / "output4.txt");
        }
        if (setup & sourceAsFifth) {
            fs::create_hard_link(dir / sourceName.filename(), dir / "output5.txt");
        }
    };
    prepare(work);

    const splitter::testing::Snapshot before = splitter::testing::snapshot(work);
    const splitter::testing::Snapshot outsideBefore = splitter::testing::snapshot(outside);
    const int descriptors = splitter::testing::openDescriptorCount();
    RunOutcome outcome;
    RunRecord& record = outcome.record;
    std::string problem;
    std::optional<splitter::SplitSummary>& summary = outcome.summary;
    std::optional<std::string>& stopped = outcome.stopped;
    std::int32_t lineLeftIn = 0; // the fragment whose file the run said holds the next one's first line
    {
        faultPlan = FaultPlan{};
        if (faultAt != 0) {
            faultPlan.call = static_cast<Call>((faultAt - 1) % callKinds);
            // Only a name's change can do its work and still report an error; an open that did
            // would leave a descriptor that nobody knows of.
            const bool names = faultPlan.call == Call::link || faultPlan.call == Call::unlink
                || faultPlan.call == Call::rename;
            faultPlan.takesEffect = names && (faultAt - 1) / callKinds % 2 == 1;
            faultPlan.nth = faultNumber;
            faultPlan.armed = true;
        }
        try {
            splitter::SplitOptions options;
            options.notice = record.notice();
            options.observer = record.observer();
            options.readBufferSize = bufferSize;
            summary = splitter::splitRun(sourceName, splitter::platform::Directory(work), options);
        } catch (const splitter::Error& error) {
            stopped = error.what();
            const auto* refusal = dynamic_cast<const splitter::Refusal*>(&error);
            if (refusal != nullptr && refusal->reason() == splitter::Refusal::Reason::lineLeftBehind) {
                lineLeftIn = splitter::workingNumberOf(refusal->fileName().string()).value_or(-1);
            }
        }
        faultPlan.armed = false;
    }
    const bool faulted = faultAt != 0 && faultPlan.counts[static_cast<int>(faultPlan.call)] >= faultPlan.nth;
    if (summary) {
        problem = splitter::testing::checkFinishedRun(source, before, record, *summary, work);
    } else {
        // Only what the directory was given, or a fault, may stop a run.
        require(faulted || (setup & (readOnlyThird | directoryFourth | danglingSecond | sourceAsFifth)) != 0, *stopped);
        // A fault while a long date line moves on leaves the next fragment's name made early.
        problem = splitter::testing::checkStoppedRun(source, before, record, faulted ? 1 : 0, lineLeftIn, work);
    }
    require(problem.empty(), problem);
    require(splitter::testing::snapshot(outside) == outsideBefore, "a file outside the directory changed");
    require(splitter::testing::openDescriptorCount() == descriptors, "the run left a file open");
    if (faultAt == 0) {
        compareWithSingleThreaded(work, sourceName.filename(), prepare, bufferSize, outcome);
    }
    return 0;
}
