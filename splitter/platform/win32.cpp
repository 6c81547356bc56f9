#include "splitter/platform.h"

#include "splitter/error.h"
#include "splitter/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace splitter::platform {

Cause causeOf(int nativeCode) noexcept
{
    switch (static_cast<DWORD>(nativeCode)) {
    case ERROR_FILE_NOT_FOUND: return Cause::notFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return Cause::pathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return Cause::accessDenied;
    case ERROR_WRITE_PROTECT: return Cause::readOnlyDisk;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return Cause::inUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Cause::diskFull;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return Cause::nameTaken;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Cause::nameRefused;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return Cause::pathTooLong;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NET_NAME:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_REM_NOT_LIST: return Cause::deviceGone;
    case ERROR_TOO_MANY_OPEN_FILES: return Cause::tooManyOpenFiles;
    case ERROR_CANT_RESOLVE_FILENAME: return Cause::isLink;
    case ERROR_FILE_TOO_LARGE: return Cause::fileTooLarge;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND: return Cause::deviceError;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED: return Cause::notSupported;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Cause::noMemory;
    case ERROR_INVALID_HANDLE: return Cause::misuse;
    default: return Cause::other;
    }
}

std::string systemMessage(int nativeCode)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(nativeCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", text != nullptr ? length : 0);
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // The system's text ends with a period and a line break, which a message adds itself.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
               || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "System error " + std::to_string(nativeCode);
    }
    const std::u8string utf8 = std::filesystem::path(message).u8string();
    return {utf8.begin(), utf8.end()};
}

namespace {

// The error `code` of a call on the file `name`, made to do `operation` with it; the cause
// alone for a call that is no operation on one file.
IoError systemError(DWORD code, FileOperation operation = FileOperation::none, const std::filesystem::path& name = {})
{
    return IoError(causeOf(static_cast<int>(code)), static_cast<int>(code), operation, name);
}

[[noreturn]] void raiseLastError(FileOperation operation = FileOperation::none,
    const std::filesystem::path& name = {})
{
    throw systemError(::GetLastError(), operation, name);
}

HANDLE handleOf(NativeFile::Handle handle) noexcept
{
    return reinterpret_cast<HANDLE>(handle);
}

NativeFile::Handle handleValue(HANDLE handle) noexcept
{
    return reinterpret_cast<NativeFile::Handle>(handle);
}

static_assert(NativeFile::invalidHandle == -1, "INVALID_HANDLE_VALUE is (HANDLE)-1");

// The path the system calls are given for a name in the directory; errors keep the name itself.
std::filesystem::path inside(const Directory& directory, const std::filesystem::path& name)
{
    return directory.fullPath() / name;
}

// Others may read what the run reads or writes, but may neither write, rename nor delete it.
HANDLE tryOpen(const std::filesystem::path& name, DWORD access, DWORD disposition)
{
    return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

NativeFile open(const std::filesystem::path& name, DWORD access, DWORD disposition)
{
    const HANDLE handle = tryOpen(name, access, disposition);
    if (handle == INVALID_HANDLE_VALUE) {
        raiseLastError(FileOperation::open, name);
    }
    return NativeFile(handleValue(handle), name);
}

// A fragment is opened with read access, so that a line found to belong to the next fragment
// can be read back, and with DELETE access, which renaming it by its handle needs. Where
// that access is refused (a share that grants creating files but not deleting them) it is
// opened without, and renamed by name instead.
HANDLE tryOpenFragment(const std::filesystem::path& name, DWORD disposition)
{
    HANDLE handle = tryOpen(name, GENERIC_READ | GENERIC_WRITE | DELETE, disposition);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = tryOpen(name, GENERIC_READ | GENERIC_WRITE, disposition);
    }
    return handle;
}

FileIdentity identityFromInformation(const BY_HANDLE_FILE_INFORMATION& info) noexcept
{
    return FileIdentity{info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return identityFromInformation(info);
}

// The path the system gives for what the handle leads to, or nothing where it cannot tell.
std::optional<std::wstring> finalPathOf(HANDLE handle)
{
    const DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring path(needed, L'\0');
    const DWORD length
        = ::GetFinalPathNameByHandleW(handle, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    path.resize(length);
    return path;
}

// Whether the handle, opened on `name` as the entry itself, leads to that entry of the
// directory. Wine shows a link of the host system as the file it points to, whatever the flags,
// so that removing or emptying through the handle would reach that file; the path the system
// gives for the handle then lies elsewhere. Where the system cannot tell, the entry is taken
// for itself.
bool leadsToTheEntry(const Directory& directory, HANDLE handle, const std::filesystem::path& name)
{
    const std::optional<std::wstring> entryPath = finalPathOf(handle);
    std::optional<std::wstring> expected = finalPathOf(handleOf(directory.nativeHandle()));
    if (!entryPath || !expected) {
        return true;
    }
    if (!expected->ends_with(L'\\')) {
        *expected += L'\\';
    }
    *expected += name.filename().native();
    return ::CompareStringOrdinal(entryPath->c_str(), static_cast<int>(entryPath->size()), expected->c_str(),
               static_cast<int>(expected->size()), TRUE)
        == CSTR_EQUAL;
}

// One ReadFile or WriteFile moves at most a DWORD's worth of bytes.
constexpr std::size_t maxTransfer = 1U << 30;

// The path made whole the way the system makes it for its own calls: asked once for the size,
// then for the path.
std::wstring fullPathOf(const std::filesystem::path& path)
{
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        raiseLastError();
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        raiseLastError();
    }
    full.resize(length);
    return full;
}

} // namespace

void NativeFile::closeQuietly() noexcept
{
    if (isOpen()) {
        ::CloseHandle(handleOf(m_handle));
        m_handle = invalidHandle;
    }
}

std::size_t NativeFile::read(char* buffer, std::size_t capacity)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::read, m_name);
    }
    DWORD n = 0;
    if (!::ReadFile(handleOf(m_handle), buffer, static_cast<DWORD>(std::min(capacity, maxTransfer)), &n, nullptr)) {
        // The writer of a pipe has gone: that is the pipe's end of file.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        raiseLastError(FileOperation::read, m_name);
    }
    return n;
}

