#include "splitter/platform.h"

#include "splitter/error.h"
#include "splitter/export_encoding.h"
#include "splitter/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// renameat2() and the descriptors under /proc/self/fd are Linux's; other POSIX systems, and
// builds that ask for the portable calls only, rename by link() and unlink().
#if defined(__linux__) && !defined(DOCSPLITTER_POSIX_ONLY)
#define DOCSPLITTER_LINUX_CALLS 1
#else
#define DOCSPLITTER_LINUX_CALLS 0
#endif

namespace splitter::platform {

Cause causeOf(int error) noexcept
{
    switch (error) {
    case ENOENT: return Cause::notFound;
    case ENOTDIR: return Cause::pathNotFound;
    case EACCES:
    case EPERM: return Cause::accessDenied;
    case EROFS: return Cause::readOnlyDisk;
    case EBUSY:
    case ETXTBSY: return Cause::inUse;
    case ENOSPC:
    case EDQUOT: return Cause::diskFull;
    case EEXIST: return Cause::nameTaken;
    case EILSEQ: return Cause::nameRefused;
    case ENAMETOOLONG: return Cause::pathTooLong;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return Cause::deviceGone;
    case EMFILE:
    case ENFILE: return Cause::tooManyOpenFiles;
    case EISDIR: return Cause::isDirectory;
    case ELOOP: return Cause::isLink;
    case EFBIG: return Cause::fileTooLarge;
    case EIO: return Cause::deviceError;
    case EOPNOTSUPP:
    case ENOSYS: return Cause::notSupported;
    case ENOMEM: return Cause::noMemory;
    case EBADF: return Cause::misuse;
    default: return Cause::other;
    }
}

namespace {

// The two strerror_r()s: the GNU one returns its text, the XSI one fills the buffer.
[[maybe_unused]] const char* strerrorText(const char* text, const char*) noexcept
{
    return text;
}
[[maybe_unused]] const char* strerrorText(int result, const char* buffer) noexcept
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

std::string systemMessage(int error)
{
    char buffer[256] = {};
    const char* text = strerrorText(::strerror_r(error, buffer, sizeof buffer), buffer);
    return text != nullptr && *text != '\0' ? std::string(text) : "Unknown error " + std::to_string(error);
}

namespace {

// The error of a call on the file `name`, made to do `operation` with it; the code alone for
// a call that is no operation on one file.
[[noreturn]] void raise(int error, FileOperation operation = FileOperation::none,
    const std::filesystem::path& name = {})
{
    throw IoError(causeOf(error), error, operation, name);
}

[[noreturn]] void raiseErrno(FileOperation operation = FileOperation::none,
    const std::filesystem::path& name = {})
{
    raise(errno, operation, name);
}

// Makes the call again while a signal interrupts it, and returns what it returned otherwise,
// with errno telling why where that is -1. Never for close(), which is not repeated
// (NativeFile::close says why).
template <typename Call>
auto retryingOnSignal(const Call& call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

bool isReadOnlyFile(const struct stat& st) noexcept
{
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int handleOf(NativeFile::Handle handle) noexcept
{
    return static_cast<int>(handle);
}

int descriptorOf(const Directory& directory) noexcept
{
    return handleOf(directory.nativeHandle());
}

// Why the process could not remove the entry `file` of the directory, in words that follow its
// name; nothing where it could. A sticky directory lets only the owner of a file or of the
// directory, or a privileged process, remove it.
std::optional<std::string> whyNotRemovable(const Directory& directory, const struct stat& file)
{
    if (::faccessat(descriptorOf(directory), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM) {
            return std::string("cannot be removed: the directory does not let this user remove files");
        }
        return "cannot be removed: what the directory allows cannot be told (" + systemMessage(errno) + ")";
    }
    const uid_t self = ::geteuid();
    if (self == 0 || file.st_uid == self) {
        return std::nullopt;
    }
    struct stat dir {};
    if (::fstatat(descriptorOf(directory), ".", &dir, 0) != 0) {
        return "cannot be removed: what the directory allows cannot be told (" + systemMessage(errno) + ")";
    }
    if ((dir.st_mode & S_ISVTX) != 0 && dir.st_uid != self) {
        return std::string("belongs to another user, and the directory lets only a file's owner remove it");
    }
    return std::nullopt;
}

// Whether a second name may be given to the file: only where its first one can be taken away
// again, or the file would end with both. A file of the process's own always qualifies.
bool firstNameRemovable(const Directory& directory, const struct stat& file)
{
    return file.st_uid == ::geteuid() || !whyNotRemovable(directory, file);
}

// openat() with O_CLOEXEC, retried when a signal interrupts it; -1 with errno on failure. A
// terminal that a name leads to never becomes the process's controlling terminal. `at` is a
// directory's descriptor, or AT_FDCWD for a name as the user gave it.
int openRetrying(int at, const std::filesystem::path& name, int flags, mode_t mode)
{
    return retryingOnSignal([&] { return ::openat(at, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); });
}

FileIdentity identityFromStatus(const struct stat& st) noexcept
{
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// What the name itself stands for, a link not followed; nothing when there is no such entry,
// and the error when the system cannot tell.
std::optional<FileIdentity> entryIdentity(const Directory& directory, const std::filesystem::path& name)
{
    struct stat st {};
    if (::fstatat(descriptorOf(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return identityFromStatus(st);
    }
    if (errno != ENOENT) {
        raiseErrno();
    }
    return std::nullopt;
}

// Removes the name only while it leads to the file, so that what another program put there
// meanwhile stays. An unlink that reported an error but took effect all the same has done
// its work; raises only while the name still leads to the file.
void removeNameOf(const Directory& directory, const std::filesystem::path& name, const FileIdentity& file)
{
    if (entryIdentity(directory, name) != file || ::unlinkat(descriptorOf(directory), name.c_str(), 0) == 0) {
        return;
    }
    const int error = errno;
    std::optional<FileIdentity> now;
    try {
        now = entryIdentity(directory, name);
    } catch (const IoError&) {
        raise(error);
    }
    if (now == file) {
        raise(error);
    }
}

struct OpenedFile {
    NativeFile file;
    struct stat status;
};

// O_NONBLOCK keeps an open of a FIFO from waiting for its other end. It is then taken off
// anything but a disk file, so that reads and writes of a pipe or device block as usual; a
// disk file ignores the flag, and keeps it, which spares two system calls per fragment. The
// open is one of `operation` (opening the source, creating a fragment).
OpenedFile openNonBlocking(
    int at, const std::filesystem::path& name, FileOperation operation, int flags, mode_t mode = 0)
{
    const int fd = openRetrying(at, name, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        raiseErrno(operation, name);
    }
    OpenedFile opened{NativeFile(fd, name), {}};
    if (::fstat(fd, &opened.status) != 0) {
        raiseErrno(operation, name);
    }
    if (!S_ISREG(opened.status.st_mode)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
            raiseErrno(operation, name);
        }
    }
    return opened;
}

} // namespace

void NativeFile::closeQuietly() noexcept
{
    if (isOpen()) {
        ::close(handleOf(release()));
    }
}

std::size_t NativeFile::read(char* buffer, std::size_t capacity)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::read, m_name);
    }
    const ssize_t n = retryingOnSignal([&] { return ::read(handleOf(m_handle), buffer, capacity); });
    if (n < 0) {
        raiseErrno(FileOperation::read, m_name);
    }
    return static_cast<std::size_t>(n);
}

void NativeFile::write(const char* data, std::size_t size)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::write, m_name);
    }
    while (size > 0) {
        const ssize_t n = retryingOnSignal([&] { return ::write(handleOf(m_handle), data, size); });
        if (n < 0) {
            raiseErrno(FileOperation::write, m_name);
        }
        if (n == 0) {
            raise(ENOSPC, FileOperation::write, m_name);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::size_t NativeFile::readAt(char* buffer, std::size_t capacity, std::uint64_t offset)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::read, m_name);
    }
    const ssize_t n = retryingOnSignal(
        [&] { return ::pread(handleOf(m_handle), buffer, capacity, static_cast<off_t>(offset)); });
    if (n < 0) {
        raiseErrno(FileOperation::read, m_name);
    }
    return static_cast<std::size_t>(n);
}

