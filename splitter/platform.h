#pragma once

// The only door to the operating system. Each platform implements this header once
// (platform/posix.cpp, platform/win32.cpp); nothing else in the project includes system headers.
//
// Failures raise IoError (error.h) with their cause and the system's number. Opening, creating,
// reading, writing and closing a file name the file and that operation in it, at the call that
// failed; the calls on names alone (renames, removals, lookups, listings) give the cause only:
// the run reports those in words of its own, as the notice of a fragment that kept its working
// name. An outcome that the caller expects and goes on from (a name taken for createNew, a system
// that cannot do what nameOpenFile or createUnnamed ask) is a return value instead, so that no
// exception is thrown and caught for each fragment of an ordinary run.
//
// Every call on a name finds it in the Directory it is given; only the source is opened by a
// path as the user gave it (openForReading), from the process's current directory.

#include "splitter/error.h"
#include "splitter/export_encoding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace splitter::platform {

// What a system error number (errno on POSIX, GetLastError() on Windows) means for the run; the
// one table of error numbers.
Cause causeOf(int nativeCode) noexcept;

// The system's own words for the number, in the user's language where the system has them
// (strerror, FormatMessageW), without a closing period.
std::string systemMessage(int nativeCode);

// Which file a name leads to, so that two names of one file can be told apart from two files.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open operating-system file, which knows the name its errors give. Move-only; the
// destructor closes and swallows errors, so nothing stays open when an exception leaves a run.
// Failures raise IoError, naming the file and what was being done with it.
class NativeFile {
public:
    using Handle = std::intptr_t;

    NativeFile() noexcept = default;
    explicit NativeFile(Handle handle) noexcept : m_handle(handle) {}
    // The handle is the file's even when the name cannot be stored (no memory): it is closed then.
    NativeFile(Handle handle, const std::filesystem::path& name) : m_handle(handle) { adoptName(name); }
    // For a backend that has just asked the system what the file is, so that identity() need
    // not ask again.
    NativeFile(Handle handle, const std::filesystem::path& name, const FileIdentity& identity)
        : m_handle(handle)
        , m_identity(identity)
    {
        adoptName(name);
    }
    NativeFile(NativeFile&& other) noexcept
        : m_handle(other.m_handle)
        , m_identity(other.m_identity)
        , m_name(std::move(other.m_name))
    {
        other.release();
    }
    NativeFile& operator=(NativeFile&& other) noexcept
    {
        if (this != &other) {
            closeQuietly();
            m_identity = other.m_identity;
            m_name = std::move(other.m_name);
            m_handle = other.release();
        }
        return *this;
    }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile() { closeQuietly(); }

    bool isOpen() const noexcept { return m_handle != invalidHandle; }
    Handle nativeHandle() const noexcept { return m_handle; }
    // The name the file was opened or created under, or for a file without one the name it is
    // to stand under; empty for a file that no error names.
    const std::filesystem::path& name() const noexcept { return m_name; }
    // For a file made before the name its errors give was known (created ahead of its turn).
    void nameAs(const std::filesystem::path& name) { m_name = name; }

    // Reads up to `capacity` bytes; returns 0 only at the end of the file.
    std::size_t read(char* buffer, std::size_t capacity);
    // Writes all bytes or raises.
    void write(const char* data, std::size_t size);
    // Reads up to `capacity` bytes from the place `offset` of a disk file opened with read
    // access; returns 0 only at its end. Where the next write goes is left to the caller.
    std::size_t readAt(char* buffer, std::size_t capacity, std::uint64_t offset);
    // Cuts a disk file to `size` bytes; a failure is one of writing.
    void truncate(std::uint64_t size);
    // Releases the handle in every case, and raises if the system reports a failure.
    void close();

    std::optional<FileIdentity> identity() const;

    static constexpr Handle invalidHandle = -1;

private:
    void adoptName(const std::filesystem::path& name)
    {
        try {
            m_name = name;
        } catch (...) {
            closeQuietly();
            throw;
        }
    }
    Handle release() noexcept
    {
        const Handle handle = m_handle;
        m_handle = invalidHandle;
        m_identity.reset();
        return handle;
    }
    // For the destructor and move assignment, which have nobody to report to.
    void closeQuietly() noexcept;

