/*
 * Builds the exceptions that carry a failure to whoever handles it, each with a finished English
 * sentence and the values behind it. The constructors of Refusal and IoError first compose that
 * sentence, from a reason or a cause, and pass it with the file to Error, which gives it to
 * std::runtime_error for what(). Paths and explanations sit behind shared pointers, so copies of
 * one exception share them.
 */
#include "splitter/error.h"

namespace splitter {

namespace {

// The splitter's own sentence for a refusal, as a log or a test reads it.
std::string refusalMessage(Refusal::Reason reason, const std::filesystem::path& file,
    const std::string& explanation)
{
    using Reason = Refusal::Reason;
    switch (reason) {
    case Reason::sourceHasWorkingName:
    case Reason::sourceIsWorkingFile:
    case Reason::tooManyDocuments: return "Cannot split " + nameForMessage(file) + ": " + explanation;
    // Here the explanation is the rest of the sentence, joined by a single space, so callers must
    // word it to read on after the file name.
    case Reason::linkedFile:
    case Reason::notRemovable:
    case Reason::lineLeftBehind:
    case Reason::fragmentReplaced: return nameForMessage(file) + " " + explanation;
    // Both directory reasons leave the file out of the sentence; this one drops the explanation
    // too.
    case Reason::directoryBusy: return "another split run is writing into this directory";
    case Reason::directoryNotLockable: return "cannot lock the directory for the split: " + explanation;
    }
    return explanation;
}

} // namespace

std::string causeText(Cause cause)
{
    // The words glibc's strerror() gives for the errno each cause mostly comes from.
    switch (cause) {
    case Cause::notFound: return "No such file or directory";
    case Cause::pathNotFound: return "Path not found";
    case Cause::accessDenied:
    case Cause::readOnlyFile: return "Permission denied";
    case Cause::readOnlyDisk: return "Read-only file system";
    case Cause::inUse: return "Device or resource busy";
    case Cause::diskFull: return "No space left on device";
    case Cause::nameTaken: return "File exists";
    case Cause::nameRefused: return "Invalid file name";
    case Cause::pathTooLong: return "File name too long";
    case Cause::deviceGone: return "No such device";
    case Cause::tooManyOpenFiles: return "Too many open files";
    case Cause::isDirectory: return "Is a directory";
    case Cause::isLink: return "Too many levels of symbolic links";
    case Cause::fileTooLarge: return "File too large";
    case Cause::deviceError: return "Input/output error";
    case Cause::notSupported: return "Operation not supported";
    case Cause::noMemory: return "Cannot allocate memory";
    case Cause::fileShrank: return "File shrank while it was written";
    case Cause::misuse: return "File not open for this operation";
    case Cause::other: break;
    }
    return "System error";
}

Error::Error(const std::string& message, const std::filesystem::path& file)
    : std::runtime_error(message)
    , m_file(file.empty() ? nullptr : std::make_shared<const std::filesystem::path>(file))
{
}

const std::filesystem::path& Error::fileName() const noexcept
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::filesystem::path none;
    return m_file ? *m_file : none;
}

Refusal::Refusal(Reason reason, const std::filesystem::path& file, const std::string& explanation)
    : Error(refusalMessage(reason, file, explanation), file)
    , m_reason(reason)
    , m_explanation(std::make_shared<const std::string>(explanation))
{
}

const std::string& Refusal::explanation() const noexcept
{
    return *m_explanation;
}

std::string nameForMessage(const std::filesystem::path& name)
{
    const std::u8string utf8 = name.u8string();
    // In C++20 u8string() yields char8_t, which std::string does not accept directly, so the bytes
    // are copied one by one.
    return {utf8.begin(), utf8.end()};
}

IoError::IoError(Cause cause, int nativeCode, FileOperation operation, const std::filesystem::path& file)
    : Error(cause == Cause::other ? causeText(cause) + " " + std::to_string(nativeCode) : causeText(cause), file)
    , m_cause(cause)
    , m_nativeCode(nativeCode)
    , m_operation(operation)
{
}

} // namespace splitter
