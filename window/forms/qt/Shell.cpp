// The folder dialog and the file manager through Qt: the platform's own folder dialog where the
// platform has one, the desktop's file manager through QDesktopServices.

#include "window/forms/Shell.h"

#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QUrl>

#include <type_traits>
#include <utility>

namespace forms {

namespace {

qt::FolderChosen& folderDialogHook()
{
    static qt::FolderChosen hook;
    return hook;
}

qt::FolderShown& showFolderHook()
{
    static qt::FolderShown hook;
    return hook;
}

// A name as the system spells it, for Qt; overloaded on the type of path::native(), so that no
// platform test is written out.
[[maybe_unused]] QString nameOf(const std::string& native)
{
    return QFile::decodeName(QByteArray::fromStdString(native));
}

[[maybe_unused]] QString nameOf(const std::wstring& native)
{
    return QString::fromStdWString(native);
}

QString nameOf(const std::filesystem::path& path)
{
    return nameOf(path.native());
}

std::filesystem::path pathOf(const QString& name)
{
    using Native = std::filesystem::path::string_type;
    if constexpr (std::is_same_v<Native, std::string>) {
        return std::filesystem::path(QFile::encodeName(name).toStdString());
    } else {
        return std::filesystem::path(name.toStdWString());
    }
}

} // namespace

std::optional<std::filesystem::path> SelectDirectory(const std::string& caption, const std::filesystem::path& start)
{
    if (const qt::FolderChosen hook = folderDialogHook()) {
        return hook(start);
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), qt::toQString(caption), nameOf(start), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return pathOf(chosen);
}

bool ShowFolder(const std::filesystem::path& directory)
{
    if (const qt::FolderShown hook = showFolderHook()) {
        return hook(directory);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(nameOf(directory)));
}

void qt::setFolderDialogHook(FolderChosen hook)
{
    folderDialogHook() = std::move(hook);
}

void qt::setShowFolderHook(FolderShown hook)
{
    showFolderHook() = std::move(hook);
}

} // namespace forms
