#include "splitter/split_run.h"

#include "splitter/cp1251.h"
#include "splitter/error.h"

#include "cp1251_literals.h"
#include "host_system.h"
#include "no_loss.h"
#include "open_files.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
    outcome.summary = splitRun(source, [&](const RenameFailure& failure) {
        outcome.notices.emplace_back(failure.finalName);
    });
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

INSTANTIATE_TEST_SUITE_P(Sources, SplitFixture,
    ::testing::Values(
        SplitCase{"EmptySource", "", {{".txt", ""}}},
        SplitCase{"NoDateMarker", "a\r\nb", {{".txt", "a\r\nb\r\n"}}},
        // Fragment 1 stays empty; the last fragment derives its name from the reused ".txt".
        SplitCase{"DateMarkerOnTheFirstLine", crlf({dateLine, "x"}), {{".txt", ""}, {" txt.txt", crlf({dateLine, "x"})}}},
        SplitCase{"ThreeDocuments",
            crlf({"preamble", dateLine, titleLine, law + sourceMarker, "body 2", dateLine, titleLine,
                "A" + sourceMarker, dateLine, titleLine, "B" + sourceMarker, "body 4"}),
            {{".txt", "preamble\r\n"},
                {"2" + lawName + sourceMarker + ".txt", crlf({dateLine, titleLine, law + sourceMarker, "body 2"})},
                {"3A" + sourceMarker + ".txt", crlf({dateLine, titleLine, "A" + sourceMarker})},
                {"4B" + sourceMarker + ".txt", crlf({dateLine, titleLine, "B" + sourceMarker, "body 4"})}}},
        SplitCase{"TitleMarkerLineHoldsTheSourceMarker",
            crlf({dateLine, titleLine + sourceMarker, "body"}),
            {{".txt", ""}, {"2.txt", crlf({dateLine, titleLine + sourceMarker, "body"})}}},
        SplitCase{"TitleOverSeveralLines",
            crlf({dateLine, titleLine, "a", "b_c", "\"d\" " + sourceMarker, "e"}),
            {{".txt", ""}, {"2ab cd " + sourceMarker + ".txt", crlf({dateLine, titleLine, "a", "b_c", "\"d\" " + sourceMarker, "e"})}}},
        // A document without a title is named after the final name before it, derived once more.
        SplitCase{"DocumentWithoutTitleReusesTheLastFinalName",
            crlf({dateLine, titleLine, " Some title" + sourceMarker, dateLine, "body"}),
            {{".txt", ""}, {"2 Some title" + sourceMarker + ".txt", crlf({dateLine, titleLine, " Some title" + sourceMarker})},
                {"2 Some title" + sourceMarker + " txt.txt", crlf({dateLine, "body"})}}},
        // The date marker is tested first.
        SplitCase{"DateAndTitleMarkerOnOneLine",
            crlf({dateLine + titleLine, "x" + sourceMarker}),
            {{".txt", ""}, {" txt.txt", crlf({dateLine + titleLine, "x" + sourceMarker})}}},
        // Title lines are not tested for the date marker.
        SplitCase{"DateMarkerInsideTheTitleLines",
            crlf({dateLine, titleLine, "a" + dateMarker, "b" + sourceMarker, "c"}),
            {{".txt", ""}, {"2a" + dateMarker + "b" + sourceMarker + ".txt",
                               crlf({dateLine, titleLine, "a" + dateMarker, "b" + sourceMarker, "c"})}}},
        SplitCase{"SecondTitleMarkerRestartsTheTitle",
            crlf({dateLine, titleLine, "first" + sourceMarker, titleLine, "second" + sourceMarker}),
            {{".txt", ""}, {"2second" + sourceMarker + ".txt",
                               crlf({dateLine, titleLine, "first" + sourceMarker, titleLine, "second" + sourceMarker})}}},
        // The text ends inside the title: what was collected names the fragment.
        SplitCase{"SourceEndsInsideTheTitle",
            crlf({dateLine, titleLine, "unfinished", "title"}),
            {{".txt", ""}, {"2unfinishedtitle.txt", crlf({dateLine, titleLine, "unfinished", "title"})}}},
        SplitCase{"LoneCrLineEnds", dateLine + "\r" + titleLine + "\rA" + sourceMarker + "\r",
            {{".txt", ""}, {"2A" + sourceMarker + ".txt", crlf({dateLine, titleLine, "A" + sourceMarker})}}},
        // LF alone ends no line, so the whole source is one line, and that line starts a document.
        SplitCase{"LfLineEnds", "pre\n" + dateLine + "\nx\n",
            {{".txt", ""}, {" txt.txt", "pre\n" + dateLine + "\nx\n\r\n"}}},
        SplitCase{"EndOfTextByte", crlf({"a", dateLine}) + "b\x1A" + crlf({dateLine, "c"}),
            {{".txt", "a\r\n"}, {" txt.txt", crlf({dateLine, "b"})}}},
        // A base name cut at 150 bytes is the same after the next derivation: that rename fails.
        SplitCase{"CutTitleFollowedByUntitledDocument",
            crlf({dateLine, titleLine, std::string(200, 'x') + sourceMarker, dateLine, "second"}),
            {{".txt", ""}, {"2" + std::string(149, 'x') + ".txt",
                               crlf({dateLine, titleLine, std::string(200, 'x') + sourceMarker})},
                {"output3.txt", crlf({dateLine, "second"})}},
            {"2" + std::string(149, 'x') + ".txt"}},
        // A NUL byte cannot stand in a file name.
        SplitCase{"NulInTitle", crlf({dateLine, titleLine, std::string("a\0b", 3) + sourceMarker}),
            {{".txt", ""}, {"output2.txt", crlf({dateLine, titleLine, std::string("a\0b", 3) + sourceMarker})}},
            {"2" + std::string("a\0b", 3) + sourceMarker + ".txt"}}),
    [](const auto& info) { return info.param.name; });

