// Whole split runs on arbitrary sources, in a directory that may already hold files in the
// run's way, each run checked against the no-loss invariant.

#include "fuzz/fuzz_support.h"
#include "splitter/error.h"
#include "splitter/split_run.h"
#include "tests/splitter/no_loss.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using splitter::fuzz::require;
using splitter::testing::RunRecord;

namespace {

// An input is: one byte of these bits, which tell how the rest is read and what the directory
// holds beforehand; two bytes, little-endian, that give the reader's buffer size less one
// (1 byte to 64 KiB, so that markers and line ends fall across refills); then the source.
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

// libFuzzer reads its corpus and writes crashing inputs by relative names, so the run's
// directory is current only while the run is checked.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir)
        : m_previous(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~InDirectory() { fs::current_path(m_previous); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path m_previous;
};

void emptyDirectory(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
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
    const InDirectory inWork(work);

    constexpr std::size_t header = 3;
    const std::uint8_t setup = size > 0 ? data[0] : 0;
    const std::size_t bufferSize = size >= header ? 1 + (data[1] | static_cast<std::size_t>(data[2]) << 8) : 0;
    const std::string raw = size > header ? std::string(reinterpret_cast<const char*>(data) + header, size - header) : "";
    const std::string source = setup & expandMarkers ? expand(raw) : raw;
    const fs::path sourceName = setup & sourceIsTwo ? "2.txt" : "export.txt";

    splitter::fuzz::writeBytes(sourceName, source);
    splitter::fuzz::writeBytes(outside / "victim.txt", "not to be touched");
    if (setup & finalNameTaken) {
        splitter::fuzz::writeBytes(".txt", "older file");
    }
    if (setup & linkToOutside) {
        fs::create_symlink("../outside/victim.txt", "output2.txt");
    } else if (setup & danglingSecond) {
        fs::create_symlink("../outside/nothing.txt", "output2.txt");
    }
    if (setup & readOnlyThird) {
        splitter::fuzz::writeBytes("output3.txt", "read-only");
        fs::permissions("output3.txt", fs::perms::owner_read);
    }
    if (setup & directoryFourth) {
        fs::create_directory("output4.txt");
    }
    if (setup & sourceAsFifth) {
        fs::create_hard_link(sourceName, "output5.txt");
    }

    const splitter::testing::Snapshot before = splitter::testing::snapshot();
    const splitter::testing::Snapshot outsideBefore = splitter::testing::snapshot(outside);
    const int descriptors = splitter::testing::openDescriptorCount();
    RunRecord record;
    std::string problem;
    try {
        splitter::SplitOptions options;
        options.notice = record.notice();
        options.observer = record.observer();
        options.readBufferSize = bufferSize;
        const splitter::SplitSummary summary = splitter::splitRun(sourceName, options);
        problem = splitter::testing::checkFinishedRun(source, before, record, summary);
    } catch (const splitter::Error& error) {
        // Only what the directory was given may stop a run.
        require((setup & (readOnlyThird | directoryFourth | danglingSecond | sourceAsFifth)) != 0, error.what());
        problem = splitter::testing::checkStoppedRun(source, before, record);
    }
    require(problem.empty(), problem);
    require(splitter::testing::snapshot(outside) == outsideBefore, "a file outside the directory changed");
    require(splitter::testing::openDescriptorCount() == descriptors, "the run left a file open");
    return 0;
}
