#pragma once

// How a file name that the system returned is shown. This is the one place that knows how the
// system spells names: as bytes on Linux, shown as UTF-8 with U+FFFD for every byte that does
// not decode, and as UTF-16 on Windows. The overload is chosen by the type of
// std::filesystem::path::native(), so no platform test is written out.

#include <QString>

#include <filesystem>
#include <string>

namespace forms {

inline QString displayName(const std::string& native)
{
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

inline QString displayName(const std::wstring& native)
{
    return QString::fromStdWString(native);
}

inline QString displayName(const std::filesystem::path& name)
{
    return displayName(name.native());
}

} // namespace forms
