#include "splitter/split_run.h"

#include "splitter/text.h"
#include "splitter/error.h"
#include "splitter/platform.h"

#include "cp1251_literals.h"
#include "host_system.h"
#include "no_loss.h"
#include "open_files.h"
#include "refusal_of.h"
#include "scratch_dir.h"
#include "utf16_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace splitter {
namespace {

using testing::cp1251;
using testing::crlf;
using testing::dateMarker;
using testing::filesIn;
using testing::OpenFiles;
using testing::readFile;
using testing::scratchPath;
using testing::here;
using testing::ScratchDir;
using testing::sourceMarker;
using testing::titleMarker;
using testing::utf8Path;
using testing::writeFile;

using Files = std::map<std::string, std::string>;

constexpr const char* sourceName = "export.txt";

struct Outcome {
    Files files; // every file of the directory but the source
    std::vector<std::string> notices;
    SplitSummary summary;
};

Outcome split(const std::filesystem::path& source = sourceName)
{
    Outcome outcome;
    outcome.summary = splitRun(scratchPath(source), here(), {.notice = [&](const RenameFailure& failure) {
        outcome.notices.emplace_back(failure.finalName);
    }});
    outcome.files = filesIn();
    outcome.files.erase(sourceName);
    return outcome;
}

const std::string dateLine = "01.02.2003 " + dateMarker + cp1251("нистерства");
const std::string titleLine = titleMarker + ":";

struct SplitCase {
    const char* name;
    std::string source;
    Files fragments;
    std::vector<std::string> notices = {};
};

class SplitFixture : public ::testing::TestWithParam<SplitCase> {
protected:
    ScratchDir dir;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << splitCase.name;
}

// Fixtures name fragments in Windows-1251, as the notice receives them; filesIn() gives names
// in UTF-8.
Files onDisk(const Files& fragments)
{
    Files files;
    for (const auto& [name, content] : fragments) {
        files.emplace(cp1251ToUtf8(name), content);
    }
    return files;
}

TEST_P(SplitFixture, WritesEachDocumentToItsFragmentUnderItsFinalName)
{
    writeFile(sourceName, GetParam().source);
    const Outcome outcome = split();
    EXPECT_EQ(outcome.files, onDisk(GetParam().fragments));
    EXPECT_EQ(outcome.notices, GetParam().notices);
    EXPECT_EQ(outcome.summary.failedRenames, static_cast<std::int32_t>(GetParam().notices.size()));
}

const std::string law = cp1251("О связи (закон).");
const std::string lawName = cp1251("О связи закон ");

// A title with a control character, and the base name it has on Windows.
SplitCase controlInTitle(const char* name, const std::string& title, const std::string& windowsBase)
{
    const std::string source = crlf({dateLine, titleLine, title + sourceMarker});
#ifdef _WIN32
    return {name, source, {{"2" + windowsBase + sourceMarker + ".txt", source}}};
#else
    (void)windowsBase;
    return {name, source, {{"output2.txt", source}}, {"2" + title + sourceMarker + ".txt"}};
#endif
}

// Two documents, the second named after the first's name: both names hold the characters.
SplitCase tabAndUnitSeparatorInTitle()
{
    const std::string title = "a\tb\x1F" + sourceMarker;
    const std::string second = crlf({dateLine, titleLine, title});
    const std::string third = crlf({dateLine, "c"});
#ifdef _WIN32
    return {"TabAndUnitSeparatorInTitle", second + third,
        {{"2a b " + sourceMarker + ".txt", second}, {"2a b " + sourceMarker + " txt.txt", third}}};
#else
    return {"TabAndUnitSeparatorInTitle", second + third,
        {{"output2.txt", second}, {"output3.txt", third}},
        {"2" + title + ".txt", "2" + title + " txt.txt"}};
#endif
}

INSTANTIATE_TEST_SUITE_P(Sources, SplitFixture,
    ::testing::Values(
        SplitCase{"EmptySource", "", {{".txt", ""}}},
        SplitCase{"NoDateMarker", "a\r\nb", {{".txt", "a\r\nb\r\n"}}},
        // Fragment 1 holds no line and goes; the next derives its name from ".txt" all the same.
        SplitCase{"DateMarkerOnTheFirstLine", crlf({dateLine, "x"}), {{" txt.txt", crlf({dateLine, "x"})}}},
        SplitCase{"ThreeDocuments",
            crlf({"preamble", dateLine, titleLine, law + sourceMarker, "body 2", dateLine, titleLine,
                "A" + sourceMarker, dateLine, titleLine, "B" + sourceMarker, "body 4"}),
            {{".txt", "preamble\r\n"},
                {"2" + lawName + sourceMarker + ".txt", crlf({dateLine, titleLine, law + sourceMarker, "body 2"})},
                {"3A" + sourceMarker + ".txt", crlf({dateLine, titleLine, "A" + sourceMarker})},
                {"4B" + sourceMarker + ".txt", crlf({dateLine, titleLine, "B" + sourceMarker, "body 4"})}}},
        SplitCase{"TitleMarkerLineHoldsTheSourceMarker",
            crlf({dateLine, titleLine + sourceMarker, "body"}),
            {{"2.txt", crlf({dateLine, titleLine + sourceMarker, "body"})}}},
        SplitCase{"TitleOverSeveralLines",
            crlf({dateLine, titleLine, "a", "b_c", "\"d\" " + sourceMarker, "e"}),
            {{"2ab cd " + sourceMarker + ".txt", crlf({dateLine, titleLine, "a", "b_c", "\"d\" " + sourceMarker, "e"})}}},
        // A document without a title is named after the final name before it, derived once more.
        SplitCase{"DocumentWithoutTitleReusesTheLastFinalName",
            crlf({dateLine, titleLine, " Some title" + sourceMarker, dateLine, "body"}),
            {{"2 Some title" + sourceMarker + ".txt", crlf({dateLine, titleLine, " Some title" + sourceMarker})},
                {"2 Some title" + sourceMarker + " txt.txt", crlf({dateLine, "body"})}}},
        // The date marker is tested first.
        SplitCase{"DateAndTitleMarkerOnOneLine",
            crlf({dateLine + titleLine, "x" + sourceMarker}),
            {{" txt.txt", crlf({dateLine + titleLine, "x" + sourceMarker})}}},
        // A document whose source line is missing ends at the next date-marker line, which
        // begins a document of its own; each is named from its own title.
        SplitCase{"DateMarkerInsideTheTitleLines",
            crlf({dateLine, titleLine, "a", "b", dateLine, titleLine, "c" + sourceMarker, "d"}),
            {{"2ab.txt", crlf({dateLine, titleLine, "a", "b"})},
                {"3c" + sourceMarker + ".txt", crlf({dateLine, titleLine, "c" + sourceMarker, "d"})}}},
        SplitCase{"SecondTitleMarkerRestartsTheTitle",
            crlf({dateLine, titleLine, "first" + sourceMarker, titleLine, "second" + sourceMarker}),
            {{"2second" + sourceMarker + ".txt",
                               crlf({dateLine, titleLine, "first" + sourceMarker, titleLine, "second" + sourceMarker})}}},
        // The text ends inside the title: what was collected names the fragment.
        SplitCase{"SourceEndsInsideTheTitle",
            crlf({dateLine, titleLine, "unfinished", "title"}),
            {{"2unfinishedtitle.txt", crlf({dateLine, titleLine, "unfinished", "title"})}}},
        SplitCase{"LoneCrLineEnds", dateLine + "\r" + titleLine + "\rA" + sourceMarker + "\r",
            {{"2A" + sourceMarker + ".txt", crlf({dateLine, titleLine, "A" + sourceMarker})}}},
        // A lone LF as the first line end makes every LF end a line, and the fragments' lines
        // end in LF; after a CR LF it is an ordinary byte of its line.
        SplitCase{"LfLineEnds", "pre\n" + dateLine + "\nx",
            {{".txt", "pre\n"}, {" txt.txt", dateLine + "\nx\n"}}},
        SplitCase{"LfInsideALineOfACrLfExport", "pre\r\n" + dateLine + "\nx\r\n",
            {{".txt", "pre\r\n"}, {" txt.txt", dateLine + "\nx\r\n"}}},
        SplitCase{"EndOfTextByte", crlf({"a", dateLine}) + "b\x1A" + crlf({dateLine, "c"}),
            {{".txt", "a\r\n"}, {" txt.txt", crlf({dateLine, "b"})}}},
        // A base name cut at 150 bytes is the same after the next derivation: that rename fails.
        SplitCase{"CutTitleFollowedByUntitledDocument",
            crlf({dateLine, titleLine, std::string(200, 'x') + sourceMarker, dateLine, "second"}),
            {{"2" + std::string(149, 'x') + ".txt",
                               crlf({dateLine, titleLine, std::string(200, 'x') + sourceMarker})},
                {"output3.txt", crlf({dateLine, "second"})}},
            {"2" + std::string(149, 'x') + ".txt"}},
        // A NUL byte cannot stand in a file name, nor any other control character: on Linux
        // the name is refused, so that no escape sequence or line feed reaches a directory
        // listing; on Windows each becomes a space, as what a name there cannot hold does.
        controlInTitle("NulInTitle", std::string("a\0b", 3), "a b"),
        controlInTitle("EscapeInTitle", "a\x1B[2Jb", "a [2Jb"),
        controlInTitle("LineFeedInTitle", "a\nb", "a b"),
        tabAndUnitSeparatorInTitle(),
        // The bytes just past the control characters name files as usual.
        SplitCase{"SpaceAndDeleteInTitle", crlf({dateLine, titleLine, "a \x7F" + sourceMarker}),
            {{"2a \x7F" + sourceMarker + ".txt", crlf({dateLine, titleLine, "a \x7F" + sourceMarker})}}}),
    [](const auto& info) { return info.param.name; });

// A document whose source-marker line is missing (a draft, an unpublished act) ends where the
// next date-marker line stands, be that line whole or in pieces, after a title that is still
// open or one that has filled its name: each document has its own fragment and its own title.
TEST(SplitRun, ADateLineAmongTitleLinesBeginsTheNextDocument)
{
    const std::string longDate = dateLine + std::string(100, 'z');
    const std::string taxLaw = cp1251("Закон о налогах");
    const std::string noSource = cp1251("текст без источника");
    const std::string longTitle(200, 'y');
    const std::string source = crlf({dateLine, titleLine, taxLaw, noSource, longDate, titleLine,
        cp1251("Кодекс") + sourceMarker, "text 3", dateLine, titleLine, longTitle, "more", dateLine, titleLine,
        cp1251("конец")});
    const Files expected = onDisk({
        {"2" + taxLaw + noSource + ".txt", crlf({dateLine, titleLine, taxLaw, noSource})},
        {"3" + cp1251("Кодекс") + sourceMarker + ".txt",
            crlf({longDate, titleLine, cp1251("Кодекс") + sourceMarker, "text 3"})},
        {"4" + longTitle.substr(0, 149) + ".txt", crlf({dateLine, titleLine, longTitle, "more"})},
        // The text ends inside the title, as before: what was collected names it.
        {"5" + cp1251("конец") + ".txt", crlf({dateLine, titleLine, cp1251("конец")})},
    });
    for (const std::size_t bufferSize : {0, 1, 2, 3, 7, 16, 64, 256}) {
        ScratchDir dir;
        writeFile(sourceName, source);
        std::vector<std::string> notices;
        const SplitSummary summary = splitRun(scratchPath(sourceName), here(), {
            .notice = [&](const RenameFailure& failure) { notices.emplace_back(failure.finalName); },
            .readBufferSize = bufferSize,
        });
        Files files = filesIn();
        files.erase(sourceName);
        EXPECT_EQ(files, expected) << "buffer of " << bufferSize;
        EXPECT_TRUE(notices.empty()) << "buffer of " << bufferSize;
        EXPECT_EQ(summary.fragments - 1, 4) << "documents, buffer of " << bufferSize;
    }
}

// Fragment 1 holds nothing when the export begins with a document, and is then no file at all
// (a byte order mark, which every fragment of such an export begins with, is no line). A rerun
// therefore meets no ".txt" of its own to report.
TEST(SplitRun, AnExportThatBeginsWithADocumentLeavesNoEmptyFirstFragment)
{
    const std::string utf8Date = "01.02.2003 " + cp1251ToUtf8(dateMarker + cp1251("нистерства"));
    const auto utf16le = [](std::string_view utf8) { return "\xFF\xFE" + testing::utf16Bytes(utf8, Encoding::utf16le); };
    const struct Case {
        const char* what;
        std::string source;
        std::string firstName; // of fragment 2, derived from the ".txt" that fragment 1 is due
    } cases[] = {
        {"Windows-1251", crlf({dateLine, "x"}), " txt.txt"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + crlf({utf8Date, "x"}), " txt.txt"},
        {"UTF-16 LE with a byte order mark", utf16le(crlf({utf8Date, "x"})), " txt.txt"},
        {"a date-marker line longer than the buffer", crlf({dateLine + std::string(100, 'z'), "x"}), " txt.txt"},
    };
    for (const Case& c : cases) {
        for (const std::size_t bufferSize : {0, 16}) {
            ScratchDir dir;
            writeFile(sourceName, c.source);
            const testing::Snapshot before = testing::snapshot();
            testing::RunRecord record;
            const auto run = [&] {
                return splitRun(scratchPath(sourceName), here(),
                    SplitOptions{.notice = record.notice(), .observer = record.observer(), .readBufferSize = bufferSize});
            };
            const SplitSummary summary = run();
            EXPECT_EQ(testing::checkFinishedRun(c.source, before, record, summary), "") << c.what;
            EXPECT_TRUE(summary.firstFragmentRemoved) << c.what;
            EXPECT_EQ(summary.fragments, 2) << c.what;
            ASSERT_FALSE(record.fragments.empty()) << c.what;
            EXPECT_EQ(record.fragments.front().number, 2) << c.what;
            Files files = filesIn();
            files.erase(sourceName);
            ASSERT_EQ(files.size(), 1U) << c.what;
            EXPECT_EQ(files.begin()->first, c.firstName) << c.what;

            // The rerun's only notice is that of fragment 2, whose name stands.
            record = {};
            const SplitSummary again = run();
            EXPECT_EQ(record.notices, std::vector<std::string>{c.firstName}) << c.what;
            EXPECT_TRUE(again.firstFragmentRemoved) << c.what;
            EXPECT_FALSE(std::filesystem::exists(scratchPath("output1.txt"))) << c.what;
        }
    }
}

TEST(SplitRun, LongCyrillicTitleGetsANameTheFileSystemCanHold)
{
    ScratchDir dir;
    const std::string title(300, '\xC6'); // Ж, two bytes in UTF-8
    writeFile(sourceName, crlf({dateLine, titleLine, title + sourceMarker}));
    const Outcome outcome = split();
    EXPECT_TRUE(outcome.notices.empty());
    ASSERT_EQ(outcome.files.size(), 1U);
#ifdef _WIN32
    if (testing::runningUnderWine()) {
        GTEST_SKIP() << "Wine keeps names in UTF-8 on a Linux file system of 255 bytes a name, and "
                        "cuts this one there without an error";
    }
    // A name of 154 UTF-16 units fits whole.
    constexpr int letters = 149;
#else
    constexpr int letters = 125; // as many whole letters as 255 bytes hold with "2" and ".txt"
#endif
    std::string expected = "2";
    for (int i = 0; i < letters; ++i) {
        expected += "\xD0\x96";
    }
    expected += ".txt";
    EXPECT_EQ(outcome.files.count(expected), 1U);
}

TEST(SplitRun, ExistingFinalNameIsNeverReplaced)
{
    ScratchDir dir;
    writeFile(sourceName, crlf({dateLine, titleLine, "A" + sourceMarker, "new"}));
    writeFile(utf8Path(cp1251ToUtf8("2A" + sourceMarker + ".txt")), "older file");
    const Outcome outcome = split();
    EXPECT_EQ(outcome.notices, std::vector<std::string>{"2A" + sourceMarker + ".txt"});
    EXPECT_EQ(outcome.files.at(cp1251ToUtf8("2A" + sourceMarker + ".txt")), "older file");
    EXPECT_EQ(outcome.files.at("output2.txt"), crlf({dateLine, titleLine, "A" + sourceMarker, "new"}));
}

TEST(SplitRun, SecondRunReportsEveryNameAndKeepsWorkingNames)
{
    ScratchDir dir;
    const std::string source = crlf({"pre", dateLine, titleLine, "A" + sourceMarker, dateLine, "b"});
    writeFile(sourceName, source);
    const Outcome first = split();
    EXPECT_TRUE(first.notices.empty());
    const Outcome second = split();
    EXPECT_EQ(second.notices,
        (std::vector<std::string>{".txt", "2A" + sourceMarker + ".txt", "2A" + sourceMarker + " txt.txt"}));
    EXPECT_EQ(second.summary.failedRenames, 3);
    EXPECT_EQ(second.files.size(), first.files.size() + 3);
    EXPECT_EQ(second.files.at("output1.txt"), "pre\r\n");
    EXPECT_EQ(readFile(sourceName), source);
}

IoError splitFailure(const std::filesystem::path& source = sourceName)
{
    try {
        split(source);
    } catch (const IoError& error) {
        return error;
    }
    ADD_FAILURE() << "the run did not fail";
    return IoError(Cause::other);
}

// The source is opened before anything is created, so a mistyped or vanished source leaves an
// older output1.txt as it was and no new file behind.
TEST(SplitRun, SourceThatCannotBeOpenedLeavesTheDirectoryAsItWas)
{
    struct Case {
        const char* what;
        void (*prepare)();
        Cause cause;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [] {}, Cause::notFound, "No such file or directory"},
        {"a directory", [] { std::filesystem::create_directory(scratchPath(sourceName)); }, testing::directoryOpenedAsFile,
            testing::directoryOpenedAsFileText},
    };
    for (const Case& sourceCase : cases) {
        ScratchDir dir;
        writeFile("output1.txt", "kept from an earlier run");
        sourceCase.prepare();
        const OpenFiles openFiles;
        const IoError error = splitFailure();
        EXPECT_EQ(error.cause(), sourceCase.cause) << sourceCase.what;
        EXPECT_STREQ(error.what(), sourceCase.message) << sourceCase.what;
        EXPECT_EQ(filesIn(), (Files{{"output1.txt", "kept from an earlier run"}})) << sourceCase.what;
        EXPECT_TRUE(openFiles.noneLeftOpen()) << sourceCase.what;
    }
}

