// The command-line front end, run as the executable it is.

#include "splitter/platform.h"

#include "tests/splitter/cp1251_literals.h"
#include "tests/splitter/host_system.h"
#include "tests/splitter/scratch_dir.h"
#include "tests/splitter/shell_words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace splitter {
namespace {

using namespace std::string_literals;
using testing::cp1251;
using testing::dateMarker;
using testing::filesIn;
using testing::readFile;
using testing::readShellWord;
using testing::sanitized;
using testing::ScratchDir;
using testing::sourceMarker;
using testing::titleMarker;
using testing::utf8Path;
using testing::writeFile;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the program through the shell, so that arguments are written as a user would type
// them, the shell working in the scratch directory. Standard output and error go to files
// beside the scratch directory, not in it, so that they are never taken for fragments, unless
// the caller redirects them itself.
Result runCli(const std::string& arguments, const std::string& input = "</dev/null",
    const std::string& redirections = "", const std::string& before = "")
{
    const std::filesystem::path scratch = testing::scratchPath();
    const std::string out = scratch.string() + ".out";
    const std::string err = scratch.string() + ".err";
    const bool captured = redirections.empty();
    const std::string command = "cd '" + scratch.string() + "' || exit 125; " + before + "'" + DOCSPLITTER_CLI + "' "
        + arguments + " " + input + " "
        + (captured ? ">'" + out + "' 2>'" + err + "'" : redirections);
    const int raw = std::system(command.c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
    if (captured) {
        result.out = readFile(out);
        result.err = readFile(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
    }
    return result;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A shell word of any bytes, for /bin/sh, which has no $'...'.
std::string wordOf(std::string_view bytes)
{
    std::string word = "\"$(printf '";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        word += '\\';
        word += static_cast<char>('0' + (byte >> 6));
        word += static_cast<char>('0' + ((byte >> 3) & 7));
        word += static_cast<char>('0' + (byte & 7));
    }
    return word + "')\"";
}

constexpr const char* tryHelp = "Try 'docsplitter-cli --help' for more information.\n";

// A document whose title is the given Windows-1251 text, and the UTF-8 name it is renamed to
// as fragment N.
std::string documentTitled(const std::string& title)
{
    return dateMarker + "\r\n" + titleMarker + "\r\n" + title + sourceMarker + "\r\nbody\r\n";
}

std::string finalName(int fragment, const std::string& utf8Title)
{
    return std::to_string(fragment) + utf8Title + "Источник публикации.txt";
}

const std::string document = documentTitled(cp1251("Закон"));

TEST(Cli, SplitsTheSourceSilentlyAndExitsZero)
{
    ScratchDir dir;
    writeFile("export.txt", "pre\r\n" + document);
    const Result result = runCli("export.txt");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(".txt"), "pre\r\n");
    EXPECT_EQ(readFile(finalName(2, "Закон")), document);
}

TEST(Cli, ReportsEachFailedRenameOnOneLineAndExitsThree)
{
    ScratchDir dir;
    writeFile("export.txt", "pre\r\n" + document);
    writeFile(".txt", "an older file");
    const Result result = runCli("export.txt");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "docsplitter-cli: a fragment kept its working name 'output1.txt': '.txt' exists\n");
    EXPECT_EQ(readFile("output1.txt"), "pre\r\n");
    EXPECT_EQ(readFile(".txt"), "an older file");
}

// Titles with bytes a terminal obeys or a line would break at: the failed-rename line stays
// one line, holds no control, and its quoted name reads back as the final name.
TEST(Cli, NamesInFailedRenamesAreQuotedWhole)
{
    struct Case {
        const char* what;
        std::string title;     // Windows-1251
        std::string finalName; // UTF-8
        bool takenBefore;      // else the name cannot be a file name at all
    };
    const Case cases[] = {
        {"Cyrillic", cp1251("Закон о налогах"), finalName(2, "Закон о налогах"), true},
        // Control characters are refused in names on every system, as Windows refuses them.
        {"ESC", "a\x1b[31mb", finalName(2, "a\x1b[31mb"), false},
        {"TAB", "a\tb", finalName(2, "a\tb"), false},
        {"LF", "a\nb", finalName(2, "a\nb"), false},
        {"quote", "it's", finalName(2, "it's"), true},
        {"0x98, a C1 control in UTF-8", "a\x98[b", finalName(2, "a\xC2\x98[b"), true},
        {"NUL", "2a\0b"s, finalName(2, "2a\0b"s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile("export.txt", documentTitled(c.title));
        writeFile(".txt", "older");
        if (c.takenBefore) {
            writeFile(c.finalName, "older");
        }
        const Result result = runCli("export.txt");
        EXPECT_EQ(result.status, 3);
        const std::vector<std::string> lines = linesOf(result.err);
        // The export begins with its document, so there is no fragment 1 to name ".txt".
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_EQ(readFile(".txt"), "older");
        const std::string prefix = "docsplitter-cli: a fragment kept its working name 'output2.txt': ";
        const std::string& line = lines[0];
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        EXPECT_TRUE(testing::freeOfControls(line)) << line;
        std::string quoted = line.substr(prefix.size());
        if (c.takenBefore) {
            ASSERT_TRUE(quoted.ends_with(" exists")) << line;
            quoted.resize(quoted.size() - " exists"s.size());
        } else {
            const std::string after = " is not a valid file name on this system";
            ASSERT_TRUE(quoted.ends_with(after)) << line;
            quoted.resize(quoted.size() - after.size());
        }
        EXPECT_EQ(readShellWord(quoted), c.finalName) << quoted;
        EXPECT_EQ(readFile("output2.txt"), documentTitled(c.title));
    }
}

TEST(Cli, ErrorsNameTheFileAndWhatWasDoneAndExitOne)
{
    struct Case {
        const char* what;
        std::string arguments;
        std::string err;
    };
    const Case cases[] = {
        {"missing source", "missing.txt", "docsplitter-cli: cannot open 'missing.txt': No such file or directory\n"},
        {"source not UTF-8", wordOf("\xFF.txt"), "docsplitter-cli: cannot open $'\\377''.txt': No such file or directory\n"},
        {"directory as source", "folder", "docsplitter-cli: cannot open 'folder': Is a directory\n"},
        {"read-only working name", "export.txt", "docsplitter-cli: cannot create 'output1.txt': Permission denied\n"},
        {"source under a working name", "OUTPUT2.TXT",
            "docsplitter-cli: cannot split 'OUTPUT2.TXT': the split writes its pieces as output<N>.txt and would"
            " destroy it; rename the file first.\n"},
        {"no such DIR", "-C nowhere export.txt",
            "docsplitter-cli: cannot change directory to 'nowhere': No such file or directory\n"},
        {"directory as standard input", "- <folder",
            "docsplitter-cli: error reading standard input: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(testing::scratchPath("folder"));
        writeFile("export.txt", document);
        writeFile("OUTPUT2.TXT", "kept");
        if (c.arguments == "export.txt") {
            writeFile("output1.txt", "read-only");
            std::filesystem::permissions(testing::scratchPath("output1.txt"), std::filesystem::perms::owner_read);
        }
        const Result result = runCli(c.arguments, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile("OUTPUT2.TXT"), "kept");
        EXPECT_EQ(readFile("export.txt"), document);
    }
}

// A full disk and a folder that refuses new files are told in the system's words, as the GNU
// tools tell them (strerror), with the file that could not be written.
TEST(Cli, SpeaksTheSystemsWordsForAFullDiskAndAReadOnlyFolder)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a tmpfs of its own and another user need root";
    }
    ScratchDir dir;
    writeFile("export.txt", "pre\r\n" + documentTitled(cp1251("Закон")) + std::string(64 * 1024, 'x') + "\r\n");
    std::filesystem::create_directory(testing::scratchPath("disk"));
    if (::mount("tmpfs", "disk", "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    const Result full = runCli("-C disk export.txt");
    const bool prefaceKept = readFile("disk/.txt") == "pre\r\n";
    ::umount2("disk", MNT_DETACH);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "docsplitter-cli: error writing 'output2.txt': No space left on device\n");
    EXPECT_TRUE(prefaceKept);

    // Another user, for whom the folder is read-only.
    std::filesystem::create_directory(testing::scratchPath("ro"));
    std::filesystem::permissions(testing::scratchPath(), std::filesystem::perms::all);
    std::filesystem::permissions(testing::scratchPath("ro"), std::filesystem::perms::owner_all | std::filesystem::perms::group_read
            | std::filesystem::perms::group_exec | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(testing::scratchPath("export.txt"), std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    const Result refused = runCli("-C ro export.txt", "</dev/null", "", "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    if (refused.err.find("setpriv") != std::string::npos || refused.err.find("cannot change directory") != std::string::npos) {
        GTEST_SKIP() << "the user nobody cannot reach the scratch directory: " << refused.err;
    }
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "docsplitter-cli: cannot create 'output1.txt': Permission denied\n");
    EXPECT_TRUE(std::filesystem::is_empty(testing::scratchPath("ro")));
}

// A fragment that cannot be written: the system's limit on the size of a file the process
// writes makes the write fail (EFBIG). Its signal, SIGXFSZ, is left as the shell has it, which
// ends a process that does not ignore it without a word.
TEST(Cli, AFailedWriteNamesTheFragment)
{
    ScratchDir dir;
    const std::string big = documentTitled(cp1251("Закон")) + std::string(4096, 'x') + "\r\n";
    writeFile("export.txt", "pre\r\n" + big);
    const Result result = runCli("export.txt", "</dev/null", "", "ulimit -f 4; ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: error writing 'output2.txt': File too large\n");
    EXPECT_EQ(readFile(".txt"), "pre\r\n");
}

// The bytes as a printf format of /bin/sh, every byte outside printable ASCII in octal.
std::string printfFormat(const std::string& bytes)
{
    std::string format;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '%' && c != '\'') {
            format += c;
        } else {
            const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                static_cast<char>('0' + (byte & 7)), '\0'};
            format += digits;
        }
    }
    return "printf '" + format + "'";
}

// A shell command that writes `count` bytes of the character c.
std::string repeated(char c, std::size_t count)
{
    return "head -c " + std::to_string(count) + " /dev/zero | tr '\\0' " + c;
}

// Memory stays flat whatever the length of a line: a line without any line end (/dev/zero),
// stopped by the file size limit with a message; a 64 MiB line whose date marker stands at its
// end, so that the whole line moves on to the next fragment; and a 64 MiB title. The program's
// peak memory is what the system kept of its largest child.
TEST(Cli, MemoryStaysFlatOnLinesOfAnyLength)
{
    if (sanitized) {
        GTEST_SKIP() << "the sanitizers' shadow memory is larger than the program's own";
    }
    constexpr std::size_t longLine = 64 << 20;
    constexpr long flatKilobytes = 16 << 10;
    // A bound on the address space, so that a program whose memory grows fails here soon.
    const std::string bounded = "ulimit -v 1048576; ";
    {
        ScratchDir dir;
        std::filesystem::create_symlink("/dev/zero", testing::scratchPath("zero.txt"));
        const Result result = runCli("zero.txt", "</dev/null", "", bounded + "ulimit -f 20480; ");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "docsplitter-cli: error writing 'output1.txt': File too large\n");
        EXPECT_EQ(std::filesystem::file_size(testing::scratchPath("output1.txt")), 20480U * 512);
    }
    {
        ScratchDir dir;
        const std::string generator = "{ " + printfFormat("pre\r\n") + "; " + repeated('x', longLine) + "; "
            + printfFormat(dateMarker + "\r\n" + titleMarker + "\r\n") + "; " + repeated('y', longLine) + "; "
            + printfFormat(sourceMarker + "\r\nlast\r\n") + "; } | ";
        const Result result = runCli("-", "", "", bounded + generator);
        EXPECT_EQ(result.status, 0) << result.err;
        const auto files = std::vector<std::filesystem::directory_entry>(std::filesystem::directory_iterator(testing::scratchPath()), {});
        ASSERT_EQ(files.size(), 2U);
        EXPECT_EQ(readFile(".txt"), "pre\r\n");
        const std::string named = "2" + std::string(149, 'y') + ".txt";
        EXPECT_EQ(std::filesystem::file_size(testing::scratchPath(named)),
            longLine + dateMarker.size() + titleMarker.size() + longLine + sourceMarker.size() + 4 + 4 * 2);
    }
    rusage children {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, flatKilobytes);
}

