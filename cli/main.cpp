// docsplitter-cli: one split run, for scripts and terminals, in the manner of the GNU tools.

#include "cli/console.h"
#include "cli/quote.h"
#include "splitter/about.h"
#include "splitter/error.h"
#include "splitter/marker.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"
#include "splitter/text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef DOCSPLITTER_VERSION
#error "DOCSPLITTER_VERSION names the project's version"
#endif

namespace {

using splitter::cli::shellQuote;
using splitter::cli::writeText;

constexpr std::string_view program = "docsplitter-cli";

enum ExitStatus : int {
    finished = 0,
    stoppedByError = 1,
    usageError = 2,
    finishedWithFailedRenames = 3,
    finishedWithTextLeftOut = 4,
};

constexpr std::string_view help = R"(Usage: docsplitter-cli [OPTION]... SOURCE
Split the export SOURCE into one file per document, each named after the
document's title. SOURCE may be in Windows-1251, UTF-8 or UTF-16 (LE or BE),
with or without a byte order mark, with CR LF or LF line ends.

Each fragment is written as output<N>.txt and then renamed after its
document's title; a name that exists already is never overwritten, and the
fragment then keeps its working name. With SOURCE -, read standard input.

  -C, --directory=DIR   write the fragments into DIR instead of the current
                          directory; SOURCE is still found from the directory
                          the command was started in
  -v, --verbose         print one line per fragment, with its working name and
                          the name it ended under, and a summary at the end
  -h, --help            display this help and exit
      --version         output version information and exit

A successful run prints nothing without -v. A source in which no line holds
the date marker gets a warning, and so does one whose text ends at an
end-of-text character (0x1A) before the end of the file, since what follows
it is in no fragment. Names in messages are always quoted as by
'ls --quoting-style=shell-escape-always': control characters and bytes that
are not UTF-8 stand in $'...' as C escapes or \ooo octal (NUL is \000).

Exit status:
 0  if every fragment took its final name,
 1  if an error stopped the run, or a message could not be written,
 2  if the command line is wrong,
 3  if the run finished, but one or more fragments kept their working names,
 4  if the run finished, but the text ended at an end-of-text character before
      the end of SOURCE: the bytes after it are in no fragment.
)";

std::string utf8(const std::filesystem::path& name)
{
    return splitter::nameForMessage(name);
}

// An argument's part, as a path.
std::filesystem::path fromUtf8(const std::string& text)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

// Text of unknown origin, quoted whole if it would not show as it is.
std::string safeText(const std::string& text)
{
    const std::string quoted = shellQuote(text);
    return quoted == "'" + text + "'" ? text : quoted;
}

void message(const std::string& text)
{
    writeText(stderr, std::string(program) + ": " + text + "\n");
}

struct UsageError {
    std::string reason;
};

struct Options {
    std::vector<std::filesystem::path> operands;
    std::filesystem::path directory;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// "--" and the name, built by appending: GCC 12 at -O3 reports a false overlap (its bug
// 105329) in the concatenation of a literal with a string.
std::string longOptionWord(std::string_view name)
{
    std::string word = "--";
    word.append(name);
    return word;
}

// What an option does; only --directory (-C) takes an argument.
enum class Action { directory, help, verbose, version };

struct LongOption {
    std::string_view name;
    Action action;
};

constexpr LongOption longOptions[] = {
    {"directory", Action::directory},
    {"help", Action::help},
    {"verbose", Action::verbose},
    {"version", Action::version},
};

void setDirectory(Options& options, const std::filesystem::path& directory)
{
    if (directory.empty()) {
        throw UsageError{"empty DIR argument"};
    }
    // Like make's -C: a relative DIR is taken from the one before.
    options.directory /= directory;
}

// GNU getopt_long's rules: options and operands in any order, "--" ends the options, short
// options may be grouped and take an argument attached or as the next word, a long option
// may be shortened while it stays unambiguous and takes its argument after "=" or as the
// next word. The first --help or --version ends the parsing.
Options parse(const std::vector<std::filesystem::path>& args)
{
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string word = utf8(args[i]);
        if (optionsEnded || word == "-" || !word.starts_with('-')) {
            options.operands.push_back(args[i]);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::vector<const LongOption*> matches;
            for (const LongOption& option : longOptions) {
                if (option.name == name) {
                    matches = {&option};
                    break;
                }
                if (option.name.starts_with(name)) {
                    matches.push_back(&option);
                }
            }
            if (matches.empty()) {
                throw UsageError{"unrecognized option " + shellQuote(word.substr(0, equals))};
            }
            if (matches.size() > 1) {
                std::string reason = "option " + shellQuote(longOptionWord(name)) + " is ambiguous; possibilities:";
                for (const LongOption* option : matches) {
                    reason += ' ';
                    reason += shellQuote(longOptionWord(option->name));
                }
                throw UsageError{reason};
            }
            const LongOption& option = *matches.front();
            const std::string full = longOptionWord(option.name);
            if (option.action != Action::directory) {
                if (equals != std::string::npos) {
                    throw UsageError{"option " + shellQuote(full) + " doesn't allow an argument"};
                }
                if (option.action == Action::verbose) {
                    options.verbose = true;
                    continue;
                }
                (option.action == Action::help ? options.help : options.version) = true;
                return options;
            }
            if (equals != std::string::npos) {
                setDirectory(options, fromUtf8(word.substr(equals + 1)));
            } else if (i + 1 < args.size()) {
                setDirectory(options, args[++i]);
            } else {
                throw UsageError{"option " + shellQuote(full) + " requires an argument"};
            }
            continue;
        }
        for (std::size_t at = 1; at < word.size(); ++at) {
            const char letter = word[at];
            if (letter == 'v') {
                options.verbose = true;
            } else if (letter == 'h') {
                options.help = true;
                return options;
            } else if (letter == 'C') {
                if (at + 1 < word.size()) {
                    setDirectory(options, fromUtf8(word.substr(at + 1)));
                } else if (i + 1 < args.size()) {
                    setDirectory(options, args[++i]);
                } else {
                    throw UsageError{"option requires an argument -- 'C'"};
                }
                break;
            } else {
                // The whole of a UTF-8 letter, so that the quoted form shows it as typed.
                std::size_t length = 1;
                while (at + length < word.size() && splitter::isUtf8Continuation(static_cast<unsigned char>(word[at + length]))
                    && (static_cast<unsigned char>(letter) & 0xC0) == 0xC0) {
                    ++length;
                }
                throw UsageError{"invalid option -- " + shellQuote(word.substr(at, length))};
            }
        }
    }
    if (options.operands.empty()) {
        throw UsageError{"missing operand"};
    }
    if (options.operands.size() > 1) {
        throw UsageError{"extra operand " + shellQuote(utf8(options.operands[1]))};
    }
    if (options.operands.front().empty()) {
        throw UsageError{"empty SOURCE operand"};
    }
    return options;
}