void NativeFile::write(const char* data, std::size_t size)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::write, m_name);
    }
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(handleOf(m_handle), data, static_cast<DWORD>(std::min(size, maxTransfer)), &n, nullptr)) {
            raiseLastError(FileOperation::write, m_name);
        }
        if (n == 0) {
            throw systemError(ERROR_DISK_FULL, FileOperation::write, m_name);
        }
        data += n;
        size -= n;
    }
}

std::size_t NativeFile::readAt(char* buffer, std::size_t capacity, std::uint64_t offset)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::read, m_name);
    }
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!::ReadFile(handleOf(m_handle), buffer, static_cast<DWORD>(std::min(capacity, maxTransfer)), &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        raiseLastError(FileOperation::read, m_name);
    }
    return n;
}

void NativeFile::truncate(std::uint64_t size)
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::write, m_name);
    }
    LARGE_INTEGER place {};
    place.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handleOf(m_handle), place, nullptr, FILE_BEGIN) || !::SetEndOfFile(handleOf(m_handle))) {
        raiseLastError(FileOperation::write, m_name);
    }
}

void NativeFile::close()
{
    if (!isOpen()) {
        throw IoError(Cause::misuse, 0, FileOperation::close, m_name);
    }
    if (!::CloseHandle(handleOf(release()))) {
        raiseLastError(FileOperation::close, m_name);
    }
}

std::optional<FileIdentity> NativeFile::identity() const
{
    if (!isOpen()) {
        return std::nullopt;
    }
    return identityOfHandle(handleOf(m_handle));
}

// Without FILE_FLAG_BACKUP_SEMANTICS the system refuses a directory with ERROR_ACCESS_DENIED.
NativeFile openForReading(const std::filesystem::path& name)
{
    return open(name, GENERIC_READ, OPEN_EXISTING);
}