void NativeFile::truncate(std::uint64_t size)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::write, m_name);
    }
    if (retryingOnSignal([&] { return ::ftruncate(handleOf(m_handle), static_cast<off_t>(size)); }) != 0) {
        raiseErrno(FileOperation::write, m_name);
    }
}

void NativeFile::close()
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::close, m_name);
    }
    // Not retried on EINTR: Linux releases the descriptor before reporting it, and a retry
    // could close a descriptor that another open has been given meanwhile.
    if (::close(handleOf(release())) != 0 && errno != EINTR) {
        raiseErrno(FileOperation::close, m_name);
    }
}

std::optional<FileIdentity> NativeFile::identity() const
{
    struct stat st {};
    if (!isOpen()) {
        return std::nullopt;
    }
    if (m_identity) {
        return m_identity;
    }
    if (::fstat(handleOf(m_handle), &st) != 0) {
        return std::nullopt;
    }
    return identityFromStatus(st);
}

NativeFile openForReading(const std::filesystem::path& name)
{
    OpenedFile opened = openNonBlocking(AT_FDCWD, name, FileOperation::open, O_RDONLY);
    // The target system cannot open a directory as a file.
    if (S_ISDIR(opened.status.st_mode)) {
        raise(EISDIR, FileOperation::open, name);
    }
    // A FIFO without a writer reads as empty at once: the source is there only once somebody
    // writes it, so the run waits for that, as a read of a pipe waits for its bytes.
    if (S_ISFIFO(opened.status.st_mode)) {
        pollfd writer{handleOf(opened.file.nativeHandle()), POLLIN, 0};
        if (retryingOnSignal([&] { return ::poll(&writer, 1, -1); }) < 0) {
            raiseErrno(FileOperation::open, name);
        }
    }
#ifdef POSIX_FADV_SEQUENTIAL
    // A source is read once from start to end, so the kernel may read further ahead of it: a
    // source that is not in memory yet is read a few per cent faster. Only a hint.
    if (S_ISREG(opened.status.st_mode)) {
        ::posix_fadvise(handleOf(opened.file.nativeHandle()), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
#endif
    return std::move(opened.file);
}

NativeFile createForWriting(const Directory& directory, const std::filesystem::path& name,
    const std::optional<FileIdentity>& keep, int notRemoved)
{
    // No O_TRUNC here: a read-only file must survive, and root may open one for writing; and
    // what the file is must be known before it is emptied.
    // Read access too, so that a disk file's bytes can be read back (a long line that moves on
    // to the next fragment); a file that grants writing only, and anything but a disk file,
    // which reading could change (a FIFO would never wait for its reader), are opened for
    // writing alone.
    // Where the name could not be freed, nothing is made under it either.
    const int creating = notRemoved == 0 ? O_CREAT : 0;
    const auto openAs = [&](int access) {
        return openNonBlocking(
            descriptorOf(directory), name, FileOperation::create, access | creating | O_NOFOLLOW, 0666);
    };
    std::optional<OpenedFile> readable;
    try {
        readable.emplace(openAs(O_RDWR));
    } catch (const IoError&) {
        // Opened for writing alone below, which reports what is wrong.
    }
    if (readable && !S_ISREG(readable->status.st_mode)) {
        readable.reset();
    }
    OpenedFile opened = readable ? std::move(*readable) : openAs(O_WRONLY);
    const int fd = handleOf(opened.file.nativeHandle());
    const struct stat& st = opened.status;
    if (isReadOnlyFile(st)) {
        throw IoError(Cause::readOnlyFile, EACCES, FileOperation::create, name);
    }
    if (keep && *keep == identityFromStatus(st)) {
        throw Refusal(Refusal::Reason::linkedFile, name, "is the file being split; it is not emptied");
    }
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        throw Refusal(Refusal::Reason::linkedFile, name, "has other names (hard links) and cannot be removed;"
            " it is not emptied, since that would empty it under its other names too: remove it first");
    }
    // A file that the run could not take away again would keep the fragment's bytes, or
    // another user's would lose its own.
    std::optional<std::string> why = whyNotRemovable(directory, st);
    if (!why && notRemoved != 0) {
        why = "cannot be removed (" + systemMessage(notRemoved) + ")";
    }
    if (why) {
        throw Refusal(Refusal::Reason::notRemovable, name, *why + "; nothing is written into a file that the split"
            " could not take away again, and it is left as it was: remove it, or split in another directory");
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
            raiseErrno(FileOperation::create, name);
        }
    } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        // Neither disk file, character device nor pipe.
        throw IoError(Cause::misuse, 0, FileOperation::create, name);
    }
    return std::move(opened.file);
}

