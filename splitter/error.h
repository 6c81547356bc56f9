#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace splitter {

// What the system was asked to do with a file when it failed.
enum class FileOperation {
    none,   // a call on names alone (a rename, a lookup), or a misuse
    open,   // the source, for reading
    create, // a fragment under its working name
    read,
    write,
    close,
    list,   // the directory's listing
    lock,   // the directory, opened to be held for the run
};

// Every failure the splitter reports to its front ends is an IoError or a Refusal, both Errors,
// so that a front end can show any of them with one handler. Each front end says it in its own
// words from the value; what() is the splitter's own English sentence.
class Error : public std::runtime_error {
public:
    // The file the error concerns; empty where it concerns none.
    const std::filesystem::path& fileName() const noexcept;

protected:
    Error(const std::string& message, const std::filesystem::path& file);

private:
    // Shared, so that copying an exception cannot throw.
    std::shared_ptr<const std::filesystem::path> m_file;
};

// What went wrong, whichever system said it: the front ends say each in their own words. The
// platform layer alone turns a system's error number into a cause (platform::causeOf).
enum class Cause {
    notFound,         // no such file
    pathNotFound,     // a folder on the way to it is missing, or is a file
    accessDenied,     // the system or the permissions refuse it (of the folder, where a file is made)
    readOnlyFile,     // the file exists and is read-only
    readOnlyDisk,     // the file system is mounted read-only, the medium write-protected
    inUse,            // another program holds the file without sharing it
    diskFull,         // no space left, or the user's quota is spent
    nameTaken,        // an entry of that name exists already
    nameRefused,      // the system holds no file under such a name
    pathTooLong,
    deviceGone,       // the device is not ready, or the network folder is gone
    tooManyOpenFiles,
    isDirectory,
    isLink,           // a symbolic link, which the run never follows
    fileTooLarge,
    deviceError,      // the medium failed (an input/output error)
    notSupported,     // the file system cannot do what was asked
    noMemory,
    fileShrank,       // a file the run wrote lost what it held
    misuse,           // a call on a file that is not open for it: a fault of the program
    other,            // anything else: its number tells the system's own words
};

// An English phrase for the cause, as a log or a test reads it ("No such file or directory").
std::string causeText(Cause cause);

// A call of the system that failed: what went wrong, the system's own number for it (errno or
// GetLastError; 0 where the file layer itself found the fault), and what was being done with
// which file where the call was one on a file. what() is causeText(), with the number for
// Cause::other.
class IoError : public Error {
public:
    explicit IoError(Cause cause, int nativeCode = 0, FileOperation operation = FileOperation::none,
        const std::filesystem::path& file = {});

    Cause cause() const noexcept { return m_cause; }
    int nativeCode() const noexcept { return m_nativeCode; }
    FileOperation operation() const noexcept { return m_operation; }

private:
    Cause m_cause;
    int m_nativeCode;
    FileOperation m_operation;
};

// The run will not begin, or will not go on, because of what it found: the reason, the file it
// concerns, and why in English words that follow the file's name. Those refused before anything
// is touched leave the directory as it was.
class Refusal : public Error {
public:
    enum class Reason {
        // The source: the run would have to recreate the file it is reading.
        sourceHasWorkingName, // named as the run names its fragments (output<N>.txt)
        sourceIsWorkingFile,  // the same file as a working name, through a link
        // The source as a whole: the run cannot go on with it.
        tooManyDocuments,
        // A working name whose file the run cannot remove leads to the source or has other names
        // too (hard links): emptying it would empty the file under those names as well.
        linkedFile,
        // A working name whose file the run may not remove (another user's file in a sticky
        // directory, one that another program holds without sharing its deletion): the run
        // writes nothing into a file it could not take away again, so it stops. The explanation
        // says why.
        notRemovable,
        // Another file took a fragment's working name while the run was writing that fragment
        // (the target system refuses this for a file it holds open; POSIX does not). The
        // fragment's text has no name any more, so the run stops instead of renaming the other
        // file after the document.
        fragmentReplaced,
        // A line longer than the read buffer that begins the next fragment could be neither
        // moved there nor cut back from the fragment before it, whose file holds it at its end.
        lineLeftBehind,
        // Another run holds the directory; two runs would recreate and rename each other's
        // fragments. No file.
        directoryBusy,
        // The directory cannot be locked for the run, so nothing would keep another run out of
        // it. No file; the explanation says why.
        directoryNotLockable,
    };

    // A reason that says it all (directoryBusy) needs no explanation.
    explicit Refusal(Reason reason, const std::filesystem::path& file = {},
        const std::string& explanation = {});

    Reason reason() const noexcept { return m_reason; }
    // Why, in words that follow the file's name ("cannot split 'x': EXPLANATION"); empty for
    // directoryBusy.
    const std::string& explanation() const noexcept;

private:
    Reason m_reason;
    std::shared_ptr<const std::string> m_explanation;
};

// A name as text for a message: UTF-8 where the system's names are UTF-8 or UTF-16, the
// bytes as they are otherwise.
std::string nameForMessage(const std::filesystem::path& name);

} // namespace splitter