TEST(SplitRun, ReadOnlyWorkingNameStopsTheRunWithEarlierFragmentsRenamed)
{
    ScratchDir dir;
    writeFile(sourceName, crlf({"pre", dateLine, titleLine, "A" + sourceMarker, dateLine, "third"}));
    writeFile("output3.txt", "read-only");
    std::filesystem::permissions(scratchPath("output3.txt"), std::filesystem::perms::owner_read);
    const OpenFiles openFiles;
    const IoError error = splitFailure();
    EXPECT_EQ(error.cause(), Cause::readOnlyFile);
    EXPECT_TRUE(openFiles.noneLeftOpen());
    Files files = filesIn();
    files.erase(sourceName);
    EXPECT_EQ(files, onDisk({{".txt", "pre\r\n"}, {"2A" + sourceMarker + ".txt", crlf({dateLine, titleLine, "A" + sourceMarker})},
                         {"output3.txt", "read-only"}}));
}

TEST(SplitRun, OlderFilesUnderWorkingNamesAreReplaced)
{
    ScratchDir dir;
    writeFile(sourceName, "only\r\n");
    writeFile("output1.txt", "from an earlier run");
    const Outcome outcome = split();
    EXPECT_EQ(outcome.files, (Files{{".txt", "only\r\n"}}));
}

