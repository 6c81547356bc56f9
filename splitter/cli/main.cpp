// docsplitter-cli: one split run in the current directory, for scripts and terminals.

#include "splitter/cp1251.h"
#include "splitter/error.h"
#include "splitter/split_run.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

enum ExitStatus : int {
    finished = 0,
    stoppedByError = 1,
    usageError = 2,
    finishedWithFailedRenames = 3,
};

constexpr std::string_view usage
    = "Usage: docsplitter-cli [--] SOURCE\n"
      "Splits the Windows-1251 export SOURCE into one file per document, written into the\n"
      "current directory as output<N>.txt and then renamed after each document's title.\n"
      "Exit status: 0 done, 3 done but some renames failed, 1 stopped by an error, 2 usage.\n";

int run(const std::filesystem::path& source)
{
    const splitter::SplitSummary summary
        = splitter::splitRun(source, [](const splitter::RenameFailure& failure) {
              std::fprintf(stderr, "docsplitter-cli: could not rename %.*s to \"%s\"; it keeps its working name\n",
                  static_cast<int>(failure.workingName.size()), failure.workingName.data(),
                  splitter::cp1251ToUtf8(failure.finalName).c_str());
          });
    return summary.failedRenames == 0 ? finished : finishedWithFailedRenames;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(usage.data(), stdout);
        return finished;
    }
    const char* source = nullptr;
    if (argc == 2 && !first.starts_with('-')) {
        source = argv[1];
    } else if (argc == 3 && first == "--") {
        source = argv[2];
    }
    if (source == nullptr || *source == '\0') {
        std::fputs(usage.data(), stderr);
        return usageError;
    }
    try {
        return run(source);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", splitter::withTerminalPeriod(error.what()).c_str());
        return stoppedByError;
    }
}
