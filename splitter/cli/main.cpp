// docsplitter-cli: one split run in the current directory, for scripts and terminals.

#include "splitter/cp1251.h"
#include "splitter/error.h"
#include "splitter/split_run.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Scripts see these numbers, and the usage text repeats them, so change both together.
enum ExitStatus : int {
    finished = 0,
    stoppedByError = 1,
    usageError = 2,
    finishedWithFailedRenames = 3,
};

// Passed to fputs through data(), which needs the terminating NUL of the literal; a view of only
// part of it would print too much.
constexpr std::string_view usage
    = "Usage: docsplitter-cli [--] SOURCE\n"
      "Splits the Windows-1251 export SOURCE into one file per document, written into the\n"
      "current directory as output<N>.txt and then renamed after each document's title.\n"
      "Exit status: 0 done, 3 done but some renames failed, 1 stopped by an error, 2 usage.\n";

int run(const std::filesystem::path& source)
{
    const splitter::SplitSummary summary
        = splitter::splitRun(source, [](const splitter::RenameFailure& failure) {
              // The precision limits the working name to its view's length, so no NUL is needed
              // after it. The converted final name is a temporary that lives until fprintf
              // returns.
              std::fprintf(stderr, "docsplitter-cli: could not rename %.*s to \"%s\"; it keeps its working name\n",
                  static_cast<int>(failure.workingName.size()), failure.workingName.data(),
                  splitter::cp1251ToUtf8(failure.finalName).c_str());
          });
    return summary.failedRenames == 0 ? finished : finishedWithFailedRenames;
}

// Arguments as paths, so that on Windows a name keeps every character whatever the ANSI code
// page; the narrow command line there holds only what that code page can.
int cliMain(const std::vector<std::filesystem::path>& args)
{
    // args[0] is the program's name, so a size of 2 means one argument.
    const std::filesystem::path first = args.size() > 1 ? args[1] : std::filesystem::path();
    if (args.size() == 2 && (first == "--help" || first == "-h")) {
        std::fputs(usage.data(), stdout);
        return finished;
    }
    std::filesystem::path source;
    // The test for empty must come before front(). A lone argument that starts with a dash is not
    // taken as a source, so a mistyped option ends in the usage text; a file named -a.txt is given
    // as -- -a.txt.
    if (args.size() == 2 && !first.empty() && first.native().front() != '-') {
        source = first;
    } else if (args.size() == 3 && first == "--") {
        source = args[2];
    }
    // Any other form of the command line, and an empty name after --, leaves source empty and
    // arrives here.
    if (source.empty()) {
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

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    return cliMain(std::vector<std::filesystem::path>(argv, argv + argc));
}