// How the CLI names files: the source as it was given, the directory the fragments go to as
// given with -C, every other name as it is.
class Names {
public:
    Names(std::filesystem::path given, std::filesystem::path directory)
        : m_given(std::move(given))
        , m_directory(std::move(directory))
    {
    }

    std::string operator()(const std::filesystem::path& name) const
    {
        if (name == m_given) {
            return m_given == "-" ? std::string("standard input") : shellQuote(utf8(m_given));
        }
        if (name == "." && !m_directory.empty()) {
            return shellQuote(utf8(m_directory));
        }
        return shellQuote(utf8(name));
    }

    std::string source() const { return (*this)(m_given); }

private:
    std::filesystem::path m_given;
    std::filesystem::path m_directory;
};

// The system's own words for the error, as the GNU tools give them: strerror() on POSIX, the
// system's message on Windows; the splitter's words where no system call failed.
std::string systemWords(splitter::Cause cause, int nativeCode)
{
    return nativeCode != 0 ? splitter::platform::systemMessage(nativeCode) : splitter::causeText(cause);
}

std::string systemWords(const splitter::IoError& error)
{
    return systemWords(error.cause(), error.nativeCode());
}

std::string describe(const splitter::IoError& error, const Names& names)
{
    const std::string reason = systemWords(error);
    const std::string name = names(error.fileName());
    switch (error.operation()) {
    case splitter::FileOperation::open: return "cannot open " + name + ": " + reason;
    case splitter::FileOperation::create: return "cannot create " + name + ": " + reason;
    case splitter::FileOperation::read: return "error reading " + name + ": " + reason;
    case splitter::FileOperation::write: return "error writing " + name + ": " + reason;
    case splitter::FileOperation::close: return "error closing " + name + ": " + reason;
    case splitter::FileOperation::list: return "cannot read the directory " + name + ": " + reason;
    case splitter::FileOperation::lock: return "cannot lock the directory " + name + " for the split: " + reason;
    case splitter::FileOperation::none: break;
    }
    return safeText(reason);
}