TEST(SplitRun, RefusesASourceUnderAWorkingNameBeforeTouchingAnything)
{
    for (const char* name : {"output3.txt", "OUTPUT1.TXT"}) {
        ScratchDir dir;
        writeFile(name, crlf({"a", dateLine, "b", dateLine, "c", dateLine, "d"}));
        try {
            splitRun(scratchPath(name), here(), {.notice = [](const RenameFailure&) {}});
            ADD_FAILURE() << "no refusal for " << name;
        } catch (const Refusal& error) {
            EXPECT_EQ(error.reason(), Refusal::Reason::sourceHasWorkingName) << error.what();
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
        EXPECT_EQ(filesIn().size(), 1U) << name;
    }
}

void makeSecondName(const std::filesystem::path& target, const std::filesystem::path& link)
{
#ifdef _WIN32
    // Symbolic links need a privilege that ordinary Windows users lack; a hard link is the
    // second name they can give a file.
    std::filesystem::create_hard_link(scratchPath(target), scratchPath(link));
#else
    std::filesystem::create_symlink(target, scratchPath(link));
#endif
}

// Through a link, either way round, the source can be one of the files the run recreates.
TEST(SplitRun, RefusesAWorkingNameThatIsTheSourceItself)
{
    const std::string source = crlf({"a", dateLine, "b", dateLine, "c"});
    {
        ScratchDir dir;
        writeFile(sourceName, source);
        makeSecondName(sourceName, "output2.txt");
        EXPECT_EQ(testing::refusalOf([] { split(); }), Refusal::Reason::sourceIsWorkingFile);
        EXPECT_EQ(readFile(sourceName), source);
        EXPECT_EQ(readFile("output2.txt"), source);
        EXPECT_EQ(readFile(".txt"), "a\r\n");
    }
    {
        ScratchDir dir;
        writeFile("output2.txt", source);
        makeSecondName("output2.txt", "link.txt");
        EXPECT_EQ(testing::refusalOf([] { split("link.txt"); }), Refusal::Reason::sourceIsWorkingFile);
        EXPECT_EQ(readFile("output2.txt"), source);
    }
}

TEST(SplitRun, ASourceLinkedUnderTheFirstWorkingNameSurvives)
{
    ScratchDir dir;
    writeFile(sourceName, "a\r\n");
    std::filesystem::create_hard_link(scratchPath(sourceName), scratchPath("output1.txt"));
    EXPECT_EQ(testing::refusalOf([] { split(); }), Refusal::Reason::sourceIsWorkingFile);
    EXPECT_EQ(readFile(sourceName), "a\r\n");
}

struct MixedSource {
    const char* name;
    std::string bytes;
};

void PrintTo(const MixedSource& mixed, std::ostream* out)
{
    *out << mixed.name;
}

class SmallReadBuffers : public ::testing::TestWithParam<MixedSource> {};

// Fills that cut lines, line ends and markers anywhere give the files of the default buffer,
// and those hold the source's lines as the plain line model reads them.
TEST_P(SmallReadBuffers, GiveTheFilesOfTheDefaultBuffer)
{
    const auto run = [](std::size_t bufferSize) {
        ScratchDir dir;
        writeFile(sourceName, GetParam().bytes);
        const testing::Snapshot before = testing::snapshot();
        testing::RunRecord record;
        const SplitSummary summary = splitRun(scratchPath(sourceName), here(),
            SplitOptions{.notice = record.notice(), .observer = record.observer(), .readBufferSize = bufferSize});
        EXPECT_EQ(testing::checkFinishedRun(GetParam().bytes, before, record, summary), "")
            << "buffer of " << bufferSize;
        return std::pair(filesIn(), record.notices);
    };
    const auto expected = run(0);
    for (std::size_t bufferSize : {1, 2, 3, 4, 5, 7, 11, 16, 64}) {
        EXPECT_EQ(run(bufferSize), expected) << "buffer of " << bufferSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SmallReadBuffers,
    ::testing::Values(
        MixedSource{"CrLfWithLoneCrAndLf",
            crlf({"pre", dateLine, titleLine, "a\rb" + sourceMarker, "body\nmore"}) + dateLine + "\r" + titleLine
                + "\r\n" + "T" + sourceMarker + "\r\n\r\r\nlast"},
        MixedSource{"EndOfTextAfterTheTitle",
            crlf({dateLine, titleLine, "A" + sourceMarker, "x"}) + dateLine + "\r\n" + titleLine + "\r\x1A\n"
                + crlf({"after", dateLine})},
        MixedSource{"TitleRunsToAnUnterminatedEnd", crlf({"p", dateLine, titleLine, "a", "b\r\nc"}) + "d\n"},
        MixedSource{"DateLinesAmongTitleLines",
            crlf({dateLine, titleLine, "a", dateLine + "b" + sourceMarker, titleLine, std::string(300, 'c'),
                dateLine + titleLine, "d"})}),
    [](const auto& info) { return info.param.name; });

// Where a 0x1A ends the text before the end of the file, the summary says where, how many bytes
// follow, and whether a date marker of the export's encoding stands among them; a 0x1A that is
// the last byte, or is followed by more of them only, is no loss. Whatever the read buffer.
struct TailCase {
    const char* name;
    std::string before; // the file's bytes before the end-of-text character
    std::string endOfText;
    std::string after;
    std::optional<bool> documentsAfter; // nothing: no tail is reported
};

void PrintTo(const TailCase& tailCase, std::ostream* out)
{
    *out << tailCase.name;
}

class UnreadTails : public ::testing::TestWithParam<TailCase> {};

TEST_P(UnreadTails, AreReportedWhereTheTextEndedWhateverTheReadBuffer)
{
    const TailCase& tail = GetParam();
    const std::string source = tail.before + tail.endOfText + tail.after;
    const std::optional<UnreadTail> expected = tail.documentsAfter
        ? std::optional(UnreadTail{tail.before.size(), tail.after.size(), *tail.documentsAfter})
        : std::nullopt;
    for (const std::size_t bufferSize : {0, 1, 2, 3, 5, 7, 64}) {
        ScratchDir dir;
        writeFile(sourceName, source);
        const testing::Snapshot before = testing::snapshot();
        testing::RunRecord record;
        const SplitSummary summary = splitRun(scratchPath(sourceName), here(),
            SplitOptions{.notice = record.notice(), .observer = record.observer(), .readBufferSize = bufferSize});
        EXPECT_EQ(summary.unreadTail, expected) << "buffer of " << bufferSize;
        EXPECT_EQ(testing::checkFinishedRun(source, before, record, summary), "") << "buffer of " << bufferSize;
    }
}

const std::string utf8Date = "01.02.2003 Дата в Минюсте";

INSTANTIATE_TEST_SUITE_P(Sources, UnreadTails,
    ::testing::Values(TailCase{"LastByte", crlf({"a", dateLine, "b"}), "\x1A", "", std::nullopt},
        TailCase{"OnlyMoreOfThemFollow", crlf({"a", dateLine}), "\x1A", "\x1A\x1A", std::nullopt},
        TailCase{"TextFollows", "a\r\nb", "\x1A", "cd\r\n", false},
        TailCase{"DocumentsFollow", crlf({"a", dateLine}) + "b", "\x1A", crlf({"c", dateLine, "d"}), true},
        TailCase{"DocumentsFollowBeforeAnyMarker", "a\r\n", "\x1A", crlf({"b", dateLine}), true},
        // Only the export's own encoding counts once a line has shown it.
        TailCase{"AMarkerOfAnotherEncodingFollows", crlf({dateLine}), "\x1A", crlf({utf8Date}), false},
        TailCase{"Utf8WithMark", "\xEF\xBB\xBF" + crlf({utf8Date, "b"}), "\x1A", crlf({utf8Date}), true},
        TailCase{"LfLines", "a\nb\n", "\x1A", dateLine + "\n", true},
        TailCase{"Utf16LeWithMark", "\xFF\xFE" + testing::utf16Bytes("a\r\n" + utf8Date + "\r\n", Encoding::utf16le),
            testing::utf16Bytes("\x1A", Encoding::utf16le), testing::utf16Bytes(utf8Date + "\r\nК", Encoding::utf16le), true},
        TailCase{"Utf16BeWithoutMark", testing::utf16Bytes(utf8Date + "\nК", Encoding::utf16be),
            testing::utf16Bytes("\x1A", Encoding::utf16be), testing::utf16Bytes("x", Encoding::utf16be), false},
        // Half a unit is more than the end of text: it stands for a character cut off.
        TailCase{"Utf16HalfAUnitFollows", "\xFF\xFE" + testing::utf16Bytes("a", Encoding::utf16le),
            testing::utf16Bytes("\x1A", Encoding::utf16le), "x", false}),
    [](const auto& info) { return info.param.name; });

// A stop asked for ends the run as a kill there would: the finished fragments keep their final
// names, the one under way its working name with what was written of it, the source stays as it
// was, and the directory is free for the next run.
TEST(SplitRun, AStopEndsTheRunBeforeItsNextLine)
{
    const std::string documents = crlf({"pre", dateLine, titleLine, "A" + sourceMarker, "a", dateLine, titleLine,
        "B" + sourceMarker, "b", dateLine, titleLine, "C" + sourceMarker, "c"});
    // A line without an end, longer than the buffer: the stop comes at a fill of the buffer.
    const std::string endless = crlf({"pre", dateLine}) + std::string(5000, 'z');
    // Named behind, a fragment is reported once the run has finished three more, so a stop asked
    // at fragment 1 comes at the first line of fragment 5.
    const std::string moreDocuments = crlf({dateLine, titleLine, "D" + sourceMarker, "d", dateLine, titleLine,
        "E" + sourceMarker, "e"});
    Files namedBehindFiles{{".txt", "pre\r\n"}, {"output5.txt", dateLine + "\r\n"}};
    for (const std::string title : {"A", "B", "C"}) {
        const std::string lower(1, static_cast<char>(title[0] - 'A' + 'a'));
        namedBehindFiles[cp1251ToUtf8(std::to_string(title[0] - 'A' + 2) + title + sourceMarker + ".txt")]
            = crlf({dateLine, titleLine, title + sourceMarker, lower});
    }
    const struct {
        const char* name;
        std::string source;
        int stopAfterFragment; // 0: at the first report of progress, inside the line without an end
        std::size_t readBufferSize;
        std::int32_t finished;
        Files files;
        // Named behind, a fragment is reported a few fragments later, so that a stop asked from
        // the observer comes later too; on the run's own thread, at its own commit.
        bool namedBehind = false;
    } cases[] = {
        {"AfterTheFirstFragment", documents, 1, 0, 1,
            {{".txt", "pre\r\n"}, {"output2.txt", dateLine + "\r\n"}}},
        {"AfterTheSecondFragment", documents, 2, 0, 2,
            {{".txt", "pre\r\n"}, {cp1251ToUtf8("2A" + sourceMarker + ".txt"), crlf({dateLine, titleLine,
                                          "A" + sourceMarker, "a"})},
                {"output3.txt", dateLine + "\r\n"}}},
        {"InALineWithoutAnEnd", endless, 0, 64, 1, {{".txt", "pre\r\n"}}},
        {"AfterTheFirstFragmentNamedBehind", documents + moreDocuments, 1, 0, 4, namedBehindFiles, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(sourceName, c.source);
        std::atomic<bool> stop{false};
        SplitOptions options;
        options.singleThreaded = c.stopAfterFragment > 0 && !c.namedBehind;
        if (c.namedBehind && (runsSingleThreaded(options) || !platform::unnamedFilesAvailable())) {
            continue; // only fragments made without a name, in a run not kept to its thread
        }
        options.observer = [&](const FinishedFragment& fragment) {
            if (fragment.number == c.stopAfterFragment) {
                stop = true;
            }
        };
        options.progress = [&](const ReadProgress& read) {
            if (c.stopAfterFragment == 0 && read.bytesConsumed > 0) {
                stop = true;
            }
        };
        options.readBufferSize = c.readBufferSize;
        options.stop = &stop;
        const SplitSummary summary = splitRun(scratchPath(sourceName), here(), options);
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(summary.fragments, c.finished);
        Files files = filesIn();
        EXPECT_EQ(files[sourceName], c.source);
        files.erase(sourceName);
        if (c.readBufferSize != 0) {
            // The fragment under way holds a part of the line, as far as the run had read.
            const std::string working = files["output2.txt"];
            EXPECT_TRUE(working.starts_with(dateLine + "\r\n")) << working.size();
            EXPECT_LT(working.size(), dateLine.size() + 2 + 5000);
            files.erase("output2.txt");
        }
        EXPECT_EQ(files, c.files);
        // The directory is free again.
        std::filesystem::remove(scratchPath(".txt"));
        EXPECT_FALSE(splitRun(scratchPath(sourceName), here(), SplitOptions{}).stopped);
    }
}

// A stop that comes while a date-marker line longer than the buffer is read takes the line back
// from the fragment before it, which then holds its own lines only.
TEST(SplitRun, AStopInsideALongDateLineLeavesItOutOfTheFragmentBefore)
{
    ScratchDir dir;
    const std::string source = crlf({"pre", dateLine + std::string(5000, 'z'), "after"});
    writeFile(sourceName, source);
    std::atomic<bool> stop{false};
    SplitOptions options;
    options.progress = [&](const ReadProgress& read) {
        if (read.bytesConsumed > 0) {
            stop = true;
        }
    };
    options.readBufferSize = 64;
    options.stop = &stop;
    const SplitSummary summary = splitRun(scratchPath(sourceName), here(), options);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.fragments, 0);
    Files files = filesIn();
    EXPECT_EQ(files[sourceName], source);
    files.erase(sourceName);
    EXPECT_EQ(files, (Files{{"output1.txt", "pre\r\n"}}));
}

// A date-marker line longer than the buffer moves to the next fragment, which a second writer
// then holds; a stop right after the move must give that fragment its working name too, or a
// fragment written without a name is lost with its close.
TEST(SplitRun, AStopAfterALongDateLineMovedKeepsTheFragmentItMovedTo)
{
    ScratchDir dir;
    const std::string longDateLine = dateLine + std::string(5000, 'z');
    const std::string source = crlf({"pre", longDateLine, titleLine, "A" + sourceMarker, "a"});
    writeFile(sourceName, source);
    std::atomic<bool> stop{false};
    SplitOptions options;
    options.observer = [&](const FinishedFragment& fragment) {
        if (fragment.number == 1) {
            stop = true;
        }
    };
    options.readBufferSize = 64;
    options.stop = &stop;
    const SplitSummary summary = splitRun(scratchPath(sourceName), splitter::testing::here(), options);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.fragments, 1);
    Files files = filesIn();
    EXPECT_EQ(files[sourceName], source);
    files.erase(sourceName);
    EXPECT_EQ(files, (Files{{".txt", "pre\r\n"}, {"output2.txt", longDateLine + "\r\n"}}));
    EXPECT_EQ(summary.unfinishedFragment, "output2.txt");
    EXPECT_EQ(summary.fragmentFiles, 1);
    EXPECT_EQ(summary.firstFragment, ".txt");
}

// The summary tells the front ends what they say, so that none works it out from the counts:
// fragment 1 is the text before the first document, and goes where there is none.
TEST(SplitRun, SummaryTellsDocumentsFilesAndTheFirstFragment)
{
    const struct {
        const char* name;
        std::string source;
        std::int32_t documents;
        std::int32_t fragmentFiles;
        std::filesystem::path firstFragment;
    } cases[] = {
        {"NoDocument", crlf({"pre", "text"}), 0, 1, ".txt"},
        {"TextBeforeTheFirstDocument", crlf({"pre", dateLine, titleLine, "A" + sourceMarker, dateLine}), 2, 3, ".txt"},
        {"BeginsWithADocument", crlf({dateLine, titleLine, "A" + sourceMarker, dateLine}), 2, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(sourceName, c.source);
        const SplitSummary summary = splitRun(scratchPath(sourceName), splitter::testing::here(), SplitOptions{});
        EXPECT_EQ(summary.documents, c.documents);
        EXPECT_EQ(summary.fragmentFiles, c.fragmentFiles);
        EXPECT_EQ(summary.fragmentFiles, static_cast<std::int32_t>(filesIn().size()) - 1);
        EXPECT_EQ(summary.firstFragment, c.firstFragment);
        EXPECT_EQ(summary.unfinishedFragment, "");
    }
}

// Two runs into one directory would recreate and rename each other's fragments: while one
// holds the directory, another stops at once, before it creates or opens anything.
TEST(SplitRun, SecondRunIntoTheSameDirectoryStopsBeforeTouchingAnything)
{
    ScratchDir dir;
    const std::string source = crlf({"pre", dateLine, titleLine, "A" + sourceMarker});
    writeFile(sourceName, source);
    writeFile("output1.txt", "kept from an earlier run");
    // Taken before the lock: on Windows the lock is a file that nobody else may open.
    const Files before = filesIn();
    {
        const platform::DirectoryLock otherRun{here()};
        ASSERT_TRUE(otherRun.held());
        try {
            split();
            ADD_FAILURE() << "the second run was not refused";
        } catch (const Refusal& error) {
            EXPECT_EQ(error.reason(), Refusal::Reason::directoryBusy);
            EXPECT_STREQ(error.what(), "another split run is writing into this directory");
        }
        EXPECT_EQ(testing::refusalOf([] { platform::DirectoryLock{here()}; }), Refusal::Reason::directoryBusy);
    }
    EXPECT_EQ(filesIn(), before);
    // Once the other run is over, and after a run of its own that stopped with an error, the
    // directory is free again.
    EXPECT_THROW(split("missing.txt"), IoError);
    const Outcome outcome = split();
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(outcome.files.count(cp1251ToUtf8("2A" + sourceMarker + ".txt")), 1U);
    EXPECT_TRUE(platform::DirectoryLock{here()}.held());
}

// Another directory is another lock.
TEST(SplitRun, RunsInDifferentDirectoriesDoNotWaitForEachOther)
{
    ScratchDir dir;
    std::filesystem::create_directory(scratchPath("other"));
    writeFile(sourceName, "a\r\n");
    const platform::DirectoryLock otherRun{here()};
    writeFile(std::filesystem::path("other") / sourceName, "b\r\n");
    splitRun(scratchPath(std::filesystem::path("other") / sourceName), platform::Directory(scratchPath("other")),
        SplitOptions{});
    Files files = filesIn("other");
    files.erase(sourceName);
    EXPECT_EQ(files, (Files{{".txt", "b\r\n"}}));
}

// The source is found from the current directory as given, the fragments go to the directory
// the run is handed, and the process stays where it was: whether the directory is named
// relatively or wholly, and whether the source lies inside it or elsewhere.
TEST(SplitRun, WritesIntoTheDirectoryItIsGivenAndNeverChangesTheCurrentOne)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::filesystem::path directory;
        std::filesystem::path source;
    };
    const std::string source = crlf({"pre", dateLine, titleLine, "A" + sourceMarker});
    const std::filesystem::path whole = scratchPath("out");
    // The scratch directory as named from the current one; where no relative name reaches it
    // (another drive), its whole path.
    const auto fromHere = [](const std::filesystem::path& name) {
        const std::filesystem::path relative = std::filesystem::relative(scratchPath(name));
        return relative.empty() ? scratchPath(name) : relative;
    };
    const Case cases[] = {
        {"a relative directory, the source beside it", fromHere("out"), fromHere("export.txt")},
        {"a whole path, the source beside it", whole, fromHere("export.txt")},
        {"the source inside the directory", fromHere("out"), fromHere(std::filesystem::path("out") / "inside.txt")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(whole);
        std::filesystem::create_directory(whole);
        writeFile("export.txt", source);
        writeFile(std::filesystem::path("out") / "inside.txt", source);
        const std::filesystem::path before = std::filesystem::current_path();
        const platform::Directory out(test.directory);
        const SplitSummary summary = splitRun(test.source, out, SplitOptions{});
        EXPECT_EQ(std::filesystem::current_path(), before);
        EXPECT_EQ(summary.fragments, 2);
        EXPECT_EQ(filesIn(), (Files{{"export.txt", source}})) << "nothing beside the source";
        Files files = filesIn("out");
        EXPECT_EQ(files.erase("inside.txt"), 1U);
        EXPECT_EQ(files, (Files{{".txt", "pre\r\n"}, {cp1251ToUtf8("2A" + sourceMarker + ".txt"),
                                                  crlf({dateLine, titleLine, "A" + sourceMarker})}}));
    }
}

// A directory is opened as entering it would be: what names none is refused before any run.
TEST(Directory, IsRefusedWhereNoDirectoryCanBeEntered)
{
    ScratchDir dir;
    writeFile("file.txt", "x");
    struct Case {
        const char* name;
        std::filesystem::path path;
        Cause cause;
    };
    const Case cases[] = {
        {"nothing", scratchPath("missing"), Cause::notFound},
        // ERROR_DIRECTORY on Windows, ENOTDIR elsewhere: the system refuses to enter a file.
        {"a file", scratchPath("file.txt"), Cause::pathNotFound},
        {"through a file", scratchPath("file.txt/below"), Cause::pathNotFound},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            const platform::Directory opened(test.path);
            ADD_FAILURE() << "opened";
        } catch (const IoError& error) {
            EXPECT_EQ(error.cause(), test.cause);
            EXPECT_EQ(error.operation(), FileOperation::none);
        }
    }
}