TEST(Cli, RefusesASourceThatIsAWorkingNameThroughALink)
{
    ScratchDir dir;
    writeFile("export.txt", document);
    std::filesystem::create_symlink("export.txt", testing::scratchPath("output1.txt"));
    const Result result = runCli("export.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: cannot split 'export.txt': it is the same file as output1.txt, which the"
                          " split recreates; copy it under another name first.\n");
    EXPECT_EQ(readFile("export.txt"), document);
}

TEST(Cli, UsageErrorsSayWhatIsWrongAndExitTwo)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "missing operand"},
        {"-v", "missing operand"},
        {"a.txt b.txt", "extra operand 'b.txt'"},
        {"a.txt -- -b", "extra operand '-b'"},
        {"''", "empty SOURCE operand"},
        {"-C '' a.txt", "empty DIR argument"},
        {"--bogus a.txt", "unrecognized option '--bogus'"},
        {"--bogus=1 a.txt", "unrecognized option '--bogus'"},
        {wordOf("--\x1b[31m"), "unrecognized option '--'$'\\033''[31m'"},
        {"-x a.txt", "invalid option -- 'x'"},
        {"-vq a.txt", "invalid option -- 'q'"},
        {"-ж a.txt", "invalid option -- 'ж'"},
        {"--ver a.txt", "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
        {"--verbose=yes a.txt", "option '--verbose' doesn't allow an argument"},
        {"a.txt -C", "option requires an argument -- 'C'"},
        {"a.txt --directory", "option '--directory' requires an argument"},
    };
    ScratchDir dir;
    writeFile("a.txt", document);
    for (const auto& [arguments, reason] : cases) {
        const Result result = runCli(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.err, "docsplitter-cli: " + reason + "\n" + tryHelp) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
    }
    EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"a.txt", document}}));
}

