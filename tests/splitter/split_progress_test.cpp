// What a run reports of its progress: how much of the source it has dealt with and how many
// documents it has met, a few times a second rather than per line or per document, and the
// source's size where there is one.

#include "splitter/split_run.h"

#include "splitter/text.h"
#include "splitter/export_encoding.h"

#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace splitter {
namespace {

    using testing::cp1251;
    using testing::here;
    using testing::scratchPath;
    using testing::ScratchDir;
    using testing::writeFile;

    constexpr std::size_t mebibyte = 1 << 20;

    const std::string dateLine = cp1251("01.02.2003 Дата в Министерстве");
    const std::string titleLine = cp1251("Название документа:");
    const std::string sourceLine = cp1251("Источник публикации: газета");

    std::string document(int number)
    {
        return dateLine + "\r\n" + titleLine + "\r\n" + "Title " + std::to_string(number) + "\r\n"
            + sourceLine + "\r\n" + std::string(4000, 't') + "\r\n";
    }

    struct ProgressCase {
        const char* name;
        std::string source;
    };

    void PrintTo(const ProgressCase& progressCase, std::ostream* out)
    {
        *out << progressCase.name;
    }

    std::string manyDocuments(std::size_t atLeast)
    {
        std::string text;
        for (int n = 1; text.size() < atLeast; ++n) {
            text += document(n);
        }
        return text;
    }

    // Title lines are read in a loop of their own; a title that never ends must not hide the
    // progress of the rest of the source.
    std::string titleRunningToTheEnd(std::size_t atLeast)
    {
        std::string text = dateLine + "\r\n" + titleLine + "\r\n";
        while (text.size() < atLeast) {
            text += "a title line that no source marker ever ends\r\n";
        }
        return text;
    }

    std::string oneLongLine(std::size_t atLeast)
    {
        return std::string(atLeast, 'x') + "\r\n";
    }

    class SplitProgress : public ::testing::TestWithParam<ProgressCase> {
    protected:
        ScratchDir dir;
    };

