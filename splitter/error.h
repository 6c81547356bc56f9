#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace splitter {

// What was being done with the file an error concerns.
enum class FileOperation {
    none,
    open,   // the source, for reading
    create, // a fragment under its working name
    read,
    write,
    close,
    split,  // the source as a whole: the run refused it or could not go on with it
    finish, // a fragment that was complete, before its rename
};

// Every failure the splitter reports to its front ends derives from Error, so a front end
// can show any of them with one handler. what() is the message as the window shows it; a
// front end that names files itself (the command line) takes the file, the operation and
// the reason, which is what() without the file's name.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message)
        : std::runtime_error(message)
    {
    }

    const std::filesystem::path& fileName() const noexcept;
    FileOperation operation() const noexcept { return m_context ? m_context->operation : FileOperation::none; }
    std::string reason() const;

    // Names the file the error concerns, unless it names one already: the innermost code
    // that knows a name knows best which file failed.
    void concern(FileOperation operation, const std::filesystem::path& name);

protected:
    Error(const std::string& message, std::string reason, FileOperation operation,
        const std::filesystem::path& name);

private:
    struct Context {
        FileOperation operation;
        std::filesystem::path name;
        std::string reason;
    };
    // Shared, so that copying an exception cannot throw.
    std::shared_ptr<const Context> m_context;
};

// Runs the step; an Error leaving it is told which file it concerns.
template <typename Step>
decltype(auto) concerning(FileOperation operation, const std::filesystem::path& name, Step&& step)
{
    try {
        return std::forward<Step>(step)();
    } catch (Error& error) {
        error.concern(operation, name);
        throw;
    }
}

// A failed file operation, carrying the target system's numeric error code. The message is
// the one users of the tool know from the original program ("File not found", "I/O error 32").
class IoError : public Error {
public:
    explicit IoError(int code);

    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The run would have to recreate the file it is reading; it refuses before touching anything.
// The message is "Cannot split SOURCE: REASON".
class SourceRefusedError : public Error {
public:
    SourceRefusedError(const std::filesystem::path& source, const std::string& reason);
};

// Another file took a fragment's working name while the run was writing that fragment (the
// target system refuses this for a file it holds open; POSIX does not). The fragment's text
// has no name any more, so the run stops instead of renaming the other file after the document.
// The message is "WORKING-NAME REASON".
class FragmentReplacedError : public Error {
public:
    FragmentReplacedError(const std::string& workingName, const std::string& reason);
};

// The source as a whole cannot be split on.
class SourceError : public Error {
public:
    SourceError(const std::filesystem::path& source, const std::string& message, const std::string& reason);
};

// Another split run holds the directory; two runs would recreate and rename each other's
// fragments. Refused before anything is touched.
class DirectoryBusyError : public Error {
public:
    DirectoryBusyError() : Error("another split run is writing into this directory") {}
};

// The directory cannot be locked for the run, so nothing would keep another run out of it.
// Refused before anything is touched. The message is "cannot lock the directory for the
// split: REASON".
class DirectoryLockError : public Error {
public:
    explicit DirectoryLockError(const std::string& reason);
};

// A file under a working name that the run could not remove has other names too (hard links)
// or is the source itself; emptying it would empty the file under those names as well.
// The message is "WORKING-NAME REASON".
class LinkedFileError : public Error {
public:
    LinkedFileError(const std::filesystem::path& workingName, const std::string& reason);
};

namespace ioerror {
// Codes of the file layer itself, beside the operating system's own.
inline constexpr int fileNotFound = 2;
inline constexpr int invalidFilename = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int sharingViolation = 32;
inline constexpr int diskFull = 112;
inline constexpr int invalidName = 123;
inline constexpr int alreadyExists = 183;
inline constexpr int fileNotOpen = 103;
inline constexpr int notOpenForInput = 104;
inline constexpr int notOpenForOutput = 105;
inline constexpr int wrongMode = 102;
} // namespace ioerror

std::string ioErrorMessage(int code);

// A name as text for a message: UTF-8 where the system's names are UTF-8 or UTF-16, the
// bytes as they are otherwise.
std::string nameForMessage(const std::filesystem::path& name);

} // namespace splitter