// The entry itself, not what a link points to; a directory is refused as openForReading refuses it.
bool opensForReading(const Directory& directory, const std::filesystem::path& name)
{
    const HANDLE handle = ::CreateFileW(inside(directory, name).c_str(), GENERIC_READ, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

namespace {

// The system refuses a directory and a read-only file alike, as access denied; what stands
// under the name tells them apart.
[[noreturn]] void raiseCreateError(DWORD error, DWORD attributes, const std::filesystem::path& name)
{
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw IoError(Cause::isDirectory, static_cast<int>(error), FileOperation::create, name);
    }
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw IoError(Cause::readOnlyFile, static_cast<int>(error), FileOperation::create, name);
    }
    throw systemError(error, FileOperation::create, name);
}

} // namespace

// CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses read-only, hidden and system files with
// ERROR_ACCESS_DENIED, and empties any other file.
NativeFile createForWriting(const Directory& directory, const std::filesystem::path& name,
    const std::optional<FileIdentity>& keep, int notRemoved)
{
    const std::filesystem::path path = inside(directory, name);
    // CREATE_ALWAYS empties the file in the same step that opens it, so what the name leads to
    // is looked at just before. The source needs no more: it is held without write sharing, so
    // that no open for writing reaches it through any name.
    const HANDLE query = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD attributes = 0; // of what stands under the name, for the cause of a refusal
    if (query != INVALID_HANDLE_VALUE) {
        const NativeFile queried(handleValue(query));
        BY_HANDLE_FILE_INFORMATION info {};
        if (::GetFileInformationByHandle(query, &info)) {
            attributes = info.dwFileAttributes;
            if (keep && *keep == identityFromInformation(info)) {
                throw Refusal(Refusal::Reason::linkedFile, name, "is the file being split; it is not emptied");
            }
            // A link would be followed by the create, which could then make or empty a file
            // outside the directory.
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !leadsToTheEntry(directory, query, name)) {
                throw systemError(ERROR_CANT_RESOLVE_FILENAME, FileOperation::create, name);
            }
            // A read-only, hidden or system file is refused by the create itself, as everywhere.
            constexpr DWORD refusedAnyway = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY
                | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            if ((info.dwFileAttributes & refusedAnyway) == 0 && info.nNumberOfLinks > 1) {
                throw Refusal(Refusal::Reason::linkedFile, name, "has other names (hard links) and cannot be removed;"
                    " it is not emptied, since that would empty it under its other names too: remove it first");
            }
        }
    }
    // What could not be removed is never emptied: it is opened as it stands only for the system
    // to tell why it cannot be used (a read-only file, a holder that shares no writing).
    if (notRemoved == ERROR_CANT_RESOLVE_FILENAME) {
        throw systemError(ERROR_CANT_RESOLVE_FILENAME, FileOperation::create, name); // a link, as above
    }
    if (notRemoved != 0) {
        const HANDLE held = tryOpen(path, GENERIC_WRITE, OPEN_EXISTING);
        if (held == INVALID_HANDLE_VALUE) {
            raiseCreateError(::GetLastError(), attributes, name);
        }
        ::CloseHandle(held);
        throw Refusal(Refusal::Reason::notRemovable, name, "cannot be removed (" + systemMessage(notRemoved)
            + "); nothing is written into a file that the split could not take away again, and it is left as it"
              " was: remove it, or split in another directory");
    }
    const HANDLE handle = tryOpenFragment(path, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        raiseCreateError(::GetLastError(), attributes, name);
    }
    NativeFile file(handleValue(handle), name);
    switch (::GetFileType(handleOf(file.nativeHandle()))) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE: return file;
    default: throw IoError(Cause::misuse, 0, FileOperation::create, name);
    }
}