#ifndef _WIN32
// A single-byte Turkish locale built with localedef into the scratch directory, with `change`
// applied to its source first; nothing when the system cannot build it.
std::optional<std::string> buildTurkishLocale(const std::string& change)
{
    const char* const definition = "/usr/share/i18n/locales/tr_TR";
    if (!std::filesystem::exists(definition)) {
        return std::nullopt;
    }
    std::string text = readFile(definition);
    if (!change.empty()) {
        const std::string from = "(<U004F>,<U006F>)";
        const auto at = text.find(from);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        text.replace(at, from.size(), change);
    }
    writeFile("tr_TR.source", text);
    const std::string name = change.empty() ? "tr_TR.ISO-8859-9" : "tr_TR@test.ISO-8859-9";
    const std::string command = "localedef -c -i '" + scratchPath("tr_TR.source").string() + "' -f ISO-8859-9 '"
        + scratchPath(name).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(scratchPath(name))) {
        return std::nullopt;
    }
    return name;
}

// The window takes its locale from the environment, and a Turkish one lowers 'I' to a dotless
// i: telling a working name must not depend on what std::tolower makes of a letter. The second
// locale is Turkish with 'O' lowered the same way, which is what would let OUTPUT1.TXT pass.
TEST(SplitRun, RefusesASourceUnderAWorkingNameWhateverTheLocale)
{
    struct Case {
        const char* what;
        std::string change;
        char upper;
        char lowered;
    };
    const Case cases[] = {
        {"Turkish", "", 'I', '\xFD'},
        {"Turkish with a dotless O", "(<U004F>,<U00F6>)", 'O', '\xF6'},
    };
    for (const Case& localeCase : cases) {
        ScratchDir dir;
        const std::optional<std::string> locale = buildTurkishLocale(localeCase.change);
        if (!locale) {
            GTEST_SKIP() << "localedef cannot build a Turkish locale here (Debian package locales)";
        }
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        ::setenv("LOCPATH", dir.path().c_str(), 1);
        const bool active = std::setlocale(LC_CTYPE, locale->c_str()) != nullptr
            && std::tolower(static_cast<unsigned char>(localeCase.upper)) == static_cast<unsigned char>(localeCase.lowered);
        std::filesystem::remove(scratchPath("tr_TR.source"));
        const std::string source = crlf({"a", dateLine, "b", dateLine, "c"});
        writeFile("OUTPUT1.TXT", source);
        bool refused = false;
        if (active) {
            refused = testing::refusalOf([] { split("OUTPUT1.TXT"); }) == Refusal::Reason::sourceHasWorkingName;
        }
        std::setlocale(LC_ALL, previous.c_str());
        ::unsetenv("LOCPATH");
        ASSERT_TRUE(active) << localeCase.what << ": the locale did not take effect";
        EXPECT_TRUE(refused) << localeCase.what;
        EXPECT_EQ(readFile("OUTPUT1.TXT"), source) << localeCase.what;
    }
}
#endif