std::string describe(const splitter::Refusal& refusal, const Names& names)
{
    using Reason = splitter::Refusal::Reason;
    const std::string explanation = splitter::withTerminalPeriod(refusal.explanation());
    const std::string name = names(refusal.fileName());
    switch (refusal.reason()) {
    case Reason::sourceHasWorkingName:
    case Reason::sourceIsWorkingFile:
    case Reason::tooManyDocuments: return "cannot split " + name + ": " + explanation;
    case Reason::linkedFile:
    case Reason::notRemovable: return "cannot create " + name + ": " + explanation;
    case Reason::fragmentReplaced:
    case Reason::lineLeftBehind: return name + " " + explanation;
    case Reason::directoryBusy:
    case Reason::directoryNotLockable: break;
    }
    return safeText(splitter::withTerminalPeriod(refusal.what()));
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

int run(const Options& options)
{
    const std::filesystem::path& source = options.operands.front();
    const bool standardInput = source == "-";
    const Names names(source, options.directory);

    // The source is found from where the command started, the fragments go to DIR.
    std::optional<splitter::platform::Directory> directory;
    try {
        directory.emplace(options.directory.empty() ? splitter::platform::Directory::current()
                                                    : splitter::platform::Directory(options.directory));
    } catch (const splitter::IoError& error) {
        message("cannot change directory to " + shellQuote(utf8(options.directory)) + ": "
            + systemWords(error));
        return stoppedByError;
    }

    splitter::SplitOptions split;
    split.sourceIsStandardInput = standardInput;
    split.notice = [&](const splitter::RenameFailure& failure) {
        const std::string finalName = shellQuote(std::string(failure.shownName));
        std::string text = "a fragment kept its working name " + shellQuote(std::string(failure.workingName)) + ": ";
        if (failure.cause == splitter::Cause::nameTaken) {
            text += finalName + " exists";
        } else if (failure.cause == splitter::Cause::nameRefused) {
            text += finalName + " is not a valid file name on this system";
        } else {
            text += "cannot rename it to " + finalName + ": " + systemWords(failure.cause, failure.nativeCode);
        }
        message(text);
    };
    // Only when verbose: a run may finish a hundred thousand fragments.
    if (options.verbose) {
        split.observer = [](const splitter::FinishedFragment& fragment) {
            const std::string working = shellQuote(std::string(fragment.workingName));
            const bool renamed = fragment.name != std::filesystem::path(fragment.workingName);
            const std::string line = renamed ? "renamed " + working + " -> " + shellQuote(utf8(fragment.name))
                                             : "kept " + working;
            writeText(stdout, line + "\n");
        };
    }

    splitter::SplitSummary summary;
    try {
        summary = splitter::splitRun(source, *directory, split);
    } catch (const splitter::IoError& error) {
        message(describe(error, names));
        return stoppedByError;
    } catch (const splitter::Refusal& refusal) {
        message(describe(refusal, names));
        return stoppedByError;
    }

    if (options.verbose) {
        // A fragment keeps its working name exactly when its rename failed.
        const std::int32_t kept = summary.failedRenames;
        writeText(stdout, splitter::describe(summary.kind) + ": " + plural(summary.documents, "document", "documents")
                + ", " + plural(summary.fragmentFiles, "fragment", "fragments") + ", " + std::to_string(kept)
                + (kept == 1 ? " kept its working name\n" : " kept their working names\n"));
    }
    const std::optional<splitter::UnreadTail>& tail = summary.unreadTail;
    if (tail) {
        const bool utf16 = splitter::isUtf16(summary.kind.encoding);
        message("warning: the text of " + names.source() + " ends at the end-of-text "
            + (utf16 ? "character U+001A" : "byte 0x1A") + " at offset " + std::to_string(tail->endOfTextAt)
            + "; the " + plural(tail->bytes, "byte", "bytes") + " after it"
            + (tail->holdsDocuments ? ", which hold more documents," : "") + (tail->bytes == 1 ? " is" : " are")
            + " in no fragment");
    }
    // The first fragment holds what comes before the first date-marker line, and is all there
    // is of a run that found no document.
    if (summary.documents == 0) {
        message("warning: no line of " + names.source() + " holds the date marker \""
            + std::string(splitter::markers::utf8Date) + "\""
            " (looked for in Windows-1251, UTF-8 and UTF-16), so it holds no document; "
            + (tail ? "its text before offset " + std::to_string(tail->endOfTextAt) + " is in "
                    : std::string("all of its text is in "))
            + shellQuote(utf8(summary.firstFragment)));
    }
    if (tail) {
        return finishedWithTextLeftOut;
    }
    return summary.failedRenames == 0 ? finished : finishedWithFailedRenames;
}

int version()
{
    writeText(stdout, std::string(program) + " (docsplitter) " DOCSPLITTER_VERSION "\n" + splitter::copyrightLines);
    return finished;
}

// A message that cannot be written is a failure of the run: a script that keeps the output
// would otherwise take a part for the whole.
int withOutputChecked(int status)
{
    // The reason is the flush's own; a write that failed earlier left errno to whatever the
    // calls since have made of it.
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    if (flushFailed || splitter::cli::writeFailed(stdout)) {
        const int error = flushFailed ? errno : 0;
        message(std::string("write error") + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
        status = stoppedByError;
    }
    if (std::fflush(stderr) != 0 || splitter::cli::writeFailed(stderr)) {
        status = stoppedByError;
    }
    return status;
}

// Arguments as paths, so that on Windows a name keeps every character whatever the ANSI code
// page; the narrow command line there holds only what that code page can.
int cliMain(const std::vector<std::filesystem::path>& args)
{
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        message(error.reason);
        writeText(stderr, "Try '" + std::string(program) + " --help' for more information.\n");
        return usageError;
    } catch (const std::exception& error) {
        // A Windows argument that is no valid UTF-16 cannot be shown as UTF-8.
        message("cannot read the command line: " + safeText(error.what()));
        return usageError;
    }
    if (options.help) {
        writeText(stdout, help);
        return finished;
    }
    if (options.version) {
        return version();
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        message(safeText(error.what()));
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
#ifdef SIGXFSZ
    // A fragment that outgrows the file size limit would end the process without a word; with
    // the signal ignored the write fails, and the run stops with a message like any other.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return withOutputChecked(cliMain(std::vector<std::filesystem::path>(argv, argv + argc)));
}