TEST(Cli, HelpAndVersionGoToStandardOutputAndExitZero)
{
    ScratchDir dir;
    for (const char* arguments : {"--help", "-h", "--he", "a.txt b.txt --help", "-vh"}) {
        const Result help = runCli(arguments);
        EXPECT_EQ(help.status, 0) << arguments;
        EXPECT_EQ(help.err, "") << arguments;
        EXPECT_TRUE(help.out.starts_with("Usage: docsplitter-cli [OPTION]... SOURCE\n")) << arguments;
        // Every kind that splits is named.
        for (const char* kind : {"Windows-1251", "UTF-8", "UTF-16"}) {
            EXPECT_NE(help.out.find(kind), std::string::npos) << kind;
        }
    }
    for (const char* arguments : {"--version", "--vers", "x.txt --version"}) {
        const Result version = runCli(arguments);
        EXPECT_EQ(version.status, 0) << arguments;
        EXPECT_EQ(version.err, "") << arguments;
        EXPECT_EQ(version.out,
            "docsplitter-cli (docsplitter) "s + DOCSPLITTER_VERSION + "\n"
                "Copyright (C) 2026 the docsplitter developers.\n"
                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n")
            << arguments;
    }
    EXPECT_TRUE(filesIn().empty());
}

TEST(Cli, OperandsThatLookLikeOptionsAndStandardInput)
{
    ScratchDir dir;
    writeFile("-dash.txt", "a\r\n" + document);
    EXPECT_EQ(runCli("-- -dash.txt").status, 0);
    EXPECT_EQ(readFile(".txt"), "a\r\n");
    std::filesystem::remove(testing::scratchPath(".txt"));
    std::filesystem::remove(testing::scratchPath(finalName(2, "Закон")));

    // Options after the operand count as options, as with the GNU tools.
    writeFile("export.txt", "b\r\n" + document);
    const Result verboseAfter = runCli("export.txt -v");
    EXPECT_EQ(verboseAfter.status, 0) << verboseAfter.err;
    EXPECT_NE(verboseAfter.out, "");
    std::filesystem::remove(testing::scratchPath(".txt"));
    std::filesystem::remove(testing::scratchPath(finalName(2, "Закон")));

    const Result piped = runCli("-", "<export.txt");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(readFile(".txt"), "b\r\n");
    EXPECT_EQ(readFile(finalName(2, "Закон")), document);
}

TEST(Cli, StandardInputFromAWorkingNameIsRefused)
{
    ScratchDir dir;
    writeFile("output1.txt", document);
    const Result result = runCli("-", "<output1.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: cannot split standard input: it is the same file as output1.txt, which"
                          " the split recreates; copy it under another name first.\n");
    EXPECT_EQ(readFile("output1.txt"), document);
}

// -C DIR: the fragments go into DIR, the source is found from the starting directory, and
// the source is protected against the names in DIR.
TEST(Cli, DirectoryOptionWritesIntoDirAndProtectsTheSourceThere)
{
    const std::map<std::string, std::string> split{{".txt", "pre\r\n"}, {finalName(2, "Закон"), document}};
    for (const std::string form : {"-C out", "-Cout", "--directory=out", "--directory out", "-C ABSOLUTE"}) {
        SCOPED_TRACE(form);
        ScratchDir dir;
        writeFile("export.txt", "pre\r\n" + document);
        std::filesystem::create_directory(testing::scratchPath("out"));
        std::string arguments = form;
        if (form.ends_with("ABSOLUTE")) {
            arguments = "-C '" + (dir.path() / "out").string() + "'";
        }
        const Result result = runCli(arguments + " export.txt");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(filesIn("out"), split);
        EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"export.txt", "pre\r\n" + document}}));
    }

    ScratchDir dir;
    std::filesystem::create_directory(testing::scratchPath("out"));
    writeFile("out/output2.txt", document);
    const Result named = runCli("-C out out/output2.txt");
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "docsplitter-cli: cannot split 'out/output2.txt': the split writes its pieces as"
                         " output<N>.txt and would destroy it; rename the file first.\n");
    EXPECT_EQ(filesIn("out"), (std::map<std::string, std::string>{{"output2.txt", document}}));

    writeFile("export.txt", document);
    std::filesystem::create_symlink("../export.txt", testing::scratchPath("out/output1.txt"));
    const Result linked = runCli("-C out export.txt");
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.err, "docsplitter-cli: cannot split 'export.txt': it is the same file as output1.txt, which"
                          " the split recreates; copy it under another name first.\n");
    EXPECT_EQ(readFile("export.txt"), document);

    // A source in DIR given from the starting directory is found there.
    std::filesystem::remove(testing::scratchPath("out/output1.txt"));
    std::filesystem::rename(testing::scratchPath("export.txt"), testing::scratchPath("out/export.txt"));
    const Result inside = runCli("-C out out/export.txt");
    EXPECT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(readFile("out/" + finalName(2, "Закон")), document);
}