NativeFile standardInput(const std::filesystem::path& name)
{
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        raiseErrno(FileOperation::open, name);
    }
    return NativeFile(fd, name);
}

// O_PATH opens what may be entered but not listed, as chdir() enters it; whether it may be
// entered is asked then, so that the refusal comes where a chdir() would have given it.
Directory::Directory(const std::filesystem::path& name)
{
#ifdef O_PATH
    constexpr int access = O_PATH;
#else
    constexpr int access = O_RDONLY;
#endif
    const int fd = openRetrying(AT_FDCWD, name, access | O_DIRECTORY, 0);
    if (fd < 0) {
        raiseErrno();
    }
    m_handle = NativeFile(fd);
    if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        raiseErrno();
    }
}

Directory Directory::current()
{
    Directory directory;
    directory.m_current = true;
    return directory;
}

NativeFile::Handle Directory::nativeHandle() const noexcept
{
    return m_current ? AT_FDCWD : m_handle.nativeHandle();
}

std::optional<NativeFile> createNew(const Directory& directory, const std::filesystem::path& name)
{
    // O_EXCL cannot open a FIFO or follow a link, so no O_NONBLOCK is needed.
    const int fd = openRetrying(descriptorOf(directory), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return std::nullopt;
    }
    // A umask without write permission makes even a new file read-only, which
    // createForWriting refuses. What the call tells is kept: the rename asks for the fragment's
    // identity again before it is closed.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        raise(error, FileOperation::create, name);
    }
    NativeFile file(fd, name, identityFromStatus(st));
    if (isReadOnlyFile(st)) {
        // Made by this call and of no use to anybody: it goes again, or every later run would
        // meet a read-only working name.
        try {
            removeNameOf(directory, name, identityFromStatus(st));
        } catch (const IoError&) {
            // The refusal is what the caller needs to hear.
        }
        raise(EACCES, FileOperation::create, name);
    }
    return file;
}

