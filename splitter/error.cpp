#include "splitter/error.h"

namespace splitter {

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

const std::filesystem::path& Error::fileName() const noexcept
{
    static const std::filesystem::path none;
    return m_context ? m_context->name : none;
}

std::string Error::reason() const
{
    return m_context ? m_context->reason : what();
}

Error::Error(const std::string& message, std::string reason, FileOperation operation,
    const std::filesystem::path& name)
    : std::runtime_error(message)
    , m_context(std::make_shared<const Context>(Context{operation, name, std::move(reason)}))
{
}

void Error::concern(FileOperation operation, const std::filesystem::path& name)
{
    if (!m_context) {
        m_context = std::make_shared<const Context>(Context{operation, name, what()});
    }
}

SourceRefusedError::SourceRefusedError(const std::filesystem::path& source, const std::string& reason)
    : Error("Cannot split " + nameForMessage(source) + ": " + reason, reason, FileOperation::split, source)
{
}

FragmentReplacedError::FragmentReplacedError(const std::string& workingName, const std::string& reason)
    : Error(workingName + " " + reason, reason, FileOperation::finish, workingName)
{
}

LinkedFileError::LinkedFileError(const std::filesystem::path& workingName, const std::string& reason)
    : Error(nameForMessage(workingName) + " " + reason, reason, FileOperation::create, workingName)
{
}

DirectoryLockError::DirectoryLockError(const std::string& reason)
    : Error("cannot lock the directory for the split: " + reason)
{
}

SourceError::SourceError(const std::filesystem::path& source, const std::string& message,
    const std::string& reason)
    : Error(message, reason, FileOperation::split, source)
{
}

std::string nameForMessage(const std::filesystem::path& name)
{
    const std::u8string utf8 = name.u8string();
    return {utf8.begin(), utf8.end()};
}

IoError::IoError(int code)
    : Error(ioErrorMessage(code))
    , m_code(code)
{
}

} // namespace splitter