// -C given twice: a relative DIR is taken from the one before, as make's -C is, and an absolute
// one stands alone; the source is still found from the starting directory.
TEST(Cli, DirectoryOptionTwiceTakesARelativeDirFromTheOneBefore)
{
    const std::map<std::string, std::string> split{{".txt", "pre\r\n"}, {finalName(2, "Закон"), document}};
    const std::pair<std::string, std::string> cases[] = {
        {"-C a -C b", "a/b"},
        {"-Ca --directory=b", "a/b"},
        {"-C a -C ABSOLUTE", "c"},
    };
    for (const auto& [form, into] : cases) {
        SCOPED_TRACE(form);
        ScratchDir dir;
        writeFile("export.txt", "pre\r\n" + document);
        std::filesystem::create_directories(testing::scratchPath("a/b"));
        std::filesystem::create_directory(testing::scratchPath("c"));
        std::string arguments = form;
        if (form.ends_with("ABSOLUTE")) {
            arguments = "-C a -C '" + (dir.path() / "c").string() + "'";
        }
        const Result result = runCli(arguments + " export.txt");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(filesIn(into), split);
        for (const char* other : {"a", "a/b", "c"}) {
            if (other != into) {
                EXPECT_EQ(filesIn(other), (std::map<std::string, std::string>{})) << other;
            }
        }
        EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"export.txt", "pre\r\n" + document}}));
    }
}