NativeFile standardInput(const std::filesystem::path& name)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr) {
        throw systemError(ERROR_INVALID_HANDLE, FileOperation::open, name);
    }
    if (input == INVALID_HANDLE_VALUE) {
        raiseLastError(FileOperation::open, name);
    }
    const HANDLE process = ::GetCurrentProcess();
    HANDLE own = nullptr;
    if (!::DuplicateHandle(process, input, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        raiseLastError(FileOperation::open, name);
    }
    return NativeFile(handleValue(own), name);
}

// The system's file calls take paths, and a path through the directory's handle (the root
// directory of NtCreateFile) has no Win32 call for creating, renaming or listing: names are
// joined to the full path made here. The handle shares no deleting, as the system holds a
// current directory, so that the path leads to this directory for as long as it is held.
Directory::Directory(const std::filesystem::path& name)
{
    // Reading its attributes is what tells a directory from a file.
    const HANDLE handle = ::CreateFileW(name.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        raiseLastError();
    }
    m_handle = NativeFile(handleValue(handle));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) {
        raiseLastError();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw systemError(ERROR_DIRECTORY);
    }
    m_fullPath = fullPathOf(name);
}

// Names stay relative, as the system finds them from its current directory; the handle serves
// only to tell where an entry leads, and a directory that cannot be opened leaves it unknown.
Directory Directory::current()
{
    Directory directory;
    directory.m_current = true;
    const HANDLE handle = ::CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        directory.m_handle = NativeFile(handleValue(handle));
    }
    return directory;
}

NativeFile::Handle Directory::nativeHandle() const noexcept
{
    return m_handle.nativeHandle();
}

