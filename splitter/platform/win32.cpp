#include "splitter/platform.h"

#include "splitter/error.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace splitter::platform {

namespace {

// The system's own error codes are the ones users know from its messages, so they are
// passed on unchanged.
[[noreturn]] void raiseLastError()
{
    throw IoError(static_cast<int>(::GetLastError()));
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

// Others may read what the run reads or writes, but may neither write, rename nor delete it.
NativeFile open(const std::filesystem::path& name, DWORD access, DWORD disposition)
{
    const HANDLE handle = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        raiseLastError();
    }
    return NativeFile(handleValue(handle));
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// One ReadFile or WriteFile moves at most a DWORD's worth of bytes.
constexpr std::size_t maxTransfer = 1U << 30;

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
        throw IoError(ioerror::notOpenForInput);
    }
    DWORD n = 0;
    if (!::ReadFile(handleOf(m_handle), buffer, static_cast<DWORD>(std::min(capacity, maxTransfer)), &n, nullptr)) {
        // The writer of a pipe has gone: that is the pipe's end of file.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        raiseLastError();
    }
    return n;
}

void NativeFile::write(const char* data, std::size_t size)
{
    if (!isOpen()) {
        throw IoError(ioerror::notOpenForOutput);
    }
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(handleOf(m_handle), data, static_cast<DWORD>(std::min(size, maxTransfer)), &n, nullptr)) {
            raiseLastError();
        }
        if (n == 0) {
            throw IoError(ERROR_DISK_FULL);
        }
        data += n;
        size -= n;
    }
}

void NativeFile::close()
{
    if (!isOpen()) {
        throw IoError(ioerror::fileNotOpen);
    }
    if (!::CloseHandle(handleOf(release()))) {
        raiseLastError();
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

// CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses read-only, hidden and system files with
// ERROR_ACCESS_DENIED, and empties any other file.
NativeFile createForWriting(const std::filesystem::path& name)
{
    NativeFile file = open(name, GENERIC_WRITE, CREATE_ALWAYS);
    switch (::GetFileType(handleOf(file.nativeHandle()))) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE: return file;
    default: throw IoError(ioerror::notOpenForOutput);
    }
}

NativeFile standardInput()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr) {
        throw IoError(ERROR_INVALID_HANDLE);
    }
    if (input == INVALID_HANDLE_VALUE) {
        raiseLastError();
    }
    const HANDLE process = ::GetCurrentProcess();
    HANDLE own = nullptr;
    if (!::DuplicateHandle(process, input, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        raiseLastError();
    }
    return NativeFile(handleValue(own));
}

void changeDirectory(const std::filesystem::path& name)
{
    if (!::SetCurrentDirectoryW(name.c_str())) {
        raiseLastError();
    }
}

// CREATE_NEW fails on any existing entry, so the result is always a fresh disk file.
std::optional<NativeFile> createNew(const std::filesystem::path& name)
{
    const HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return NativeFile(handleValue(handle));
}

void erase(const std::filesystem::path& name)
{
    if (!::DeleteFileW(name.c_str())) {
        raiseLastError();
    }
}

// MoveFileW without MOVEFILE_REPLACE_EXISTING fails with ERROR_ALREADY_EXISTS on an existing
// target.
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!::MoveFileW(from.c_str(), to.c_str())) {
        raiseLastError();
    }
}

// No access asked for, and every kind of sharing granted, so that a file that others hold
// open, even exclusively, still tells which file it is. FILE_FLAG_BACKUP_SEMANTICS admits
// directories.
std::optional<FileIdentity> identityOf(const std::filesystem::path& name)
{
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const NativeFile file(handleValue(handle));
    return identityOfHandle(handle);
}

// Code page 1251 is named, not the ANSI code page, so that Cyrillic names come out right on
// every Windows, whatever its language settings.
std::filesystem::path nativeFileName(std::string_view cp1251Name)
{
    if (cp1251Name.find('\0') != std::string_view::npos) {
        throw IoError(ioerror::invalidName);
    }
    if (cp1251Name.empty()) {
        return {};
    }
    if (cp1251Name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw IoError(ERROR_FILENAME_EXCED_RANGE);
    }
    const int size = static_cast<int>(cp1251Name.size());
    // Every byte of Windows-1251 is one UTF-16 unit.
    std::wstring wide(cp1251Name.size(), L'\0');
    const int length = ::MultiByteToWideChar(1251, 0, cp1251Name.data(), size, wide.data(), size);
    if (length == 0) {
        raiseLastError();
    }
    wide.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(std::move(wide));
}

std::vector<std::filesystem::path> listTextFiles()
{
    WIN32_FIND_DATAW entry {};
    const HANDLE search = ::FindFirstFileW(L"*.txt", &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        raiseLastError();
    }
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, &::FindClose);
    std::vector<std::filesystem::path> names;
    do {
        names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        raiseLastError();
    }
    return names;
}

} // namespace splitter::platform