TEST(SplitRun, LongCyrillicTitleGetsANameTheFileSystemCanHold)
{
    ScratchDir dir;
    const std::string title(300, '\xC6'); // Ж, two bytes in UTF-8
    writeFile(sourceName, crlf({dateLine, titleLine, title + sourceMarker}));
    const Outcome outcome = split();
    EXPECT_TRUE(outcome.notices.empty());
    ASSERT_EQ(outcome.files.size(), 2U);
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
    return IoError(0);
}

// The source is opened before anything is created, so a mistyped or vanished source leaves an
// older output1.txt as it was and no new file behind.
TEST(SplitRun, SourceThatCannotBeOpenedLeavesTheDirectoryAsItWas)
{
    struct Case {
        const char* what;
        void (*prepare)();
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [] {}, 2, "File not found"},
        {"a directory", [] { std::filesystem::create_directory(sourceName); }, 5, "File access denied"},
    };
    for (const Case& sourceCase : cases) {
        ScratchDir dir;
        writeFile("output1.txt", "kept from an earlier run");
        sourceCase.prepare();
        const OpenFiles openFiles;
        const IoError error = splitFailure();
        EXPECT_EQ(error.code(), sourceCase.code) << sourceCase.what;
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
    std::filesystem::permissions("output3.txt", std::filesystem::perms::owner_read);
    const OpenFiles openFiles;
    const IoError error = splitFailure();
    EXPECT_EQ(error.code(), 5);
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
            splitRun(name, [](const RenameFailure&) {});
            ADD_FAILURE() << "no refusal for " << name;
        } catch (const SourceRefusedError& error) {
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
    std::filesystem::create_hard_link(target, link);
#else
    std::filesystem::create_symlink(target, link);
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
        EXPECT_THROW(split(), SourceRefusedError);
        EXPECT_EQ(readFile(sourceName), source);
        EXPECT_EQ(readFile("output2.txt"), source);
        EXPECT_EQ(readFile(".txt"), "a\r\n");
    }
    {
        ScratchDir dir;
        writeFile("output2.txt", source);
        makeSecondName("output2.txt", "link.txt");
        EXPECT_THROW(split("link.txt"), SourceRefusedError);
        EXPECT_EQ(readFile("output2.txt"), source);
    }
}

TEST(SplitRun, ASourceLinkedUnderTheFirstWorkingNameSurvives)
{
    ScratchDir dir;
    writeFile(sourceName, "a\r\n");
    std::filesystem::create_hard_link(sourceName, "output1.txt");
    EXPECT_THROW(split(), SourceRefusedError);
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
        const SplitSummary summary = splitRun(sourceName,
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
        MixedSource{"TitleRunsToAnUnterminatedEnd", crlf({"p", dateLine, titleLine, "a", "b\r\nc"}) + "d\n"}),
    [](const auto& info) { return info.param.name; });

// Whatever the mix of markers and line ends, the fragments in fragment-number order hold
// exactly the source's lines, each followed by CR LF: nothing lost, nothing twice.
TEST(SplitRun, FragmentsHoldEverySourceLineOnce)
{
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {dateMarker, titleMarker, sourceMarker, cp1251("текст"), "(x)", "\"q\"",
        "_", " ", "\n", "/", std::string(300, '\xE5')};
    for (int round = 0; round < 60; ++round) {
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
        const SplitSummary summary = splitRun(sourceName, record.notice(), record.observer());
        if (testing::runningUnderWine()
            && std::any_of(record.fragments.begin(), record.fragments.end(),
                [](const testing::RunRecord::Fragment& fragment) { return testing::nameOf(fragment.name).size() > 255; })) {
            continue; // Wine cuts such a name without an error, as above: the fragment is not where it says
        }
        ASSERT_EQ(testing::checkFinishedRun(source, before, record, summary), "") << "round " << round;
    }
}

} // namespace
} // namespace splitter