// --verbose tells, per fragment, the name it is found under now; the lines are checked
// against the files on disk.
TEST(Cli, VerboseListsEveryFragmentAsItIsOnDisk)
{
    ScratchDir dir;
    const std::string taken = finalName(3, "Приказ");
    writeFile("export.txt", "pre\r\n" + document + documentTitled(cp1251("Приказ")) + documentTitled("it's"));
    writeFile(taken, "older");
    const Result result = runCli("--verbose export.txt");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "docsplitter-cli: a fragment kept its working name 'output3.txt': '" + taken + "' exists\n");
    const std::string contents[] = {"pre\r\n", document, documentTitled(cp1251("Приказ")), documentTitled("it's")};
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 5u) << result.out;
    std::map<std::string, std::string> onDisk{{"export.txt", readFile("export.txt")}, {taken, "older"}};
    for (int n = 1; n <= 4; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        const std::string working = "output" + std::to_string(n) + ".txt";
        const std::string renamed = "renamed '" + working + "' -> ";
        std::string name;
        if (line == "kept '" + working + "'") {
            name = working;
        } else {
            ASSERT_TRUE(line.starts_with(renamed)) << line;
            name = readShellWord(line.substr(renamed.size())).value_or("");
            EXPECT_FALSE(std::filesystem::exists(testing::scratchPath(working))) << line;
        }
        onDisk.emplace(name, contents[n - 1]);
    }
    EXPECT_EQ(lines[4], "Windows-1251, CR LF: 3 documents, 4 fragments, 1 kept its working name");
    EXPECT_EQ(filesIn(), onDisk);
    EXPECT_TRUE(onDisk.contains(finalName(4, "it's"))) << result.out;
    EXPECT_TRUE(onDisk.contains("output3.txt")) << result.out;
}