// CREATE_NEW fails on any existing entry, so the result is always a fresh disk file.
std::optional<NativeFile> createNew(const Directory& directory, const std::filesystem::path& name)
{
    const HANDLE handle = tryOpenFragment(inside(directory, name), CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return NativeFile(handleValue(handle), name);
}

// The entry itself goes, never what a link points to: it is opened as the link it is and
// marked for deletion through that handle, which the system carries out at the close. A
// directory cannot be opened so, and is refused as DeleteFileW refuses it; a link that the
// system shows as its target (the host's links under Wine) is refused as a link (Cause::isLink).
void erase(const Directory& directory, const std::filesystem::path& name)
{
    const HANDLE handle = ::CreateFileW(inside(directory, name).c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        raiseLastError();
    }
    const NativeFile entry(handleValue(handle));
    if (!leadsToTheEntry(directory, handle, name)) {
        throw systemError(ERROR_CANT_RESOLVE_FILENAME);
    }
    FILE_DISPOSITION_INFO disposition {TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        raiseLastError();
    }
}

// MoveFileW without MOVEFILE_REPLACE_EXISTING fails with ERROR_ALREADY_EXISTS on an existing
// target.
// A move that reports an error may have moved the file all the same (a share that retried it
// after its first answer got lost): where the file now stands decides.
void renameNoReplace(
    const Directory& directory, const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::optional<FileIdentity> file = identityOf(directory, from);
    if (!::MoveFileW(inside(directory, from).c_str(), inside(directory, to).c_str())) {
        const DWORD error = ::GetLastError();
        if (!file || identityOf(directory, to) != file) {
            throw systemError(error);
        }
    }
}

// The file moves with its handle, so that what is renamed is the file the run wrote. While the
// run holds it without delete sharing, nobody else can rename or delete the working name.
bool nameOpenFile(const Directory& directory, const NativeFile& file, const std::filesystem::path& to)
{
    const std::filesystem::path path = inside(directory, to);
    if (!file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    // The rename takes a full path of the system's own form; the name is made whole the way
    // MoveFileW makes it, so that both ways give a title the same file name.
    std::wstring full = fullPathOf(path);
    if (full.starts_with(L"\\\\?\\")) {
        full.replace(0, 4, L"\\??\\");
    } else if (full.starts_with(L"\\\\")) {
        full.replace(0, 2, L"\\??\\UNC\\"); // \\server\share\...
    } else {
        full.insert(0, L"\\??\\");
    }
    const std::size_t nameBytes = full.size() * sizeof(wchar_t);
    std::vector<std::byte> storage(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, full.c_str(), nameBytes + sizeof(wchar_t));
    const HANDLE handle = handleOf(file.nativeHandle());
    if (::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(storage.size()))) {
        return true;
    }
    const DWORD error = ::GetLastError();
    // A rename that reports an error may have taken effect all the same (a share that retried
    // it after its first answer got lost); anything else under the name is somebody else's.
    const std::optional<FileIdentity> held = file.identity();
    try {
        if (held && identityOf(directory, to) == held) {
            return true;
        }
    } catch (const IoError&) {
        // Where the file stands is unknown: the rename's own error says what went wrong.
    }
    switch (error) {
    // A handle opened without DELETE access, or a system or file system that cannot rename
    // by handle: nothing has changed, and the rename by name reports what is wrong.
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return false;
    default: throw systemError(error);
    }
}

// Unmeasured on Windows, where a run keeps the single thread it was measured with.
bool isDiskFile(const NativeFile& file) noexcept
{
    if (!file.isOpen() || ::GetFileType(handleOf(file.nativeHandle())) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    return ::GetFileInformationByHandle(handleOf(file.nativeHandle()), &information)
        && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool overlappingPays() noexcept
{
    return false;
}

// Windows has no unnamed files: fragments are created under their working names and renamed
// by handle, so the calls below are never reached.
bool unnamedFilesAvailable()
{
    return false;
}

UnnamedFile createUnnamed(const Directory& directory, const std::filesystem::path& name, bool writableKnown)
{
    (void)directory;
    (void)name;
    (void)writableKnown;
    return {UnnamedFile::Outcome::unsupported, {}};
}

NativeFile duplicate(const NativeFile& file)
{
    (void)file;
    throw systemError(ERROR_NOT_SUPPORTED);
}

void linkUnnamed(const Directory& directory, const NativeFile& file, const std::filesystem::path& to)
{
    (void)directory;
    (void)file;
    throw systemError(ERROR_NOT_SUPPORTED, FileOperation::create, to);
}

void forEachEntry(const Directory& directory, const std::function<void(std::string_view)>& each)
{
    (void)directory;
    (void)each;
    throw systemError(ERROR_NOT_SUPPORTED);
}

// The file moved with its handle: the working name went with it.
void completeRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to)
{
    (void)directory;
    (void)file;
    (void)from;
    (void)to;
}

void undoRename(const Directory& directory, const FileIdentity& file, const std::filesystem::path& from,
    const std::filesystem::path& to) noexcept
{
    try {
        if (identityOf(directory, to) == file) {
            ::MoveFileW(inside(directory, to).c_str(), inside(directory, from).c_str());
        }
    } catch (...) {
        // It keeps the new name.
    }
}

// The lock is a hidden file opened without any sharing, which the system deletes when the
// handle closes, also when the process ends in any other way. A file of that name that is
// there already (left by a power cut, or a user's own) is held the same way but never deleted.
// A lock that cannot be taken for any reason stops the run: an entry of that name that cannot
// be held (a directory) would otherwise let every run in at once.
DirectoryLock::DirectoryLock(const Directory& directory)
{
    const std::filesystem::path lockPath = inside(directory, L"docsplitter.lock");
    const wchar_t* const lockName = lockPath.c_str();
    // Each round lost means that the holder ended between the two opens.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        HANDLE handle = ::CreateFileW(lockName, GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        DWORD error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(lockName);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                throw Refusal(Refusal::Reason::directoryNotLockable, {}, "docsplitter.lock is a directory, and the split"
                    " needs that name for its lock file; remove or rename it");
            }
            const DWORD createError = error;
            handle = ::CreateFileW(lockName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
            if (error == ERROR_SHARING_VIOLATION) {
                throw Refusal(Refusal::Reason::directoryBusy);
            }
            if (error == ERROR_FILE_NOT_FOUND) {
                if (createError != ERROR_ACCESS_DENIED) {
                    continue; // the holder ended between the two opens: the name is free again
                }
                // The directory refuses a new file: the run could write none either.
                throw systemError(createError, FileOperation::create, lockName);
            }
        }
        if (error != ERROR_SUCCESS) {
            throw Refusal(Refusal::Reason::directoryNotLockable, {},
                "docsplitter.lock cannot be created or opened: " + systemMessage(static_cast<int>(error)));
        }
        NativeFile file(handleValue(handle));
        if (::GetFileType(handle) != FILE_TYPE_DISK) {
            throw Refusal(Refusal::Reason::directoryNotLockable, {}, "docsplitter.lock is not a file");
        }
        m_file = std::move(file);
        return;
    }
    throw Refusal(Refusal::Reason::directoryNotLockable, {},
        "docsplitter.lock kept appearing and going while the split tried to hold it");
}