    Handle m_handle = invalidHandle;
    std::optional<FileIdentity> m_identity; // known from the open, when the backend asked
    std::filesystem::path m_name;
};

// A directory held open, which the calls below name files in: a run works in the directory it
// is given, whatever the process's current directory is, and never changes that. Move-only;
// closes itself. On POSIX systems names are looked up from its descriptor (openat() and its
// kin); on Windows, whose file calls take paths, from its full path, made once when it is
// opened, while the handle held without delete sharing keeps that path from being renamed or
// removed, as the system keeps a current directory.
class Directory {
public:
    // Opens the directory as changing into it would: raises IoError (the code alone) where
    // that would fail, for a name that leads to no directory or one that may not be entered.
    explicit Directory(const std::filesystem::path& name);
    // The process's current directory, whichever it is at each call, opened without a check: a
    // run reports a current directory that it cannot use where it first needs it, at its lock.
    static Directory current();

    // What the backend finds names from: a descriptor, a handle, or the current directory's mark.
    NativeFile::Handle nativeHandle() const noexcept;
    // On Windows the full path that names in the directory are joined to; empty elsewhere, and
    // for the current directory, whose names stay relative.
    const std::filesystem::path& fullPath() const noexcept { return m_fullPath; }

private:
    Directory() = default;

    NativeFile m_handle;
    bool m_current = false;
    std::filesystem::path m_fullPath;
};

// Opens an existing file with read access; a directory cannot be opened (Cause::isDirectory). A FIFO is
// returned once a writer has opened it, so that a source still to be written is not empty.
NativeFile openForReading(const std::filesystem::path& name);

// Whether openForReading would open what the name leads to, asked without opening anything
// where the system allows (POSIX), and on Windows by opening the entry itself, never what a
// link points to.
bool opensForReading(const Directory& directory, const std::filesystem::path& name);

// The standard input as a file of its own, which errors call `name`: closing it leaves the
// process's standard input open.
NativeFile standardInput(const std::filesystem::path& name);

// Creates the file, or empties an existing one. Refuses read-only files (Cause::readOnlyFile) whatever the
// privileges of the process, and on Windows hidden and system files too. On POSIX systems it
// never follows a symbolic link. Before anything is emptied it refuses (Refusal::Reason::linkedFile)
// a regular file that has other names (hard links) and the file `keep`, and
// (Refusal::Reason::notRemovable) a file that the process could not remove: on POSIX another
// user's file in a sticky directory. `notRemoved` is the system's number for the caller's failed attempt to
// remove what stands under the name, or 0: then nothing there is written into, and the open
// only tells why it cannot be used.
NativeFile createForWriting(const Directory& directory, const std::filesystem::path& name,
    const std::optional<FileIdentity>& keep = std::nullopt, int notRemoved = 0);

// Creates the file only when no entry of that name exists yet; the result is then an empty
// disk file, which needs none of createForWriting's preparations, opened for reading too (so
// that what has been written can be read back). Returns nothing when the name
// is taken or the system refuses for any other reason: the caller then goes the ordinary way,
// which reports the reason. Raises only for what createForWriting would raise on a new file.
std::optional<NativeFile> createNew(const Directory& directory, const std::filesystem::path& name);

// Deletes a file; a read-only file cannot be deleted (Cause::readOnlyFile on POSIX).
void erase(const Directory& directory, const std::filesystem::path& name);

// Renames a closed file; never replaces an existing entry (Cause::nameTaken when the target exists).
// Whatever step fails, the file ends with one name, and nothing that somebody else put under
// either name is removed.
void renameNoReplace(
    const Directory& directory, const std::filesystem::path& from, const std::filesystem::path& to);

// A rename of an open file in steps, so that a file whose close reports an error (as network
// file systems report failed writes) never keeps the new name. nameOpenFile() gives the open
// file `file`, written under the name `from`, the name `to`, never replacing an existing entry
// (Cause::nameTaken when the target exists); on Windows the file moves to it, on Linux it has both
// names until completeRename(). Returns false, having changed nothing, where the system cannot
// name a file by what is held open; the caller then renames by name after closing it.
bool nameOpenFile(const Directory& directory, const NativeFile& file, const std::filesystem::path& to);

