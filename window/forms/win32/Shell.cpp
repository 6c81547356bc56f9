// The folder dialog on the system's common item dialog, picking folders; Explorer through
// ShellExecuteW.

#include "window/forms/Shell.h"

#include "window/forms/Forms.h"
#include "window/forms/win32/Native.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <utility>

namespace forms {

namespace {

win32::FolderChosen& folderDialogHook()
{
    static win32::FolderChosen hook;
    return hook;
}

win32::FolderShown& showFolderHook()
{
    static win32::FolderShown hook;
    return hook;
}

HWND mainWindow()
{
    return Application != nullptr && Application->MainForm() != nullptr ? win32::handleOf(*Application->MainForm())
                                                                         : nullptr;
}

// A COM object's reference, released on every way out.
template <class Interface> class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_object != nullptr) {
            m_object->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface** out() { return &m_object; }
    Interface* operator->() const { return m_object; }
    Interface* get() const { return m_object; }

private:
    Interface* m_object = nullptr;
};

} // namespace

std::optional<std::filesystem::path> SelectDirectory(const std::string& caption, const std::filesystem::path& start)
{
    if (const win32::FolderChosen hook = folderDialogHook()) {
        return hook(start);
    }
    // The dialog needs COM in this thread; a thread that has it already keeps it as it is.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::optional<std::filesystem::path> chosen;
    {
        ComRef<IFileOpenDialog> dialog;
        if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                reinterpret_cast<void**>(dialog.out())))) {
            FILEOPENDIALOGOPTIONS options = 0;
            dialog->GetOptions(&options);
            dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
            dialog->SetTitle(win32::wide(caption).c_str());
            ComRef<IShellItem> folder;
            if (SUCCEEDED(SHCreateItemFromParsingName(
                    start.wstring().c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(folder.out())))) {
                dialog->SetFolder(folder.get());
            }
            ComRef<IShellItem> result;
            if (SUCCEEDED(dialog->Show(mainWindow())) && SUCCEEDED(dialog->GetResult(result.out()))) {
                PWSTR name = nullptr;
                if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name != nullptr) {
                    chosen = std::filesystem::path(std::wstring(name));
                    CoTaskMemFree(name);
                }
            }
        }
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return chosen;
}

bool ShowFolder(const std::filesystem::path& directory)
{
    if (const win32::FolderShown hook = showFolderHook()) {
        return hook(directory);
    }
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(mainWindow(), L"open", directory.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

void win32::setFolderDialogHook(FolderChosen hook)
{
    folderDialogHook() = std::move(hook);
}

void win32::setShowFolderHook(FolderShown hook)
{
    showFolderHook() = std::move(hook);
}

} // namespace forms