TEST(Cli, WarnsWhenNoLineHoldsTheDateMarker)
{
    ScratchDir dir;
    writeFile("notes.txt", "shopping list\r\nmilk\r\n");
    const Result result = runCli("notes.txt");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "docsplitter-cli: warning: no line of 'notes.txt' holds the date marker \"Дата в Ми\""
                          " (looked for in Windows-1251, UTF-8 and UTF-16), so it holds no document; all of its"
                          " text is in '.txt'\n");
    EXPECT_EQ(readFile(".txt"), "shopping list\r\nmilk\r\n");

    // Whatever the number of fragments: an empty export gets it too; one with a document, in
    // any kind, does not.
    writeFile("empty.txt", "");
    EXPECT_NE(runCli("empty.txt").err.find("warning: no line of 'empty.txt'"), std::string::npos);
    writeFile("one.txt", document);
    EXPECT_EQ(runCli("one.txt").err, "");
}

// An export that begins with its first document has nothing before it: no ".txt" is made, -v
// counts only the files made, and a rerun has no ".txt" to tell of.
TEST(Cli, AnExportThatBeginsWithADocumentMakesNoEmptyFirstFragment)
{
    ScratchDir dir;
    writeFile("export.txt", document);
    const Result result = runCli("-v export.txt");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "renamed 'output2.txt' -> '" + finalName(2, "Закон") + "'\n"
                          "Windows-1251, CR LF: 1 document, 1 fragment, 0 kept their working names\n");
    EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"export.txt", document}, {finalName(2, "Закон"), document}}));

    const Result rerun = runCli("export.txt");
    EXPECT_EQ(rerun.status, 3);
    EXPECT_EQ(rerun.err, "docsplitter-cli: a fragment kept its working name 'output2.txt': '" + finalName(2, "Закон")
            + "' exists\n");
}

