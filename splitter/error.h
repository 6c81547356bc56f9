#pragma once

#include <stdexcept>
#include <string>

namespace splitter {

// Every failure the splitter reports to its front ends derives from Error, so a front end
// can show any of them with one handler.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
class SourceRefusedError : public Error {
public:
    using Error::Error;
};

// Another file took a fragment's working name while the run was writing that fragment (the
// target system refuses this for a file it holds open; POSIX does not). The fragment's text
// has no name any more, so the run stops instead of renaming the other file after the document.
class FragmentReplacedError : public Error {
public:
    using Error::Error;
};

// Another split run holds the directory; two runs would recreate and rename each other's
// fragments. Refused before anything is touched.
class DirectoryBusyError : public Error {
public:
    DirectoryBusyError() : Error("another split run is writing into this directory") {}
};

// A file under a working name that the run could not remove has other names too (hard links)
// or is the source itself; emptying it would empty the file under those names as well.
class LinkedFileError : public Error {
public:
    using Error::Error;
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

// How an error message is shown to a user: a period is added unless the text is empty or
// already ends in "." or a byte below it.
std::string withTerminalPeriod(std::string message);

} // namespace splitter