// Once the file has been closed without an error: `from` is removed while it still leads to the
// file (a file somebody else put there keeps it). Raises when it cannot be removed, having
// taken `to` away again, so that the file keeps one name.
void completeRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to);

// Once the close has failed: the file goes back to `from`, and `to` is taken away while it still
// leads to the file, so that nothing incomplete stands under it. Should that fail too, the file
// keeps `to` as well.
void undoRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to) noexcept;

// Whether the open file is a file on disk (a regular file), whose bytes stay put to be read
// from any thread in turn; false for a pipe, a FIFO, a terminal or a device, and where the
// system cannot tell.
bool isDiskFile(const NativeFile& file) noexcept;

// Whether a run gains by reading ahead, creating ahead and naming behind on threads of its own
// here: measured on Linux; elsewhere a run keeps to its own thread.
bool overlappingPays() noexcept;

// Files that have no name until they are complete, where the system has them (Linux with
// O_TMPFILE and /proc mounted); elsewhere unnamedFilesAvailable() is false and the calls below
// are never reached. An unnamed file costs the directory one change, its link, where a file
// created under a name and renamed costs three.
bool unnamedFilesAvailable();

// Creates a file without a name in the directory, open for reading and writing (as
// createNew), which errors call `name`, the name it is to stand under should it stop incomplete.
// `refused` when the system refuses this file, which the ordinary way then meets and reports;
// `unsupported` where it cannot make such files at all (the file system lacks them), so that the
// caller stops asking. A file the umask would make read-only is given up again, as refused;
// `writableKnown`, where an earlier file of the run in this directory showed that the umask lets
// the run write (the umask does not change during a run), spares asking the system each time.
struct UnnamedFile {
    enum class Outcome { made, refused, unsupported } outcome;
    NativeFile file; // open when made
};
UnnamedFile createUnnamed(const Directory& directory, const std::filesystem::path& name, bool writableKnown = false);

// A second descriptor of the open file, under its name: the file lives on while one of them is
// open.
NativeFile duplicate(const NativeFile& file);

// Gives the open unnamed file the name `to`, never replacing an existing entry (Cause::nameTaken
// when the target exists); raises whatever keeps it from taking the name, as a failure to create
// `to`. A link that reports an error but took effect is taken as made.
void linkUnnamed(const Directory& directory, const NativeFile& file, const std::filesystem::path& to);

// Calls `each` with the name of every entry of the directory, in no particular order.
void forEachEntry(const Directory& directory, const std::function<void(std::string_view)>& each);

// Holds the directory for one split run until it is destroyed; a second attempt, from
// this process or another, is refused (Refusal::Reason::directoryBusy). Where the lock cannot be
// taken for any other reason (a file system without locks, a directory in the lock file's place)
// it is refused as directoryNotLockable, with why.
class DirectoryLock {
public:
    explicit DirectoryLock(const Directory& directory);
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const noexcept { return m_file.isOpen(); }

private:
    NativeFile m_file;
};

// The file that a name leads to (following links), or nothing when there is none. Raises when
// the system cannot tell (an I/O error), which is not the same as no file.
std::optional<FileIdentity> identityOf(const Directory& directory, const std::filesystem::path& name);

// The file name that a final name, in the encoding the run works in, becomes on this system: a
// name in the run's directory, never a path, cut at a character to what the file system
// holds (255 bytes on Linux, 255 UTF-16 units on Windows, ".txt" kept). Raises IoError
// (Cause::nameRefused) for a name with a slash, which would name a path through another directory, and on POSIX
// systems for one with a control character (0x00-0x1F), so that no name with an escape sequence
// or a line feed ever lands in a user's directory. On Windows each character that a name there
// cannot hold (a control character, * | \ < > : " ?) becomes a space instead, and a run of
// spaces one space, so that such a title still names its fragment.
std::filesystem::path nativeFileName(std::string_view finalName, TextEncoding encoding = TextEncoding::windows1251);

} // namespace splitter::platform
