// The pop-up menu on a QMenu.

#include "window/forms/Menus.h"

#include "window/forms/qt/Native.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

namespace forms {

namespace {

qt::MenuShown& menuShownHook()
{
    static qt::MenuShown hook;
    return hook;
}

} // namespace

void TPopupMenu::Popup(TControl& control, int screenX, int screenY)
{
    if (Items.empty()) {
        return;
    }
    QMenu menu(qt::widgetOf(control));
    // The item chosen, as its action tells when it is triggered; exec()'s own answer was seen
    // to be none for an item chosen with the keyboard.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        QAction* action = menu.addAction(qt::toQString(Items[i].Caption));
        QObject::connect(action, &QAction::triggered, &menu, [&chosen, i] { chosen = i; });
    }
    if (const qt::MenuShown hook = menuShownHook()) {
        QTimer::singleShot(0, &menu, [&menu, hook] { hook(menu); });
    }
    // The control that had the focus has it back, also where no window manager gives it back.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    menu.exec(QPoint(screenX, screenY));
    // The menu's own deactivation first, which may come after it is hidden.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (focus != nullptr && focus->isVisible() && QApplication::activePopupWidget() == nullptr) {
        focus->activateWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        focus->setFocus(Qt::PopupFocusReason);
    }
    // The handler may change the items; it runs from a copy.
    if (chosen && Items[*chosen].OnClick && Application != nullptr) {
        const std::function<void()> handler = Items[*chosen].OnClick;
        Application->HandleEvent(handler);
    }
}

void qt::setMenuShownHook(MenuShown hook)
{
    menuShownHook() = std::move(hook);
}

} // namespace forms
