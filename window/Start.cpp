/*
 * Works out from the command line which folder the window opens and which file it selects, and
 * opens that folder. startPlace turns the arguments into a StartPlace, enter opens its directory
 * through openFolder and stores it, and takeStartFolder hands the stored folder over once, or the
 * current one if none was stored. Errors on the way become StartError with a kind, the path and
 * the system's code. The remaining functions give a folder's full path, select a file's row and
 * clean text for a terminal.
 */
#include "window/Start.h"

#include "splitter/error.h"

#include <optional>
#include <system_error>

namespace window {

namespace {

// A name as UTF-8 text inside a message, the way the window shows texts.
std::string shown(const std::filesystem::path& path)
{
    return "\"" + splitter::nameForMessage(path) + "\"";
}

// Builds the English what() text. Only the last two kinds read the code, so the others may be
// thrown without one.
std::string message(StartError::Kind kind, const std::filesystem::path& path, const std::error_code& code)
{
    const std::string usage = "; usage: docsplitter [--] [PATH]";
    switch (kind) {
    case StartError::Kind::option: return "Unknown option " + shown(path) + usage;
    case StartError::Kind::emptyPath: return "An empty PATH names no file or directory";
    case StartError::Kind::missing: return shown(path) + ": no such file or directory";
    case StartError::Kind::unreadable:
    case StartError::Kind::notEntered: return shown(path) + ": " + code.message();
    }
    return shown(path);
}

// The window's messages speak of a folder that cannot be entered in the system's words.
std::error_code codeOf(const splitter::IoError& error)
{
    // The system's own number is the most exact and goes first. Without one, the cause is mapped
    // to a portable code that still compares equal to the matching std::errc.
    if (error.nativeCode() != 0) {
        return { error.nativeCode(), std::system_category() };
    }
    switch (error.cause()) {
    case splitter::Cause::accessDenied: return std::make_error_code(std::errc::permission_denied);
    case splitter::Cause::notFound: return std::make_error_code(std::errc::no_such_file_or_directory);
    case splitter::Cause::pathNotFound: return std::make_error_code(std::errc::not_a_directory);
    default: return std::make_error_code(std::errc::io_error);
    }
}

Folder currentFolder()
{
    // The empty path marks the current directory; openFolder and wholePath rely on that.
    return Folder { {}, splitter::platform::Directory::current() };
}

// The single slot shared by enter and takeStartFolder, created empty on first use.
std::optional<Folder>& startFolder()
{
    static std::optional<Folder> named;
    return named;
}

bool looksLikeOption(const std::filesystem::path& argument)
{
    const auto& native = argument.native();
    // A lone "-" is a name, not an option.
    return native.size() > 1 && native.front() == '-';
}

} // namespace

// The path is held through a shared pointer because copying an exception should not throw, and
// copying a path may allocate.
StartError::StartError(Kind kind, const std::filesystem::path& path, std::error_code code)
    : std::runtime_error(message(kind, path, code))
    , m_kind(kind)
    , m_path(std::make_shared<const std::filesystem::path>(path))
    , m_code(code)
{
}

// Arguments are read from left to right and the first decisive one wins: "--help -x" asks for
// help, while "-x --help" throws for -x.
StartPlace startPlace(const std::vector<std::filesystem::path>& arguments)
{
    std::vector<std::filesystem::path> operands;
    bool optionsEnded = false;
    for (const std::filesystem::path& argument : arguments) {
        // Only the first "--" is dropped. After it, "-h" or another "--" is an ordinary name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            return { {}, {}, 0, StartPlace::Asks::help };
        } else if (!optionsEnded && argument == "--version") {
            return { {}, {}, 0, StartPlace::Asks::version };
        } else if (!optionsEnded && looksLikeOption(argument)) {
            throw StartError(StartError::Kind::option, argument);
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.empty()) {
        return {};
    }
    // Only the first operand is opened; the rest are merely counted for the notice.
    const std::size_t others = operands.size() - 1;
    const std::filesystem::path& path = operands.front();
    if (path.empty()) {
        throw StartError(StartError::Kind::emptyPath, path);
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which may be set as well when nothing is found; the other
    // order could report a missing file as unreadable.
    if (status.type() == std::filesystem::file_type::not_found) {
        throw StartError(StartError::Kind::missing, path);
    }
    if (error) {
        throw StartError(StartError::Kind::unreadable, path, error);
    }
    // status follows links, so a link to a folder counts as a folder.
    if (std::filesystem::is_directory(status)) {
        return { path, {}, others };
    }
    // A file anywhere else: its directory as written, so "exports/a.txt" lists "exports".
    return { path.parent_path(), path.filename(), others };
}

std::optional<Folder> openFolder(const StartPlace& place, const Folder& from)
{
    // A bare file name such as "a.txt" has no parent path, so there is no folder to change to.
    if (place.directory.empty()) {
        return std::nullopt;
    }
    // A relative directory is taken from the given folder, an absolute one replaces it: from
    // "/data", "in" gives "/data/in" and "/tmp" stays "/tmp".
    std::filesystem::path path = from.path / place.directory;
    try {
        splitter::platform::Directory directory(path);
        return Folder { std::move(path), std::move(directory) };
    } catch (const splitter::IoError& error) {
        throw StartError(StartError::Kind::notEntered, place.directory, codeOf(error));
    }
}

void enter(const StartPlace& place)
{
    // The slot is assigned only after the folder has opened, so a failure leaves its former
    // content.
    if (std::optional<Folder> opened = openFolder(place, currentFolder())) {
        startFolder() = std::move(opened);
    }
}

Folder takeStartFolder()
{
    std::optional<Folder>& named = startFolder();
    Folder taken = named ? std::move(*named) : currentFolder();
    // Moving out of an optional leaves it engaged; without the reset, a second call would return
    // the moved-from folder.
    named.reset();
    return taken;
}

// The current directory as the system gives it, links resolved, for another folder too.
std::filesystem::path wholePath(const Folder& folder)
{
    const std::filesystem::path& path = folder.path;
    if (path.empty()) {
        return std::filesystem::current_path();
    }
    std::error_code error;
    std::filesystem::path whole = std::filesystem::canonical(path, error);
    // canonical fails if the folder is gone, for example; the absolute path, links unresolved,
    // then still serves.
    return error ? std::filesystem::absolute(path) : whole;
}

void selectRowOf(forms::TStringGrid& grid, const std::filesystem::path& name)
{
    if (name.empty()) {
        return;
    }
    // Starts below the header rows. If no row matches, the selection stays as it was.
    for (int row = forms::TStringGrid::fixedRows; row < grid.RowCount(); ++row) {
        if (grid.CellAt(0, row) == name) {
            grid.SetRow(row);
            return;
        }
    }
}

std::string forTerminal(std::string message)
{
    for (char& c : message) {
        // Without the cast, a signed char would make the bytes of UTF-8 letters negative, and they
        // would be replaced too. Line breaks do become "?", which keeps the message on one line.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return message;
}

} // namespace window
