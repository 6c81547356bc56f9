// The line reader against a plain reference splitter: whatever the buffer size, so wherever
// the buffer boundaries fall (a CR at the end of one buffer and its LF at the start of the
// next, a 0x1A anywhere), and whatever pieces a pipe hands it, it must give the same lines;
// and the writer, whatever its buffer size, must give back each line followed by CR LF, from
// its own buffer or from the reader's.

#include "fuzz/fuzz_support.h"
#include "splitter/error.h"
#include "splitter/text_file.h"
#include "tests/splitter/no_loss.h"
#include "tests/splitter/whole_line.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using splitter::fuzz::require;

namespace {

std::vector<std::string> readAll(splitter::TextReader& reader, std::uint32_t probes, std::size_t most)
{
    std::vector<std::string> lines;
    std::string gathered;
    while (!reader.atEnd()) {
        if ((probes >> (lines.size() % 32)) & 1U) {
            require(!reader.atEnd(), "atEnd() changed its answer without a read");
        }
        lines.emplace_back(splitter::testing::readWholeLine(reader, gathered));
        require(lines.size() <= most, "more lines than the reference");
    }
    require(splitter::testing::readWholeLine(reader, gathered).empty() && reader.atEnd(), "a read past the end gave text");
    return lines;
}

void requireLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    require(lines.size() == expected.size(), "fewer lines than the reference");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        require(lines[i] == expected[i], "a line differs from the reference");
    }
}

// A reader on a FIFO gets the bytes in the pieces they were written in: each piece is written
// once the one before has been taken out of the pipe, and pieces are below PIPE_BUF, so every
// read returns at most one piece.
std::vector<std::string> readThroughPipe(const std::string& bytes, const std::vector<std::size_t>& pieces,
    std::size_t bufferSize, std::uint32_t probes, std::size_t most)
{
    static const std::filesystem::path fifo = [] {
        std::signal(SIGPIPE, SIG_IGN);
        const std::filesystem::path name = splitter::fuzz::scratchDirectory() / "pipe.txt";
        require(::mkfifo(name.c_str(), 0600) == 0, "cannot make a FIFO");
        return name;
    }();
    // The write end can only be opened while a read end is open.
    const int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    require(keeper >= 0 && out >= 0, "cannot open the FIFO");
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size() && !stop; ++i) {
            const std::size_t n = std::min(pieces[i % pieces.size()], bytes.size() - at);
            if (::write(out, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
                break; // the reader has stopped at a 0x1A and closed its end
            }
            at += n;
            int waiting = 0;
            while (!stop && ::ioctl(out, FIONREAD, &waiting) == 0 && waiting > 0) {
                ::sched_yield();
            }
        }
        ::close(out);
    });
    std::vector<std::string> lines;
    {
        splitter::TextReader reader(fifo, bufferSize);
        ::close(keeper);
        lines = readAll(reader, probes, most);
    }
    stop = true;
    writer.join();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto readBuffer = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const auto writeBuffer = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    // Extra calls of atEnd() read ahead; they must never change the lines read.
    const auto probes = input.ConsumeIntegral<std::uint32_t>();
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t& piece : pieces) {
        piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    }
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const std::filesystem::path source = splitter::fuzz::scratchDirectory() / "source.txt";
    const std::filesystem::path copy = splitter::fuzz::scratchDirectory() / "copy.txt";
    const splitter::platform::Directory scratch(splitter::fuzz::scratchDirectory());
    splitter::fuzz::writeBytes(source, bytes);
    splitter::testing::ReferenceKind kind;
    const std::vector<std::string> expected = splitter::testing::referenceLines(bytes, kind);
    const splitter::ExportKind exportKind{
        kind.encoding, kind.byteOrderMark, kind.lfLines ? splitter::LineEnds::lf : splitter::LineEnds::crlf};

    for (const std::size_t bufferSize : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, readBuffer,
             splitter::TextReader::defaultBufferSize}) {
        splitter::TextReader reader(source, bufferSize);
        requireLines(readAll(reader, probes, expected.size()), expected);
        require(reader.kind() == exportKind, "the reader took the export for another kind");
        reader.close();
    }
    // Without bytes the writer may be gone before the reader opens the FIFO, which then waits
    // for the next writer, as a FIFO source does.
    if (!pieces.empty() && !bytes.empty() && bytes.size() <= 2048) {
        requireLines(readThroughPipe(bytes, pieces, readBuffer, probes, expected.size()), expected);
    }

    splitter::TextWriter writer(writeBuffer);
    writer.create(scratch, copy.filename());
    for (const std::string_view line : expected) {
        writer.writeLine(line);
    }
    writer.close();
    require(splitter::testing::fileBytes(copy) == splitter::testing::referenceText(bytes),
        "the writer's bytes are not the lines each followed by CR LF");

    // The lines copied as a split run copies them: runs of CR LF lines and single lines lent
    // from the read buffer as they stand, given back at each fill, the others written anew.
    {
        static const splitter::StopSequences stops{"aaa", "\xC4\xE0\xF2", "\xD0\x94\xD0"};
        splitter::TextReader reader(source, readBuffer);
        splitter::TextWriter lent(writeBuffer);
        lent.create(scratch, copy.filename());
        reader.beforeEachFill([&] { lent.returnBorrowed(); });
        while (!reader.atEnd()) {
            if (const std::string_view lines = reader.readCrLfLinesUpTo(stops); !lines.empty()) {
                lent.writeBorrowed(lines);
                continue;
            }
            std::string_view line = reader.readPiece();
            // A line longer than the buffer goes on in the pieces after it, the last of which
            // (empty, where the text ends) ends it.
            for (; reader.lineContinues(); line = reader.readPiece()) {
                lent.writeText(line);
            }
            if (const std::string_view asItStands = reader.withCrLf(line); !asItStands.empty()) {
                lent.writeBorrowed(asItStands);
            } else {
                lent.writeLine(line);
            }
        }
        lent.close();
        reader.close();
        require(splitter::testing::fileBytes(copy) == splitter::testing::referenceText(bytes),
            "the lines lent from the read buffer are not the lines each followed by CR LF");
    }

    // The same lines written in the export's own kind, as a fragment of it is.
    splitter::TextWriter encoding(writeBuffer);
    encoding.encodeAs(exportKind);
    encoding.create(scratch, copy.filename());
    for (const std::string_view line : expected) {
        encoding.writeLine(line);
    }
    encoding.close();
    require(splitter::testing::fileBytes(copy) == splitter::testing::referenceFileBytes(expected, kind),
        "the writer's bytes are not the lines in the export's kind");
    return 0;
}
