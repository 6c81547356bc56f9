/*
 * Checks what the splitter's errors tell whoever catches them: the cause, the system's number, the
 * file, the operation and the message. Some tests build IoError and Refusal by hand, others run
 * splitRun() on small exports in a scratch directory and look at what comes out. An error that
 * stops a run is thrown and caught here as Error, while a refused rename arrives through the
 * notice callback and the run goes on to its end.
 */
#include "splitter/error.h"

#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace splitter {
namespace {

TEST(IoError, CarriesTheCauseTheSystemsNumberAndAnEnglishPhrase)
{
    const std::pair<Cause, const char*> cases[] = {
        {Cause::notFound, "No such file or directory"},
        {Cause::accessDenied, "Permission denied"},
        {Cause::inUse, "Device or resource busy"},
        {Cause::diskFull, "No space left on device"},
        {Cause::nameTaken, "File exists"},
        {Cause::isDirectory, "Is a directory"},
        {Cause::tooManyOpenFiles, "Too many open files"},
        {Cause::misuse, "File not open for this operation"},
    };
    for (const auto& [cause, message] : cases) {
        // The same number goes with every cause, so the phrase can follow from the cause alone: on
        // Linux 17 means "File exists", which must not show through for the others.
        const IoError error(cause, 17);
        EXPECT_EQ(error.cause(), cause);
        EXPECT_EQ(error.nativeCode(), 17);
        EXPECT_STREQ(error.what(), message);
    }
    // A cause of no name of its own is told by the system's number.
    EXPECT_STREQ(IoError(Cause::other, 1392).what(), "System error 1392");
}

TEST(Error, CarriesTheFileAndTheOperation)
{
    // Given a cause alone, the rest falls back to number 0, no operation and an empty file name.
    const IoError bare(Cause::notFound);
    EXPECT_EQ(bare.operation(), FileOperation::none);
    EXPECT_EQ(bare.fileName(), "");
    EXPECT_EQ(bare.nativeCode(), 0);
    const IoError error(Cause::notFound, 2, FileOperation::write, "output2.txt");
    // An exception may be copied when it is thrown or kept, so the fields are read from a copy.
    const IoError copy = error;
    EXPECT_EQ(copy.operation(), FileOperation::write);
    EXPECT_EQ(copy.fileName(), "output2.txt");
    EXPECT_EQ(copy.cause(), Cause::notFound);
    EXPECT_EQ(copy.nativeCode(), 2);
    EXPECT_STREQ(copy.what(), "No such file or directory");

    // The message is put together from the name and the explanation, while explanation() gives
    // back the last part alone.
    const Refusal refused(Refusal::Reason::sourceHasWorkingName, "output2.txt", "it would be destroyed");
    EXPECT_STREQ(refused.what(), "Cannot split output2.txt: it would be destroyed");
    EXPECT_EQ(refused.explanation(), "it would be destroyed");
    EXPECT_EQ(refused.reason(), Refusal::Reason::sourceHasWorkingName);
}

// The errors that stop a run name the file they concern and what was being done with it,
// while the message stays the bare cause.
TEST(Error, ARunsErrorsNameTheirFile)
{
    using testing::writeFile;
    const std::string document = testing::dateMarker + "\r\n";
    struct Case {
        const char* what;
        std::string source;
        std::optional<FileOperation> operation; // of an IoError
        std::optional<Refusal::Reason> reason;  // of a Refusal
        std::filesystem::path name; // empty: the source, named as the run was given it
        std::string message;        // "{source}" stands for that name
    };
    const Case cases[] = {
        {"missing source", "missing.txt", FileOperation::open, std::nullopt, "", "No such file or directory"},
        {"read-only working name", "export.txt", FileOperation::create, std::nullopt, "output2.txt",
            "Permission denied"},
        {"source under a working name", "output7.txt", std::nullopt, Refusal::Reason::sourceHasWorkingName, "",
            "Cannot split {source}: the split writes its pieces as output<N>.txt and would destroy it;"
            " rename the file first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        // No line stands before the first marker, yet the first document counts as fragment 2, so
        // a run over this file meets output2.txt.
        writeFile("export.txt", document + document);
        writeFile("output7.txt", document);
        writeFile("output2.txt", "read-only");
        // Write permission goes only after the file has its text, since writing it needs that
        // permission.
        std::filesystem::permissions(testing::scratchPath("output2.txt"), std::filesystem::perms::owner_read);
        const std::filesystem::path source = testing::scratchPath(c.source);
        std::string message = c.message;
        // The scratch path is known only at run time, so it is put in here; a message without the
        // placeholder stays as it is.
        if (const std::size_t at = message.find("{source}"); at != std::string::npos) {
            message.replace(at, std::string_view("{source}").size(), testing::utf8Name(source));
        }
        try {
            splitRun(source, testing::here(), SplitOptions{});
            ADD_FAILURE() << "the run did not stop";
        } catch (const Error& error) {
            const auto* ioError = dynamic_cast<const IoError*>(&error);
            const auto* refusal = dynamic_cast<const Refusal*>(&error);
            // Comparing optionals checks the type as well: a Refusal where an IoError is expected
            // gives no operation, which differs from the expected one.
            EXPECT_EQ(ioError ? std::optional(ioError->operation()) : std::nullopt, c.operation);
            EXPECT_EQ(refusal ? std::optional(refusal->reason()) : std::nullopt, c.reason);
            EXPECT_EQ(error.fileName(), c.name.empty() ? source : c.name);
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(Error, AFailedRenameCarriesItsCause)
{
    testing::ScratchDir dir;
    testing::writeFile("export.txt", "preface\r\n" + testing::dateMarker + "\r\n");
    // Fragment 1 has no title, so its final name is ".txt", and this file already has that name.
    testing::writeFile(".txt", "taken");
    std::vector<Cause> causes;
    SplitOptions options;
    options.notice = [&](const RenameFailure& failure) { causes.push_back(failure.cause); };
    splitRun(splitter::testing::scratchPath("export.txt"), splitter::testing::here(), options);
    // Exactly one entry is expected, so a notice about fragment 2 would fail the test too.
    EXPECT_EQ(causes, std::vector<Cause>{Cause::nameTaken});
}

} // namespace
} // namespace splitter