// No access asked for, and every kind of sharing granted, so that a file that others hold
// open, even exclusively, still tells which file it is. FILE_FLAG_BACKUP_SEMANTICS admits
// directories.
std::optional<FileIdentity> identityOf(const Directory& directory, const std::filesystem::path& name)
{
    const HANDLE handle = ::CreateFileW(inside(directory, name).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // What cannot be told (a device error) is not the same as no file.
        switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_CANT_RESOLVE_FILENAME: return std::nullopt;
        default: raiseLastError();
        }
    }
    const NativeFile file(handleValue(handle));
    const std::optional<FileIdentity> identity = identityOfHandle(handle);
    if (!identity) {
        raiseLastError();
    }
    return identity;
}

// Windows-1251 goes by the project's own table, as on every other system, so that Cyrillic
// names come out right whatever the language settings of this Windows; UTF-8 by the project's
// own decoder, which gives an unpaired surrogate of a UTF-16 export back as it was.
std::filesystem::path nativeFileName(std::string_view finalName, TextEncoding encoding)
{
    // A slash would make the name a path through whatever links stand in this directory; the
    // name rules turn every slash of a title into a space, so one here is no title's.
    if (finalName.find('/') != std::string_view::npos) {
        throw IoError(Cause::nameRefused);
    }
    // NTFS holds at most 255 UTF-16 units in a name: the part before ".txt" is cut at a
    // character to fit, as on Linux.
    constexpr std::size_t nameMax = 255;
    constexpr std::string_view suffix = ".txt";
    std::string_view base = finalName;
    std::wstring_view tail;
    if (base.ends_with(suffix)) {
        base.remove_suffix(suffix.size());
        tail = L".txt";
    }
    const std::size_t room = nameMax - tail.size();
    std::wstring wide;
    wide.reserve(std::min(base.size(), room) + tail.size());
    bool full = false;
    // What a Windows name cannot hold (control characters, and the * | \ that titles pass
    // through) becomes a space, and a run of spaces one space, as the name rules make them.
    const auto put = [&](char32_t c) {
        constexpr std::u32string_view refused = U"*|\\<>:\"?";
        if (c < 0x20 || refused.find(c) != std::u32string_view::npos) {
            c = U' ';
        }
        if (c == U' ' && !wide.empty() && wide.back() == L' ') {
            return;
        }
        const std::size_t units = c < 0x10000 ? 1 : 2;
        if (wide.size() + units > room) {
            full = true;
            return;
        }
        forEachUtf16Unit(c, [&](char16_t unit) { wide += static_cast<wchar_t>(unit); });
    };
    if (encoding == TextEncoding::utf8) {
        for (std::size_t at = 0; at < base.size() && !full;) {
            put(nextCodePoint(base, at));
        }
    } else {
        for (std::size_t at = 0; at < base.size() && !full; ++at) {
            put(cp1251CodePoint(static_cast<unsigned char>(base[at])));
        }
    }
    wide += tail;
    return std::filesystem::path(std::move(wide));
}

} // namespace splitter::platform