// A 0x1A before the end of the file ends the text: the warning says where, how many bytes are in
// no fragment, and whether documents are among them, and the exit status tells a script, over
// that of a failed rename. A 0x1A that is the last byte is no loss. A file that no rule
// recognises (UTF-16 without a mark or a marker, read as bytes, whose "К" holds the byte 0x1A)
// is not said to be all in its fragment.
TEST(Cli, WarnsOfTextAfterAnEndOfTextByteAndExitsFour)
{
    struct Case {
        const char* what;
        std::string source;
        int status;
        std::string err;
        std::string firstFragment; // and the document in fragment 2, where given
        bool firstNameTaken = false;
    };
    const std::string utf16K("\x1A\x04\r\0\n\0", 6);
    const Case cases[] = {
        {"documents follow", "pre\r\n" + document + "\x1A" + document, 4,
            "docsplitter-cli: warning: the text of 'export.txt' ends at the end-of-text byte 0x1A at offset "
                + std::to_string(5 + document.size()) + "; the " + std::to_string(document.size())
                + " bytes after it, which hold more documents, are in no fragment\n",
            "pre\r\n"},
        {"text follows, and a rename failed", "pre\r\n\x1A" "x", 4,
            "docsplitter-cli: a fragment kept its working name 'output1.txt': '.txt' exists\n"
            "docsplitter-cli: warning: the text of 'export.txt' ends at the end-of-text byte 0x1A at offset 5; the"
            " 1 byte after it is in no fragment\n"
            "docsplitter-cli: warning: no line of 'export.txt' holds the date marker \"Дата в Ми\" (looked for in"
            " Windows-1251, UTF-8 and UTF-16), so it holds no document; its text before offset 5 is in"
            " 'output1.txt'\n",
            "", true},
        {"the last byte", "pre\r\n" + document + "\x1A", 0, "", "pre\r\n"},
        {"UTF-16 without a mark or a marker", utf16K + utf16K, 4,
            "docsplitter-cli: warning: the text of 'export.txt' ends at the end-of-text byte 0x1A at offset 0; the"
            " 11 bytes after it are in no fragment\n"
            "docsplitter-cli: warning: no line of 'export.txt' holds the date marker \"Дата в Ми\" (looked for in"
            " Windows-1251, UTF-8 and UTF-16), so it holds no document; its text before offset 0 is in '.txt'\n",
            ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile("export.txt", c.source);
        if (c.firstNameTaken) {
            writeFile(".txt", "an older file");
        }
        const Result result = runCli("export.txt");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        if (!c.firstFragment.empty()) {
            EXPECT_EQ(readFile(".txt"), c.firstFragment);
            EXPECT_EQ(readFile(finalName(2, "Закон")), document);
        }
        EXPECT_EQ(readFile("export.txt"), c.source);
    }
}

// Every system error names what was being done: opening the source, reading the directory's
// listing (the directory as -C gave it), when the process may open no more files.
TEST(Cli, SystemErrorsSayWhatWasBeingDone)
{
    if (sanitized) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    ScratchDir dir;
    writeFile("export.txt", document);
    std::filesystem::create_directory(testing::scratchPath("out"));
    // The limit is set by a shell of its own, which has no redirections to make under it, and
    // which closes what the test's own runner left open, so that the count starts after the
    // standard streams.
    const auto limited = [](int descriptors) {
        return "sh -c 'exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(descriptors)
            + "; exec \"$0\" \"$@\"' ";
    };
    // The standard streams and the directory's lock, then the source.
    Result result = runCli("export.txt", "</dev/null", "", limited(4));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: cannot open 'export.txt': Too many open files\n");
    if (!platform::unnamedFilesAvailable()) {
        return; // the listing is read only where fragments are made without a name
    }
    result = runCli("export.txt", "</dev/null", "", limited(5));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: cannot read the directory '.': Too many open files\n");
    // DIR is held open for the whole run, a descriptor more.
    result = runCli("-C out export.txt", "</dev/null", "", limited(6));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "docsplitter-cli: cannot read the directory 'out': Too many open files\n");
    EXPECT_EQ(filesIn(), (std::map<std::string, std::string>{{"export.txt", document}}));
}

