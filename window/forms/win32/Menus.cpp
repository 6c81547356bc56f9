// The pop-up menu on TrackPopupMenuEx, which returns the item chosen. The tests' hook sees the
// menu from a timer that the menu's own loop runs.

#include "window/forms/Menus.h"

#include "window/forms/win32/Native.h"

#include <optional>
#include <utility>

namespace forms {

namespace {

win32::MenuShown& menuShownHook()
{
    static win32::MenuShown hook;
    return hook;
}

// The menu under way, while the tests' hook watches.
struct ShownMenu {
    HMENU menu = nullptr;
    HWND owner = nullptr;
};
std::optional<ShownMenu> shownMenu;

void CALLBACK answerMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    const win32::MenuShown hook = menuShownHook();
    if (hook && shownMenu) {
        hook(shownMenu->menu, shownMenu->owner);
    }
}

} // namespace

void TPopupMenu::Popup(TControl& control, int screenX, int screenY)
{
    if (Items.empty()) {
        return;
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < Items.size(); ++i) {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), win32::wide(Items[i].Caption).c_str());
    }
    HWND owner = GetAncestor(win32::handleOf(control), GA_ROOT);
    if (menuShownHook()) {
        shownMenu = ShownMenu { menu, owner };
        SetTimer(nullptr, 0, USER_TIMER_MINIMUM, answerMenu);
    }
    const int chosen = static_cast<int>(TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, screenX, screenY, owner,
        nullptr));
    shownMenu.reset();
    DestroyMenu(menu);
    // The handler may change the items; it runs from a copy.
    if (chosen > 0 && static_cast<std::size_t>(chosen) <= Items.size() && Items[chosen - 1].OnClick
        && Application != nullptr) {
        const std::function<void()> handler = Items[chosen - 1].OnClick;
        Application->HandleEvent(handler);
    }
}

void win32::setMenuShownHook(MenuShown hook)
{
    menuShownHook() = std::move(hook);
}

} // namespace forms