    // Consumed bytes and documents never go back, end at the whole source and every document,
    // and come at most once per interval, besides the fills and the end.
    TEST_P(SplitProgress, ReportsWhatItConsumedUpToTheSizeAFewTimesASecond)
    {
        const std::string& source = GetParam().source;
        writeFile("export.txt", source);
        std::vector<ReadProgress> reports;
        SplitOptions options;
        options.progress = [&](const ReadProgress& progress) { reports.push_back(progress); };
        const auto started = std::chrono::steady_clock::now();
        const SplitSummary summary = splitRun(scratchPath("export.txt"), here(), options);
        const auto took = std::chrono::steady_clock::now() - started;

        ASSERT_FALSE(reports.empty());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            ASSERT_EQ(reports[i].sourceSize, source.size()) << "report " << i;
            ASSERT_LE(reports[i].bytesConsumed, source.size()) << "report " << i;
            if (i > 0) {
                ASSERT_GE(reports[i].bytesConsumed, reports[i - 1].bytesConsumed) << "report " << i;
                ASSERT_GE(reports[i].documents, reports[i - 1].documents) << "report " << i;
            }
        }
        EXPECT_EQ(reports.back().bytesConsumed, source.size());
        EXPECT_EQ(reports.back().documents, summary.fragments - 1);
        const auto intervals = static_cast<std::size_t>(took / progressInterval);
        EXPECT_LE(reports.size(), intervals + source.size() / mebibyte + 3);
    }

    // The share of a UTF-16 export is counted in its own bytes, though the run works on UTF-8.
    std::string inUtf16(const std::string& windows1251)
    {
        const std::string utf8 = cp1251ToUtf8(windows1251);
        std::string bytes = "\xFF\xFE";
        for (std::size_t at = 0; at < utf8.size();) {
            const char32_t unit = nextCodePoint(utf8, at);
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    INSTANTIATE_TEST_SUITE_P(Sources, SplitProgress,
        ::testing::Values(ProgressCase { "ManyDocuments", manyDocuments(3 * mebibyte + 12345) },
            ProgressCase { "Utf16Export", inUtf16(manyDocuments(3 * mebibyte + 12345)) },
            ProgressCase { "Utf16ExportWithoutMark", inUtf16(manyDocuments(3 * mebibyte + 12345)).substr(2) },
            ProgressCase { "TitleRunningToTheEnd", titleRunningToTheEnd(3 * mebibyte + 12345) },
            ProgressCase { "OneLongLine", oneLongLine(3 * mebibyte + 12345) },
            ProgressCase { "SmallerThanTheBuffer", manyDocuments(1000) }, ProgressCase { "Empty", "" }),
        [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

    // Where creating and renaming files is slow (Windows, a network drive), every fragment boundary
    // an interval after the last report is reported: the bytes up to the end of the date line
    // that begins the document, and the documents met so far, that one included.
    TEST(SplitProgressOfASlowRun, ReportsEachBoundaryWithTheDocumentsMetSoFar)
    {
        ScratchDir dir;
        std::string source = "preface\r\n";
        std::vector<std::uint64_t> boundaries; // where each document's date line ends
        for (int n = 1; n <= 5; ++n) {
            boundaries.push_back(source.size() + dateLine.size() + 2);
            source += document(n);
        }
        writeFile("export.txt", source);
        std::vector<ReadProgress> reports;
        SplitOptions options;
        options.progress = [&](const ReadProgress& progress) { reports.push_back(progress); };
        options.observer
            = [](const FinishedFragment&) { std::this_thread::sleep_for(progressInterval * 3 / 2); };
        // The slow observer stands for slow naming on the run's own thread; named behind, each
        // fragment is reported a boundary later, and the boundary before the first report goes
        // by within an interval.
        options.singleThreaded = true;
        splitRun(scratchPath("export.txt"), here(), options);

        std::vector<std::uint64_t> consumed;
        std::vector<std::int32_t> documents;
        for (const ReadProgress& report : reports) {
            consumed.push_back(report.bytesConsumed);
            documents.push_back(report.documents);
        }
        boundaries.push_back(source.size());
        EXPECT_EQ(consumed, boundaries);
        EXPECT_EQ(documents, (std::vector<std::int32_t> { 1, 2, 3, 4, 5, 5 }));
    }

#ifndef _WIN32
    // A pipe has no size ahead; what it delivered is reported as it comes.
    TEST(SplitProgressOfAPipe, ReportsTheBytesConsumedWithoutASize)
    {
        ScratchDir dir;
        ASSERT_EQ(::mkfifo(scratchPath("export.txt").c_str(), 0600), 0);
        const std::string pieces[] = { manyDocuments(200000), manyDocuments(300000) };
        std::vector<ReadProgress> reports;
        // The write end is opened before the run opens the FIFO, or the run could meet a FIFO
        // without a writer and take it for an empty file; opening it needs a read end meanwhile.
        const int keeper = ::open(scratchPath("export.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int out = ::open(scratchPath("export.txt").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(keeper, 0);
        ASSERT_GE(out, 0);
        std::thread exporter([&] {
            // A pipe holds far less than a piece, so the run reads each in many reads.
            for (const std::string& piece : pieces) {
                if (::write(out, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
                    break;
                }
            }
            ::close(out);
        });
        SplitOptions options;
        options.progress = [&](const ReadProgress& progress) { reports.push_back(progress); };
        splitRun(scratchPath("export.txt"), here(), options);
        exporter.join();
        ::close(keeper);

        ASSERT_FALSE(reports.empty());
        for (const ReadProgress& report : reports) {
            EXPECT_FALSE(report.sourceSize.has_value());
        }
        EXPECT_EQ(reports.back().bytesConsumed, pieces[0].size() + pieces[1].size());
    }
#endif

} // namespace
} // namespace splitter