// An export saved in UTF-8 with LF line ends, as an editor on Linux saves it, splits as its
// Windows-1251 twin does, into fragments of its own kind, and -v names the kind.
TEST(Cli, SplitsAUtf8ExportWithLfLineEndsAndNamesItsKind)
{
    ScratchDir dir;
    const std::string utf8 = "Дата в Минюсте: 01.02.2003\nНазвание документа\nЗакон ≥ 5\nИсточник публикации\n";
    writeFile("export.txt", "preamble\n" + utf8);
    const Result result = runCli("-v export.txt");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "renamed 'output1.txt' -> '.txt'\n"
                          "renamed 'output2.txt' -> '2Закон ≥ 5Источник публикации.txt'\n"
                          "UTF-8, LF: 1 document, 2 fragments, 0 kept their working names\n");
    EXPECT_EQ(readFile(".txt"), "preamble\n");
    EXPECT_EQ(readFile(utf8Path("2Закон ≥ 5Источник публикации.txt")), utf8);
}

// Output that cannot be written fails the run, as a script must learn that it has less than
// the whole.
TEST(Cli, FailedOutputGivesExitStatusOne)
{
    ScratchDir dir;
    writeFile("export.txt", document);
    const Result verbose = runCli("-v export.txt", "</dev/null", ">/dev/full 2>cli.err");
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(readFile("cli.err"), "docsplitter-cli: write error: No space left on device\n");
    std::filesystem::remove(testing::scratchPath("cli.err"));
    EXPECT_EQ(readFile(finalName(2, "Закон")), document);

    const Result help = runCli("--help", "</dev/null", ">/dev/full 2>cli.err");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(readFile("cli.err"), "docsplitter-cli: write error: No space left on device\n");
    std::filesystem::remove(testing::scratchPath("cli.err"));

    // Every rename now fails, and its line cannot be written either.
    const Result messages = runCli("export.txt", "</dev/null", ">/dev/null 2>/dev/full");
    EXPECT_EQ(messages.status, 1);
    // Silence on a full standard output, when nothing is written to it, is no failure.
    writeFile("other.txt", "x\r\n" + document);
    std::filesystem::create_directory(testing::scratchPath("fresh"));
    EXPECT_EQ(runCli("-C fresh other.txt", "</dev/null", ">/dev/full 2>/dev/null").status, 0);
}

} // namespace
} // namespace splitter
