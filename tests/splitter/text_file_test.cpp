#include "splitter/text_file.h"

#include "splitter/error.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace splitter {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

std::vector<std::string> readAllLines(const std::filesystem::path& name, std::size_t bufferSize)
{
    TextReader reader(name, bufferSize);
    std::vector<std::string> lines;
    while (!reader.atEnd()) {
        lines.emplace_back(reader.readLine());
    }
    // Reads past the end give empty lines, without an error.
    EXPECT_EQ(reader.readLine(), "");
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
    for (std::size_t bufferSize : {0, 1, 2, 3, 4, 5, 7, 16, 1 << 20}) {
        EXPECT_EQ(readAllLines("in.txt", bufferSize), GetParam().lines) << "buffer of " << bufferSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, LineModel,
    ::testing::Values(
        LineCase{"Empty", "", {}},
        LineCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
        LineCase{"LoneCr", "ab\rcd\r", {"ab", "cd"}},
        LineCase{"LfIsAnOrdinaryByte", "ab\ncd\n", {"ab\ncd\n"}},
        LineCase{"LfCrIsLfThenLineEnd", "a\n\rb", {"a\n", "b"}},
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
    EXPECT_EQ(readAllLines("in.txt", 4096), (std::vector<std::string>{"a", longLine, "b"}));
}

TEST(TextReader, NamesTheReasonWhenTheFileCannotBeOpened)
{
    ScratchDir dir;
    std::filesystem::create_directory("dir.txt");
    const auto codeOf = [](const char* name) {
        try {
            TextReader reader(name);
        } catch (const IoError& error) {
            return std::pair<int, std::string>(error.code(), error.what());
        }
        return std::pair<int, std::string>(0, "");
    };
    EXPECT_EQ(codeOf("missing.txt"), (std::pair<int, std::string>(2, "File not found")));
    EXPECT_EQ(codeOf("dir.txt"), (std::pair<int, std::string>(5, "File access denied")));
}

// Buffers smaller than a line end, or than the lines, must still give every byte once.
TEST(TextWriter, EndsEveryLineWithCrLfAndAddsNothingAtClose)
{
    ScratchDir dir;
    for (std::size_t bufferSize : {0, 1, 2, 3, 8, 1 << 20}) {
        TextWriter writer(bufferSize);
        writer.create("out.txt");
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
    writer.create("a.txt");
    writer.writeLine("new");
    writer.close();
    writer.create("b.txt");
    writer.close();
    EXPECT_EQ(readFile("a.txt"), "new\r\n");
    EXPECT_EQ(readFile("b.txt"), "");
}

TEST(TextWriter, ClosingTwiceIsTheFileNotOpenError)
{
    ScratchDir dir;
    TextWriter writer;
    writer.create("a.txt");
    writer.close();
    try {
        writer.close();
        FAIL() << "second close succeeded";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
        EXPECT_STREQ(error.what(), "I/O error 103");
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
        writer.create("/dev/full");
        writer.writeLine("a line");
        try {
            if (finishFirst) {
                writer.flush();
            } else {
                writer.close();
            }
            ADD_FAILURE() << "the full device took the bytes";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), 112);
        }
        EXPECT_FALSE(writer.isOpen());
        // One writer serves file after file: the next one opens as usual.
        writer.create("/dev/null");
        writer.writeLine("next");
        writer.close();
    }
}
#endif

} // namespace
} // namespace splitter
