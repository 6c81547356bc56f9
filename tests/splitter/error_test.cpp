#include "splitter/error.h"

#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace splitter {
namespace {

TEST(IoError, CarriesTheCodeAndTheKnownMessage)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {103, "I/O error 103"},
    };
    for (const auto& [code, message] : cases) {
        const IoError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(Error, CarriesTheFileAndTheOperationAndKeepsTheWindowsMessage)
{
    const IoError bare(ioerror::fileNotFound);
    EXPECT_EQ(bare.operation(), FileOperation::none);
    EXPECT_EQ(bare.fileName(), "");
    EXPECT_STREQ(bare.what(), "File not found");
    const IoError error(ioerror::fileNotFound, FileOperation::write, "output2.txt");
    const IoError copy = error;
    EXPECT_EQ(copy.operation(), FileOperation::write);
    EXPECT_EQ(copy.fileName(), "output2.txt");
    EXPECT_STREQ(copy.what(), "File not found");

    const Refusal refused(Refusal::Reason::sourceHasWorkingName, "output2.txt", "it would be destroyed");
    EXPECT_STREQ(refused.what(), "Cannot split output2.txt: it would be destroyed");
    EXPECT_EQ(refused.explanation(), "it would be destroyed");
    EXPECT_EQ(refused.reason(), Refusal::Reason::sourceHasWorkingName);
}

// The errors that stop a run name the file they concern and what was being done with it,
// while the message the window shows stays the bare one.
TEST(Error, ARunsErrorsNameTheirFile)
{
    using testing::writeFile;
    const std::string document = testing::dateMarker + "\r\n";
    struct Case {
        const char* what;
        std::string source;
        std::optional<FileOperation> operation; // of an IoError
        std::optional<Refusal::Reason> reason;  // of a Refusal
        std::filesystem::path name;
        std::string message;
    };
    const Case cases[] = {
        {"missing source", "missing.txt", FileOperation::open, std::nullopt, "missing.txt", "File not found"},
        {"read-only working name", "export.txt", FileOperation::create, std::nullopt, "output2.txt",
            "File access denied"},
        {"source under a working name", "output7.txt", std::nullopt, Refusal::Reason::sourceHasWorkingName,
            "output7.txt",
            "Cannot split output7.txt: the split writes its pieces as output<N>.txt and would destroy it;"
            " rename the file first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        writeFile("export.txt", document + document);
        writeFile("output7.txt", document);
        writeFile("output2.txt", "read-only");
        std::filesystem::permissions("output2.txt", std::filesystem::perms::owner_read);
        try {
            splitRun(c.source, testing::here(), SplitOptions{});
            ADD_FAILURE() << "the run did not stop";
        } catch (const Error& error) {
            const auto* ioError = dynamic_cast<const IoError*>(&error);
            const auto* refusal = dynamic_cast<const Refusal*>(&error);
            EXPECT_EQ(ioError ? std::optional(ioError->operation()) : std::nullopt, c.operation);
            EXPECT_EQ(refusal ? std::optional(refusal->reason()) : std::nullopt, c.reason);
            EXPECT_EQ(error.fileName(), c.name);
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(Error, AFailedRenameCarriesItsCode)
{
    testing::ScratchDir dir;
    testing::writeFile("export.txt", "preface\r\n" + testing::dateMarker + "\r\n");
    testing::writeFile(".txt", "taken");
    std::vector<int> codes;
    SplitOptions options;
    options.notice = [&](const RenameFailure& failure) { codes.push_back(failure.code); };
    splitRun("export.txt", testing::here(), options);
    EXPECT_EQ(codes, std::vector<int>{ioerror::alreadyExists});
}

} // namespace
} // namespace splitter
