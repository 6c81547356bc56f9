#include "splitter/text_file.h"

#include "splitter/crlf_line_scan.h"
#include "splitter/error.h"

#include "no_loss.h"
#include "host_system.h"
#include "scratch_dir.h"
#include "whole_line.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace splitter {
namespace {

using testing::readFile;
using testing::readWholeLine;
using testing::here;
using testing::scratchPath;
using testing::ScratchDir;
using testing::writeFile;

// Both ways of reading: on the caller's thread, and ahead on a thread of the reader's own.
constexpr bool readAheadOffAndOn[] = {false, true};

std::vector<std::string> readAllLines(const std::filesystem::path& name, std::size_t bufferSize, bool readAhead)
{
    TextReader reader(scratchPath(name), bufferSize, readAhead);
    EXPECT_EQ(reader.readsAhead(), readAhead);
    std::vector<std::string> lines;
    std::string gathered;
    while (!reader.atEnd()) {
        lines.emplace_back(readWholeLine(reader, gathered));
    }
    // Reads past the end give empty lines, without an error.
    EXPECT_EQ(readWholeLine(reader, gathered), "");
    EXPECT_TRUE(reader.atEnd());
    reader.close();
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Every case runs with buffers of many sizes, so that a CR LF pair, a 0x1A or a line is cut
// by a buffer boundary at every possible place.
void PrintTo(const LineCase& lineCase, std::ostream* out)
{
    *out << lineCase.name;
}

class LineModel : public ::testing::TestWithParam<LineCase> {
protected:
    ScratchDir dir;
};

TEST_P(LineModel, GivesTheSameLinesWhateverTheBufferSize)
{
    writeFile("in.txt", GetParam().bytes);
    for (const bool readAhead : readAheadOffAndOn) {
        for (std::size_t bufferSize : {0, 1, 2, 3, 4, 5, 7, 16, 1 << 20}) {
            EXPECT_EQ(readAllLines("in.txt", bufferSize, readAhead), GetParam().lines)
                << "buffer of " << bufferSize << (readAhead ? ", read ahead" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, LineModel,
    ::testing::Values(
        LineCase{"Empty", "", {}},
        LineCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
        LineCase{"LoneCr", "ab\rcd\r", {"ab", "cd"}},
        // The first line end tells: after a CR, an LF is an ordinary byte of its line; when it
        // is a lone LF, every LF ends a line, and CR LF and a lone CR still do.
        LineCase{"LfAfterTheFirstCrLfIsAnOrdinaryByte", "ab\r\ncd\nef\r\n", {"ab", "cd\nef"}},
        LineCase{"LfBeforeCrAfterTheFirstCrIsLfThenLineEnd", "x\ra\n\rb", {"x", "a\n", "b"}},
        LineCase{"LfLineEnds", "ab\ncd\n", {"ab", "cd"}},
        LineCase{"LfExportWithCrLfAndLoneCr", "a\nb\r\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},
        LineCase{"EndOfTextBeforeTheFirstLineEnd", "ab\x1A\ncd\n", {"ab"}},
        // A byte order mark is not text of the first line; UTF-16 is read as UTF-8, and there
        // the character U+001A ends the text, never a byte 0x1A.
        LineCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF" "ab\r\ncd", {"ab", "cd"}},
        LineCase{"Utf8ByteOrderMarkCutShort", "\xEF\xBB", {"\xEF\xBB"}},
        LineCase{"Utf16LeWithK", std::string("\xFF\xFE\x1A\x04\r\0\n\0b\0", 10), {"\xD0\x9A", "b"}},
        LineCase{"Utf16BeLfLines", std::string("\xFE\xFF\x04\x1A\0\n\0b", 8), {"\xD0\x9A", "b"}},
        LineCase{"Utf16EndOfText", std::string("\xFF\xFE" "a\0\x1A\0b\0", 8), {"a"}},
        LineCase{"Utf16SurrogatesPairedAndNot",
            std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8" "a\0\x00\xDC", 12),
            {"\xF0\x9F\x98\x80\xED\xA0\x80" "a\xED\xB0\x80"}},
        LineCase{"Utf16HalfAUnitAtTheEnd", std::string("\xFF\xFE" "a\0b", 5), {"a\xEF\xBF\xBD"}},
        LineCase{"CrCrLfGivesAnEmptyLine", "a\r\r\nb", {"a", "", "b"}},
        LineCase{"UnterminatedLastLine", "ab\r\ncd", {"ab", "cd"}},
        LineCase{"EmptyLines", "\r\n\r\n\r", {"", "", ""}},
        LineCase{"EndOfTextMidLine", "ab\r\ncd\x1A" "ef\r\ngh\r\n", {"ab", "cd"}},
        LineCase{"EndOfTextAtLineStart", "ab\r\n\x1A" "cd\r\n", {"ab"}},
        LineCase{"EndOfTextAtFileStart", "\x1A" "ab", {}},
        LineCase{"EndOfTextBetweenCrAndLf", "ab\r\x1A\ncd", {"ab"}},
        LineCase{"HighAndNulBytes", std::string("\xC4\xE0\0\xFF\r\n", 6), {std::string("\xC4\xE0\0\xFF", 4)}}),
    [](const auto& info) { return info.param.name; });

TEST(TextReader, ReadsALineLongerThanManyBuffers)
{
    ScratchDir dir;
    const std::string longLine(100000, 'x');
    writeFile("in.txt", "a\r\n" + longLine + "\r\nb");
    for (const bool readAhead : readAheadOffAndOn) {
        EXPECT_EQ(readAllLines("in.txt", 4096, readAhead), (std::vector<std::string>{"a", longLine, "b"}));
    }
}

// Read in pieces, a line of any length passes through the buffer: no piece is longer than the
// buffer, the pieces of a line join to it, and the line ends where the line model ends it.
TEST(TextReader, GivesALineLongerThanTheBufferInPiecesOfIt)
{
    ScratchDir dir;
    const std::string bytes = std::string(10, 'a') + "\r\n" + std::string(7, 'b') + "\r" + std::string(4, 'c') + "\r\nd";
    writeFile("in.txt", bytes);
    for (const auto& [bufferSize, readAhead] : std::vector<std::pair<std::size_t, bool>>{
             {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {16, false},
             {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {16, true}}) {
        TextReader reader(scratchPath("in.txt"), bufferSize, readAhead);
        std::vector<std::string> lines;
        while (!reader.atEnd()) {
            std::string line;
            do {
                const std::string_view piece = reader.readPiece();
                EXPECT_LE(piece.size(), bufferSize) << "buffer of " << bufferSize;
                line += piece;
            } while (reader.lineContinues());
            lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{std::string(10, 'a'), std::string(7, 'b'), std::string(4, 'c'), "d"}))
            << "buffer of " << bufferSize;
    }
}

// What a caller sees of a reader: each whole line, how much of the file it had consumed after
// it (where the text is the file's bytes), whether no piece outgrew the buffer, where the text ended, and the error that ended the
// reading, if one did.
struct ReadRecord {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> consumedAfter;
    bool piecesFitTheBuffer = true;
    std::optional<UnreadTail> unreadTail;
    struct Failure {
        Cause cause;
        int nativeCode;
        FileOperation operation;
        std::filesystem::path fileName;
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    std::optional<Failure> failure;
    friend bool operator==(const ReadRecord&, const ReadRecord&) = default;
};

void PrintTo(const ReadRecord& record, std::ostream* out)
{
    *out << record.lines.size() << " lines:";
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
        *out << " '" << record.lines[i] << "'@" << record.consumedAfter[i];
    }
    *out << (record.piecesFitTheBuffer ? "" : ", a piece too long");
    if (record.unreadTail) {
        *out << ", text ends at " << record.unreadTail->endOfTextAt << " before " << record.unreadTail->bytes
             << " bytes" << (record.unreadTail->holdsDocuments ? " with a document" : "");
    }
    if (record.failure) {
        *out << ", then " << record.failure->message;
    }
}

ReadRecord recordOf(TextReader& reader, std::size_t bufferSize)
{
    ReadRecord record;
    try {
        while (!reader.atEnd()) {
            std::string line;
            do {
                const std::string_view piece = reader.readPiece();
                record.piecesFitTheBuffer = record.piecesFitTheBuffer && piece.size() <= std::max<std::size_t>(bufferSize, 1);
                line += piece;
            } while (reader.lineContinues());
            record.lines.push_back(line);
            // Of a text that differs from its bytes the count is a share, which depends on how
            // far the decoder has got.
            const ExportKind& kind = reader.kind();
            const bool textIsTheBytes = kind.lineEnds == LineEnds::crlf && !isUtf16(kind.encoding) && !kind.byteOrderMark;
            record.consumedAfter.push_back(textIsTheBytes ? reader.consumed() : 0);
        }
        record.unreadTail = reader.unreadTail({"DATE"});
    } catch (const IoError& error) {
        record.failure = ReadRecord::Failure{
            error.cause(), error.nativeCode(), error.operation(), error.fileName(), error.what()};
    }
    return record;
}

struct ReadAheadCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const ReadAheadCase& readAheadCase, std::ostream* out)
{
    *out << readAheadCase.name;
}

class ReadAhead : public ::testing::TestWithParam<ReadAheadCase> {
protected:
    ScratchDir dir;
};

// The thread reads half a small buffer at a time behind a headroom of the other half, so that
// these buffers put every line end, tail and 0x1A of the cases at every place of a swap of the
// two buffers, and tails longer than the headroom take the way that copies.
TEST_P(ReadAhead, GivesWhatTheReaderOnTheCallersThreadGives)
{
    writeFile("in.txt", GetParam().bytes);
    for (std::size_t bufferSize : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 64, 4096}) {
        TextReader onItsThread(scratchPath("in.txt"), bufferSize, false);
        const ReadRecord expected = recordOf(onItsThread, bufferSize);
        TextReader ahead(scratchPath("in.txt"), bufferSize, true);
        ASSERT_TRUE(ahead.readsAhead());
        EXPECT_EQ(recordOf(ahead, bufferSize), expected) << "buffer of " << bufferSize;
        EXPECT_TRUE(expected.piecesFitTheBuffer);
        EXPECT_EQ(ahead.kind(), onItsThread.kind()) << "buffer of " << bufferSize;
        ahead.close();
        EXPECT_FALSE(ahead.readsAhead());
    }
}

std::string linesOfEveryLength(std::size_t longest, const char* end)
{
    std::string text;
    for (std::size_t length = 0; length <= longest; ++length) {
        text += std::string(length, static_cast<char>('a' + length % 26)) + end;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(Exports, ReadAhead,
    ::testing::Values(
        ReadAheadCase{"LinesCutAtEverySwap", linesOfEveryLength(20, "\r\n")},
        ReadAheadCase{"CrEndsOneBufferAndLfBeginsTheNext", linesOfEveryLength(12, "\r\n") + linesOfEveryLength(12, "\r")},
        ReadAheadCase{"LinesLongerThanTheBuffer", "a\r\n" + std::string(300, 'x') + "\r\n" + std::string(77, 'y') + "\rb"},
        ReadAheadCase{"EndOfTextInTheMiddle", linesOfEveryLength(9, "\r\n") + "cd\x1A" "ef\r\nDATE\r\n" + linesOfEveryLength(9, "\r\n")},
        ReadAheadCase{"EndOfTextBeforeOnlyEndOfText", linesOfEveryLength(9, "\r\n") + "\x1A\x1A\x1A"},
        ReadAheadCase{"LfExport", linesOfEveryLength(15, "\n")},
        ReadAheadCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF" + linesOfEveryLength(15, "\r\n")},
        ReadAheadCase{"Utf16Le", [] {
                          std::string text("\xFF\xFE", 2);
                          for (const char c : linesOfEveryLength(11, "\r\n") + "z\x1A" "DATE") {
                              text += c;
                              text += '\0';
                          }
                          return text;
                      }()}),
    [](const auto& info) { return info.param.name; });

#ifdef __linux__
// The process's own memory read as a file (/proc/self/mem) is a regular file whose read fails
// (EIO) where the memory cannot be had: a page of lines mapped from a file, followed by a page of
// the same mapping past that file's end, is a file whose read fails in the middle, as a disk
// fails. The thread meets the failure ahead; the caller sees it where a read of its own would
// have met it, after the same lines, as the same error.
TEST(TextReader, ReadErrorInTheMiddleComesAtTheFillThatReadsThere)
{
    ScratchDir dir;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::string> wholeLines;
    // A byte order mark tells the export's kind at once: without one the reader would look
    // further ahead for a marker before its first line.
    std::string lines = "\xEF\xBB\xBF";
    for (std::size_t i = 0; lines.size() < page; ++i) {
        wholeLines.push_back(std::to_string(i) + std::string(i % 37, 'x'));
        lines += wholeLines.back() + "\r\n";
    }
    wholeLines.pop_back(); // the page ends inside it
    lines.resize(page);
    writeFile("page.txt", lines);
    const platform::NativeFile pageFile = platform::openForReading(scratchPath("page.txt"));
    void* const mapped
        = ::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, static_cast<int>(pageFile.nativeHandle()), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto readFrom = [&](std::size_t bufferSize, bool readAhead) {
        platform::NativeFile memory = platform::openForReading("/proc/self/mem");
        const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(mapped));
        EXPECT_EQ(::lseek(static_cast<int>(memory.nativeHandle()), at, SEEK_SET), at);
        TextReader reader(std::move(memory), bufferSize, readAhead);
        EXPECT_EQ(reader.readsAhead(), readAhead);
        return recordOf(reader, bufferSize);
    };
    for (std::size_t bufferSize : {7, 64, 1000, 4096, 1 << 20}) {
        const ReadRecord expected = readFrom(bufferSize, false);
        EXPECT_EQ(expected.lines, wholeLines) << "buffer of " << bufferSize;
        ASSERT_TRUE(expected.failure) << "buffer of " << bufferSize;
        EXPECT_EQ(expected.failure->nativeCode, EIO);
        EXPECT_EQ(expected.failure->operation, FileOperation::read);
        EXPECT_EQ(expected.failure->fileName, "/proc/self/mem");
        EXPECT_EQ(readFrom(bufferSize, true), expected) << "buffer of " << bufferSize;
    }
    ::munmap(mapped, 2 * page);
}
#endif

// A stop asked for at a fill leaves the reader as it was: read on, it gives every line once, and
// closed or destroyed, it leaves no thread behind, even with a read of the thread under way.
TEST(TextReader, StopAtAFillLeavesTheReaderAsItWasAndNoThread)
{
    ScratchDir dir;
    const std::string text = linesOfEveryLength(30, "\r\n");
    writeFile("in.txt", text);
    TextReader unstopped(scratchPath("in.txt"), 8, false);
    const ReadRecord expected = recordOf(unstopped, 8);
    struct Stop {};
    const auto threads = [] {
#ifdef __linux__
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
#else
        return 0;
#endif
    };
    // Counted once a first reader has come and gone, so that the threads a sanitizer starts
    // with the process's first thread count on both sides.
    TextReader(scratchPath("in.txt"), 8, true).atEnd();
    const auto before = threads();
    for (const bool readAhead : readAheadOffAndOn) {
        for (const bool closed : {true, false}) {
            {
                TextReader reader(scratchPath("in.txt"), 8, readAhead);
                int fills = 0;
                int stops = 0;
                reader.beforeEachFill([&] {
                    // Every third fill is stopped once.
                    if (++fills % 3 == 0) {
                        ++stops;
                        throw Stop{};
                    }
                });
                std::vector<std::string> lines;
                std::string line;
                for (;;) {
                    const bool continuing = reader.lineContinues();
                    try {
                        if (!reader.lineContinues() && reader.atEnd()) {
                            break;
                        }
                        line += reader.readPiece();
                        if (!reader.lineContinues()) {
                            lines.push_back(std::exchange(line, {}));
                        }
                    } catch (const Stop&) {
                        // Asked again, the reader goes on where the stop came.
                        EXPECT_EQ(reader.lineContinues(), continuing);
                    }
                }
                EXPECT_GT(stops, 3);
                EXPECT_EQ(lines, expected.lines) << (readAhead ? "read ahead" : "");
                EXPECT_EQ(reader.consumed(), text.size());
                if (closed) {
                    reader.close();
                    EXPECT_FALSE(reader.readsAhead());
                    EXPECT_EQ(threads(), before);
                }
            }
            EXPECT_EQ(threads(), before);
        }
    }
    // Destroyed at once, with the thread's first read under way.
    for (int i = 0; i < 20; ++i) {
        const TextReader reader(scratchPath("in.txt"), 4096, true);
    }
    EXPECT_EQ(threads(), before);
}

TEST(TextReader, NamesTheReasonWhenTheFileCannotBeOpened)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("dir.txt"));
    const auto codeOf = [](const char* name) {
        try {
            TextReader reader(scratchPath(name));
        } catch (const IoError& error) {
            return std::pair<Cause, std::string>(error.cause(), error.what());
        }
        return std::pair<Cause, std::string>(Cause::other, "");
    };
    EXPECT_EQ(codeOf("missing.txt"), (std::pair<Cause, std::string>(Cause::notFound, "No such file or directory")));
    EXPECT_EQ(codeOf("dir.txt"),
        (std::pair<Cause, std::string>(testing::directoryOpenedAsFile, testing::directoryOpenedAsFileText)));
}

// Buffers smaller than a line end, or than the lines, must still give every byte once.
TEST(TextWriter, EndsEveryLineWithCrLfAndAddsNothingAtClose)
{
    ScratchDir dir;
    for (std::size_t bufferSize : {0, 1, 2, 3, 8, 1 << 20}) {
        TextWriter writer(bufferSize);
        writer.create(here(), "out.txt");
        for (const char* line : {"", "abc", "a\nb", "0123456789abcdef"}) {
            writer.writeLine(line);
        }
        writer.close();
        EXPECT_EQ(readFile("out.txt"), "\r\nabc\r\na\nb\r\n0123456789abcdef\r\n") << "buffer of " << bufferSize;
    }
}

TEST(TextWriter, EmptiesAnExistingFileAndServesOneFileAfterAnother)
{
    ScratchDir dir;
    writeFile("a.txt", "old content that must go");
    TextWriter writer;
    writer.create(here(), "a.txt");
    writer.writeLine("new");
    writer.close();
    writer.create(here(), "b.txt");
    writer.close();
    EXPECT_EQ(readFile("a.txt"), "new\r\n");
    EXPECT_EQ(readFile("b.txt"), "");
}

TEST(TextWriter, ClosingTwiceIsTheFileNotOpenError)
{
    ScratchDir dir;
    TextWriter writer;
    writer.create(here(), "a.txt");
    writer.close();
    try {
        writer.close();
        FAIL() << "second close succeeded";
    } catch (const IoError& error) {
        EXPECT_EQ(error.cause(), Cause::misuse);
        EXPECT_STREQ(error.what(), "File not open for this operation");
    }
}

enum class Copy {
    lineByLine,  // every line through the writer's own buffer
    borrowed,    // lines that stand in the reader's buffer with their CR LF, lent to the writer
    runsOfLines, // as many lines as end in CR LF before a line that may hold a stop, lent too
};

// Sequences that the exports below hold here and there, so that runs end at many places.
const StopSequences copyStops{"aaa", "99x", "one"};

// Copies a file as a split run copies a fragment.
std::string copyOf(const std::filesystem::path& name, std::size_t readerBuffer, std::size_t writerBuffer, Copy how,
    bool readAhead)
{
    TextReader reader(scratchPath(name), readerBuffer, readAhead);
    TextWriter writer(writerBuffer);
    writer.create(here(), "copy.txt");
    reader.beforeEachFill([&] { writer.returnBorrowed(); });
    std::string gathered;
    while (!reader.atEnd()) {
        if (how == Copy::runsOfLines) {
            const std::string_view lines = reader.readCrLfLinesUpTo(copyStops);
            if (!lines.empty()) {
                EXPECT_TRUE(lines.ends_with("\r\n"));
                writer.writeBorrowed(lines);
                continue;
            }
        }
        const std::string_view line = readWholeLine(reader, gathered);
        const std::string_view asItStands = reader.withCrLf(line);
        if (!asItStands.empty()) {
            EXPECT_EQ(asItStands, std::string(line) + "\r\n");
        }
        if (how != Copy::lineByLine && !asItStands.empty()) {
            writer.writeBorrowed(asItStands);
        } else {
            writer.writeLine(line);
        }
    }
    writer.close();
    reader.close();
    return readFile("copy.txt");
}

struct MixedExport {
    const char* name;
    std::string bytes;
    // Small enough that fills cut every kind of line end, and the default size.
    std::vector<std::size_t> readerBuffers = {1, 2, 3, 4, 5, 6, 7, 9, 16, 1 << 20};
};

void PrintTo(const MixedExport& mixed, std::ostream* out)
{
    *out << mixed.name;
}

class SliceCopy : public ::testing::TestWithParam<MixedExport> {
protected:
    ScratchDir dir;
};

// Lines lent from the read buffer, single lines or runs of them, and the writer's own line ends
// give the same bytes, whichever kind of line end a fill cuts, and whichever way the writer's
// buffer and the borrowed bytes interleave.
TEST_P(SliceCopy, GivesTheBytesOfTheLineByLineCopy)
{
    const std::string& source = GetParam().bytes;
    writeFile("in.txt", source);
    const std::string expected = testing::referenceText(source);
    for (std::size_t readerBuffer : GetParam().readerBuffers) {
        for (std::size_t writerBuffer : {0, 3, 5, 8, 64, 1 << 20}) {
            for (const Copy how : {Copy::lineByLine, Copy::borrowed, Copy::runsOfLines}) {
                for (const bool readAhead : readAheadOffAndOn) {
                    // The small exports meet every place of a swap; a long one read ahead a few
                    // bytes at a time would only cost a hand-over per few bytes.
                    if (readAhead && readerBuffer < 4096 && source.size() > 4096) {
                        continue;
                    }
                    ASSERT_EQ(copyOf("in.txt", readerBuffer, writerBuffer, how, readAhead), expected)
                        << "copy " << static_cast<int>(how) << ", reader " << readerBuffer << ", writer "
                        << writerBuffer << (readAhead ? ", read ahead" : "");
                }
            }
        }
    }
}

std::string crLfLines(std::size_t count, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += std::to_string(i) + std::string(length, 'x') + "\r\n";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(Exports, SliceCopy,
    ::testing::Values(
        MixedExport{"EveryKindOfLineEnd", "ab\r\ncd\ref\ngh\r\n\r\n\r\r\nij\n\rkl\r\nmn"},
        MixedExport{"EndOfTextAfterCrLf", "ab\r\ncd\r\n\x1A" "ef\r\n"},
        MixedExport{"EndOfTextBetweenCrAndLf", "ab\r\ncd\r\x1A\nef\r\n"},
        MixedExport{"EndOfTextMidLine", "ab\r\ncd\x1A\r\n"},
        MixedExport{"LoneCrAfterCrLfLines", "a\r\nb\r\nc\r\nd\re\r\nf\r\ng\rh\r\n"},
        MixedExport{"LfOnly", "ab\ncd\nef\n"},
        MixedExport{"UnterminatedAfterCrLf", "ab\r\n\r\ncd"},
        MixedExport{"HighAndNulBytes", std::string("\xC4\0\r\n\xFF\r\0\n\r\n", 11)},
        // Borrowed runs larger than the writer copies, before and after lines it ends itself.
        // Every kind of line end at every place of a sixteen-byte block.
        MixedExport{"LineEndsAtEveryOffset",
            [] {
                std::string text;
                for (int length = 0; length < 40; ++length) {
                    for (const char* end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r"}) {
                        text += std::string(static_cast<std::size_t>(length), 'a') + end;
                    }
                }
                return text + "tail";
            }(),
            {1, 7, 16, 17, 33, 4096, 1 << 20}},
        // The end of the text found by the pass over runs of lines, by a single line, at the
        // very start, and inside a line longer than the buffer.
        MixedExport{"EndOfTextAfterLongCrLfRuns", crLfLines(3000, 20) + "\x1A" + crLfLines(10, 5),
            {7, 4093, 1 << 16, 1 << 20}},
        MixedExport{"EndOfTextAfterLoneCr", "ab\r\ncd\r\x1A\r\n"},
        MixedExport{"EndOfTextFirst", "\x1A" "ab\r\n"},
        MixedExport{"EndOfTextInLongLine", std::string(5000, 'y') + "\x1A" "z\r\n", {7, 4093, 1 << 20}},
        MixedExport{"LongCrLfRunsBetweenLoneCrs",
            crLfLines(3000, 20) + "lone\r" + crLfLines(3000, 20) + "\n\r" + crLfLines(10, 5) + "end",
            {7, 4093, 1 << 16, 1 << 20}}),
    [](const auto& info) { return info.param.name; });

// The writer gives back what it borrowed as it says: once returned, flushed or closed, the
// memory may change and the file still holds the bytes that stood there.
TEST(TextWriter, HoldsNothingBorrowedAfterReturningIt)
{
    ScratchDir dir;
    for (const std::size_t size : {std::size_t{10}, std::size_t{40000}, std::size_t{3} << 20}) {
        for (const int giveBack : {0, 1, 2}) {
            std::string text(size, 'a');
            text.replace(size - 2, 2, "\r\n");
            const std::string expected = "first\r\n" + text + "next\r\n";
            TextWriter writer;
            writer.create(here(), "out.txt");
            writer.writeLine("first");
            writer.writeBorrowed(text);
            if (giveBack == 0) {
                writer.returnBorrowed();
            } else if (giveBack == 1) {
                writer.flush();
            } else {
                writer.close();
            }
            std::memset(text.data(), 'z', text.size());
            if (writer.isOpen()) {
                writer.writeLine("next");
                writer.close();
                EXPECT_EQ(readFile("out.txt"), expected) << size << " bytes, way " << giveBack;
            } else {
                EXPECT_EQ(readFile("out.txt"), expected.substr(0, expected.size() - 6)) << size << " bytes";
            }
        }
    }
}

// The buffer starts on a page, whatever its size; even an empty one is memory to write into.
TEST(ReadBuffer, StartsOnAPageAndMovesWithItsBytes)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, TextReader::defaultBufferSize,
             TextReader::defaultBufferSize + 1, 3 * TextReader::defaultBufferSize}) {
        ReadBuffer buffer(size);
        ASSERT_NE(buffer.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % ReadBuffer::pageSize, 0U) << size;
        std::memset(buffer.get(), 'x', std::max<std::size_t>(size, 1));
        const ReadBuffer moved = std::move(buffer);
        EXPECT_EQ(moved.get()[0], 'x') << size;
    }
}

#ifndef _WIN32
// /dev/full takes no byte, for any user: a failed flush, whether a fragment is finished with
// it or closed, raises the system's full-disk code and lets go of the file.
TEST(TextWriter, FullDeviceRaisesDiskFullAndReleasesTheFile)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    for (const bool finishFirst : {true, false}) {
        TextWriter writer(64);
        writer.create(here(), "/dev/full");
        writer.writeLine("a line");
        try {
            if (finishFirst) {
                writer.flush();
            } else {
                writer.close();
            }
            ADD_FAILURE() << "the full device took the bytes";
        } catch (const IoError& error) {
            EXPECT_EQ(error.cause(), Cause::diskFull);
        }
        EXPECT_FALSE(writer.isOpen());
        // One writer serves file after file: the next one opens as usual.
        writer.create(here(), "/dev/null");
        writer.writeLine("next");
        writer.close();
    }
}
#endif


// The wide scans must agree with the byte-by-byte one wherever the text starts and ends:
// a CR or LF on either side of a 16- or 64-byte step, a lone CR in the last place of a step,
// a CR in the last place of the text, a stop sequence across a step or cut by the end.
class CrLfScanWidth : public ::testing::TestWithParam<ScanWidth> {};

TEST_P(CrLfScanWidth, FindsWhatTheByteByByteScanFinds)
{
    if (!available(GetParam())) {
        GTEST_SKIP() << "this build or processor has no such scan";
    }
    const StopSequences stops{"abc", "\xC4\xC4" "a", "cab"};
    // CR LF pairs and runs of a few letters, with a lone CR or LF now and then; the generator
    // starts from a fixed value, so every run sees the same bytes.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    std::string bytes;
    while (bytes.size() < 700) {
        const unsigned pick = next() % 16;
        if (pick < 4) {
            bytes += "\r\n";
        } else if (pick == 4) {
            bytes += '\r';
        } else if (pick == 5) {
            bytes += '\n';
        } else {
            for (unsigned letters = next() % 40; letters > 0; --letters) {
                bytes += "abc\xC4\x1A"[next() % 5];
            }
        }
    }
    // A lone CR, and a stop sequence, in every place of a step in turn, in otherwise regular text.
    const std::string regular = [] {
        std::string text;
        while (text.size() < 200) {
            text += "defghijkl\r\n";
        }
        return text;
    }();
    std::vector<std::string> texts{"", "\r", "\r\n", "\n\r", "ab", "abc", bytes};
    for (std::size_t at = 60; at < 140; ++at) {
        std::string loneCr = regular;
        loneCr[at] = '\r';
        loneCr[at + 1] = 'x';
        texts.push_back(loneCr);
        std::string stop = regular;
        stop.replace(at, 3, "cab");
        texts.push_back(stop);
    }
    for (const std::string& text : texts) {
        const char* const data = text.data();
        for (std::size_t begin = 0; begin <= text.size() && begin < 70; ++begin) {
            for (std::size_t end = begin; end <= text.size(); ++end) {
                const CrLfLineScan expected = scanCrLfLines(data + begin, data + end, stops, ScanWidth::oneByte);
                const CrLfLineScan found = scanCrLfLines(data + begin, data + end, stops, GetParam());
                ASSERT_EQ(found.stop - data, expected.stop - data) << "text of " << text.size() << " bytes, " << begin << " to " << end;
                ASSERT_EQ(found.lastCr == nullptr ? -1 : found.lastCr - data, expected.lastCr == nullptr ? -1 : expected.lastCr - data)
                    << "text of " << text.size() << " bytes, " << begin << " to " << end;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, CrLfScanWidth, ::testing::Values(ScanWidth::sse2, ScanWidth::avx2),
    [](const ::testing::TestParamInfo<ScanWidth>& info) { return info.param == ScanWidth::sse2 ? "Sse2" : "Avx2"; });

TEST(CrLfScan, StopsAtTheFirstLoneCrOrStopSequenceAndGivesTheLastCrLfBeforeIt)
{
    struct Case {
        std::string text;
        std::ptrdiff_t stop; // -1: at the end
        std::ptrdiff_t lastCr; // -1: none
    };
    const StopSequences stops{"Sto", "end"};
    const std::vector<Case> cases{
        {"", -1, -1},
        {"ab", -1, -1},
        {"a\r\nb\r\n", -1, 4},
        {"a\r\nb\rc\r\n", 4, 1},
        {"\rb\r\n", 0, -1},
        {"a\r\nb\r", 4, 1},
        {"a\nb\n\r\n", -1, 4},
        {"a\r\nb Stop\r\n", 5, 1},
        {"a\r\nb\r\nendless\r\n", 6, 4},
        {"Stop\r\n", 0, -1},
        {"St\r\nop\r\nen\rd", 10, 6}, // broken by line ends, a sequence does not stop
        {"a\r\nSTOP sto\r\n", -1, 11},
        {"a\r\nb\x1A\r\n", 4, 1},
        {"a\r\x1A\n", 1, -1},
    };
    for (const Case& c : cases) {
        for (const ScanWidth width : {ScanWidth::oneByte, ScanWidth::sse2, ScanWidth::avx2}) {
            if (!available(width)) {
                continue;
            }
            // Padded on the right so that the wide steps run too.
            const std::string text = c.text + std::string(200, 'x');
            const CrLfLineScan scan = scanCrLfLines(text.data(), text.data() + text.size(), stops, width);
            const std::ptrdiff_t stop = scan.stop == text.data() + text.size() ? -1 : scan.stop - text.data();
            EXPECT_EQ(stop, c.stop) << ::testing::PrintToString(c.text);
            EXPECT_EQ(scan.lastCr == nullptr ? -1 : scan.lastCr - text.data(), c.lastCr) << ::testing::PrintToString(c.text);
        }
    }
}

// A stop sequence that the end cuts does not stop the scan: the line it begins is not whole
// before the end, and the next fill shows it whole.
TEST(CrLfScan, SequenceCutByTheEndDoesNotStop)
{
    const StopSequences stops{"Sto"};
    for (const ScanWidth width : {ScanWidth::oneByte, ScanWidth::sse2, ScanWidth::avx2}) {
        if (!available(width)) {
            continue;
        }
        for (const std::string tail : {"\r\nS", "\r\nSt"}) {
            const std::string text = std::string(200, 'x') + tail;
            const CrLfLineScan scan = scanCrLfLines(text.data(), text.data() + text.size(), stops, width);
            EXPECT_EQ(scan.stop, text.data() + text.size()) << tail;
            EXPECT_EQ(scan.lastCr, text.data() + 200) << tail;
        }
    }
}

TEST(StopSequences, RefusesWhatTheScanCannotStopAt)
{
    EXPECT_THROW(StopSequences({"ab"}), std::invalid_argument);
    EXPECT_THROW(StopSequences({"a\rb"}), std::invalid_argument);
    EXPECT_THROW(StopSequences({"abc", "def", "ghi", "jkl"}), std::invalid_argument);
    EXPECT_NO_THROW(StopSequences({}));
}

} // namespace
} // namespace splitter
