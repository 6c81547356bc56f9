// The command-line front end, run as the executable it is.

#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace splitter {
namespace {

using testing::cp1251;
using testing::dateMarker;
using testing::readFile;
using testing::ScratchDir;
using testing::sourceMarker;
using testing::titleMarker;
using testing::writeFile;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The arguments go into the shell command unquoted, so a caller can pass several words, and must
// quote what the shell should keep whole. Both output streams land in files in the current
// directory, which the tests therefore make a ScratchDir first.
Result runCli(const std::string& arguments)
{
    const std::string command
        = std::string("'") + DOCSPLITTER_CLI + "' " + arguments + " >cli.out 2>cli.err </dev/null";
    const int raw = std::system(command.c_str());
    // A program ended by a signal has no exit code and gets -1, which matches none of the statuses
    // expected here.
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile("cli.out"), readFile("cli.err")};
    std::filesystem::remove("cli.out");
    std::filesystem::remove("cli.err");
    return result;
}

const std::string document = dateMarker + "\r\n" + titleMarker + "\r\n" + cp1251("Закон") + sourceMarker + "\r\nbody\r\n";

TEST(Cli, SplitsTheSourceAndExitsZero)
{
    ScratchDir dir;
    writeFile("export.txt", "pre\r\n" + document);
    const Result result = runCli("export.txt");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The text before the first date marker becomes a piece of its own; with no title to name it,
    // only the extension is left.
    EXPECT_EQ(readFile(".txt"), "pre\r\n");
    // The content is compared in Windows-1251, but the file name is expected in UTF-8.
    EXPECT_EQ(readFile("2Закон" + std::string("Источник публикации") + ".txt"), document);
}

TEST(Cli, ReportsEachFailedRenameAndExitsThree)
{
    ScratchDir dir;
    writeFile("export.txt", "pre\r\n" + document);
    // The taken name makes the rename fail: the piece must stay in output1.txt and the older file
    // must survive.
    writeFile(".txt", "an older file");
    const Result result = runCli("export.txt");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "docsplitter-cli: could not rename output1.txt to \".txt\"; it keeps its working name\n");
    EXPECT_EQ(readFile("output1.txt"), "pre\r\n");
    EXPECT_EQ(readFile(".txt"), "an older file");
}

TEST(Cli, ShowsAnErrorAsTheWindowWouldAndExitsOne)
{
    ScratchDir dir;
    const Result missing = runCli("missing.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "File not found.\n");

    // A source that bears a working name must be refused before anything is written over it.
    writeFile("output2.txt", "x");
    const Result refused = runCli("output2.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("output2.txt"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile("output2.txt"), "x");
}

TEST(Cli, UsageErrorsExitTwoAndHelpExitsZero)
{
    ScratchDir dir;
    // The first entry passes no argument at all, the last one a single empty argument; both count
    // as usage errors.
    for (const char* arguments : {"", "a.txt b.txt", "--bogus", "''"}) {
        const Result result = runCli(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.err.find("Usage: docsplitter-cli"), std::string::npos) << arguments;
    }
    const Result help = runCli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: docsplitter-cli"), std::string::npos);

    // After "--" a leading dash belongs to a file name instead of starting an option.
    writeFile("-dash.txt", "a\r\n");
    EXPECT_EQ(runCli("-- -dash.txt").status, 0);
    EXPECT_EQ(readFile(".txt"), "a\r\n");
}

} // namespace
} // namespace splitter