// Whatever the mix of markers and line ends, the fragments in fragment-number order hold
// exactly the source's lines, each followed by CR LF: nothing lost, nothing twice; and each
// fragment is cut and named as the plain reference split does it. Small read buffers make
// markers and line ends fall across refills of the reader even in these small sources.
TEST(SplitRun, FragmentsHoldEverySourceLineOnce)
{
    const std::size_t bufferSizes[] = {0, 1, 2, 3, 5, 8, 13, 19, 64, 333, 4096};
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {dateMarker, titleMarker, sourceMarker, cp1251("текст"), "(x)", "\"q\"",
        "_", " ", "\n", "/", std::string(300, '\xE5')};
    for (int round = 0; round < 110; ++round) {
        const std::size_t bufferSize = bufferSizes[static_cast<std::size_t>(round) % std::size(bufferSizes)];
        ScratchDir dir;
        std::string source;
        const int lines = static_cast<int>(random() % 400);
        for (int i = 0; i < lines; ++i) {
            std::string line = "L" + std::to_string(100000 + i);
            for (unsigned k = random() % 4; k > 0; --k) {
                line += pieces[random() % pieces.size()];
            }
            source += line + (random() % 3 == 0 ? "\r" : "\r\n");
        }
        writeFile(sourceName, source);
        const testing::Snapshot before = testing::snapshot();
        testing::RunRecord record;
        SplitOptions options;
        options.notice = record.notice();
        options.observer = record.observer();
        options.readBufferSize = bufferSize;
        const SplitSummary summary = splitRun(scratchPath(sourceName), here(), options);
        if (testing::runningUnderWine()
            && std::any_of(record.fragments.begin(), record.fragments.end(),
                [](const testing::RunRecord::Fragment& fragment) { return testing::nameOf(fragment.name).size() > 255; })) {
            continue; // Wine cuts such a name without an error, as above: the fragment is not where it says
        }
        ASSERT_EQ(testing::checkFinishedRun(source, before, record, summary), "")
            << "round " << round << ", read buffer of " << bufferSize << " bytes";
    }
}

} // namespace
} // namespace splitter
