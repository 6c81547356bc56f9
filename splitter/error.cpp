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
    case Reason::linkedFile:
    case Reason::notRemovable:
    case Reason::lineLeftBehind:
    case Reason::fragmentReplaced: return nameForMessage(file) + " " + explanation;
    case Reason::directoryBusy: return "another split run is writing into this directory";
    case Reason::directoryNotLockable: return "cannot lock the directory for the split: " + explanation;
    }
    return explanation;
}

} // namespace

std::string ioErrorMessage(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

Error::Error(const std::string& message, const std::filesystem::path& file)
    : std::runtime_error(message)
    , m_file(file.empty() ? nullptr : std::make_shared<const std::filesystem::path>(file))
{
}

const std::filesystem::path& Error::fileName() const noexcept
{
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
    return {utf8.begin(), utf8.end()};
}

IoError::IoError(int code, FileOperation operation, const std::filesystem::path& file)
    : Error(ioErrorMessage(code), file)
    , m_code(code)
    , m_operation(operation)
{
}

} // namespace splitter