void erase(const Directory& directory, const std::filesystem::path& name)
{
    struct stat st {};
    if (::fstatat(descriptorOf(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        raiseErrno();
    }
    if (isReadOnlyFile(st)) {
        throw IoError(Cause::readOnlyFile, EACCES);
    }
    if (::unlinkat(descriptorOf(directory), name.c_str(), 0) != 0) {
        raiseErrno();
    }
}

bool opensForReading(const Directory& directory, const std::filesystem::path& name)
{
    struct stat st {};
    return ::fstatat(descriptorOf(directory), name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode)
        && ::faccessat(descriptorOf(directory), name.c_str(), R_OK, AT_EACCESS) == 0;
}

// A call that reports an error may have done its work all the same (a network file system
// that retried it after its first answer got lost), so each failure is checked against where
// the file stands now. The file is known by what its name leads to first, so that no undo can
// remove a file that somebody else put under either name.
void renameNoReplace(
    const Directory& directory, const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int at = descriptorOf(directory);
    struct stat st {};
    if (::fstatat(at, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        raiseErrno();
    }
    const FileIdentity file = identityFromStatus(st);
#if DOCSPLITTER_LINUX_CALLS
#ifdef RENAME_NOREPLACE
    if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        const int error = errno;
        if (entryIdentity(directory, to) == file && entryIdentity(directory, from) != file) {
            return;
        }
        raise(error);
    }
#endif
#endif
    // Without RENAME_NOREPLACE, link() refuses an existing target just as well; but it would
    // leave two names where the first cannot be taken away again.
    if (!firstNameRemovable(directory, st)) {
        raise(EPERM);
    }
    if (::linkat(at, from.c_str(), at, to.c_str(), 0) != 0) {
        const int error = errno;
        if (entryIdentity(directory, to) != file) {
            raise(error);
        }
    }
    completeRename(directory, file, from, to);
}

#if DOCSPLITTER_LINUX_CALLS
namespace {

// Gives the open file behind `fd` the name `to`, never replacing an entry; 0 or the errno. The
// descriptor itself is linked where the kernel lets its opener do so (Linux 6.10 on, or a
// privileged process), which spares a walk through /proc of about a tenth of what a fragment
// costs. Older kernels refuse with ENOENT; then the descriptor's entry under /proc, followed,
// reaches the same open file for anybody. A file that has lost its last name is refused by
// both, with ENOENT.
int linkDescriptor(int fd, const Directory& directory, const std::filesystem::path& to)
{
    if (::linkat(fd, "", descriptorOf(directory), to.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), descriptorOf(directory), to.c_str(), AT_SYMLINK_FOLLOW) == 0
        ? 0
        : errno;
}

} // namespace
#endif

bool nameOpenFile(const Directory& directory, const NativeFile& file, const std::filesystem::path& to)
{
#if DOCSPLITTER_LINUX_CALLS
    if (!file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    struct stat st {};
    if (::fstat(handleOf(file.nativeHandle()), &st) != 0) {
        return false; // nothing to check the new name against: the caller renames by name
    }
    if (!firstNameRemovable(directory, st)) {
        return false; // renamed by name, which never leaves it two names
    }
    const std::optional<FileIdentity> held = identityFromStatus(st);
    const int error = linkDescriptor(handleOf(file.nativeHandle()), directory, to);
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        return false; // no /proc mounted: nothing was changed
    }
    // A file system without hard links: nothing was changed.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV) {
        return false;
    }
    // A link that took effect but reported an error is a link all the same; anything else
    // under the name is somebody else's.
    if (error != 0 && entryIdentity(directory, to) != held) {
        raise(error);
    }
    return true;
#else
    (void)directory;
    (void)file;
    (void)to;
    return false;
#endif
}

bool isDiskFile(const NativeFile& file) noexcept
{
    struct stat st {};
    return file.isOpen() && ::fstat(handleOf(file.nativeHandle()), &st) == 0 && S_ISREG(st.st_mode);
}

bool overlappingPays() noexcept
{
    return true;
}

bool unnamedFilesAvailable()
{
#if DOCSPLITTER_LINUX_CALLS && defined(O_TMPFILE)
    // An unnamed file can be linked by its descriptor only where the kernel lets its opener do
    // so (Linux 6.10 on) or through /proc; the first is known only by trying, so /proc decides.
    return ::access("/proc/self/fd", F_OK) == 0;
#else
    return false;
#endif
}

UnnamedFile createUnnamed(const Directory& directory, const std::filesystem::path& name, bool writableKnown)
{
#if DOCSPLITTER_LINUX_CALLS && defined(O_TMPFILE)
    // Read and write, as createNew: a line that moves to the next fragment is read back.
    const int fd = openRetrying(descriptorOf(directory), ".", O_TMPFILE | O_RDWR, 0666);
    if (fd < 0) {
        // A file system without unnamed files says EOPNOTSUPP; a kernel that predates them
        // takes the flag for O_DIRECTORY and says EISDIR.
        const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return {unsupported ? UnnamedFile::Outcome::unsupported : UnnamedFile::Outcome::refused, {}};
    }
    if (writableKnown) {
        // What the file is is asked for where it is needed, off the run's own thread.
        return {UnnamedFile::Outcome::made, NativeFile(fd, name)};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || isReadOnlyFile(st)) {
        ::close(fd);
        return {UnnamedFile::Outcome::refused, {}};
    }
    return {UnnamedFile::Outcome::made, NativeFile(fd, name, identityFromStatus(st))};
#else
    (void)directory;
    (void)name;
    (void)writableKnown;
    return {UnnamedFile::Outcome::unsupported, {}};
#endif
}

NativeFile duplicate(const NativeFile& file)
{
    if (!file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    const int fd = ::fcntl(handleOf(file.nativeHandle()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        raiseErrno();
    }
    const std::optional<FileIdentity> identity = file.identity();
    return identity ? NativeFile(fd, file.name(), *identity) : NativeFile(fd, file.name());
}

void linkUnnamed(const Directory& directory, const NativeFile& file, const std::filesystem::path& to)
{
#if DOCSPLITTER_LINUX_CALLS
    if (!file.isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::create, to);
    }
    const std::optional<FileIdentity> held = file.identity();
    const int error = linkDescriptor(handleOf(file.nativeHandle()), directory, to);
    if (error != 0 && (!held || entryIdentity(directory, to) != held)) {
        raise(error, FileOperation::create, to);
    }
#else
    (void)directory;
    (void)file;
    raise(ENOSYS, FileOperation::create, to);
#endif
}

void forEachEntry(const Directory& directory, const std::function<void(std::string_view)>& each)
{
    // A descriptor of its own, which the listing reads through and closes.
    const int fd = openRetrying(descriptorOf(directory), ".", O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) {
        raiseErrno(FileOperation::list, ".");
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        raise(error, FileOperation::list, ".");
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                raiseErrno(FileOperation::list, ".");
            }
            return;
        }
        each(entry->d_name);
    }
}

void completeRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to)
{
    try {
        removeNameOf(directory, from, file);
    } catch (const IoError&) {
        try {
            removeNameOf(directory, to, file);
        } catch (const IoError&) {
            // Both names stay: the error below says why the rename failed.
        }
        throw;
    }
}

void undoRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to) noexcept
{
    (void)from; // the file has kept it
    try {
        removeNameOf(directory, to, file);
    } catch (const IoError&) {
        // It keeps both names.
    }
}

// A descriptor of its own, open for reading, since flock() refuses one opened only to find
// names by.
DirectoryLock::DirectoryLock(const Directory& held)
{
    const int fd = openRetrying(descriptorOf(held), ".", O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) {
        // A directory that may be entered but not listed cannot be opened to be locked; any
        // other failure (no descriptor left) is the system's own.
        if (errno == EACCES || errno == EPERM) {
            throw Refusal(Refusal::Reason::directoryNotLockable, {},
                "the directory cannot be opened (" + systemMessage(errno) + ")");
        }
        raiseErrno(FileOperation::lock, ".");
    }
    NativeFile directory(fd);
    if (retryingOnSignal([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            throw Refusal(Refusal::Reason::directoryBusy);
        }
        // A file system without locks (ENOLCK, EINVAL) cannot keep two runs apart.
        throw Refusal(Refusal::Reason::directoryNotLockable, {},
            "the file system offers no locks (" + systemMessage(errno) + ")");
    }
    m_file = std::move(directory);
}

std::optional<FileIdentity> identityOf(const Directory& directory, const std::filesystem::path& name)
{
    struct stat st {};
    if (::fstatat(descriptorOf(directory), name.c_str(), &st, 0) != 0) {
        // A link to nothing, or to a loop, leads to no file either.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            return std::nullopt;
        }
        raiseErrno();
    }
    return identityFromStatus(st);
}

std::filesystem::path nativeFileName(std::string_view finalName, TextEncoding encoding)
{
    if (std::any_of(finalName.begin(), finalName.end(),
            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '/'; })) {
        throw IoError(Cause::nameRefused);
    }
    // Linux file systems hold at most 255 bytes in a name, and Cyrillic letters take two
    // bytes each in UTF-8: the part before ".txt" is cut at a character boundary to fit.
    constexpr std::size_t nameMax = 255;
    constexpr std::string_view suffix = ".txt";
    std::string_view base = finalName;
    std::string_view tail;
    if (base.ends_with(suffix)) {
        base.remove_suffix(suffix.size());
        tail = suffix;
    }
    std::string utf8 = toUtf8(base, encoding);
    if (utf8.size() > nameMax - tail.size()) {
        utf8.resize(nameMax - tail.size());
        utf8.resize(lengthBeforeCutSequence(utf8)); // a sequence cut short is left out whole
    }
    utf8 += tail;
    return std::filesystem::path(std::move(utf8));
}

} // namespace splitter::platform
