#pragma once

// The pop-up menu: items with a caption, a shortcut and a click handler.

#include "window/forms/Forms.h"

#include <functional>
#include <string>
#include <vector>

namespace forms {

// A key with its modifiers: the Windows virtual-key code in the low byte, and the modifiers'
// bits above it.
using TShortCut = unsigned;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut vkF5 = 0x74;

// Letters and digits by their capital, as the virtual-key codes name them: ShortCut('O', scCtrl).
constexpr TShortCut ShortCut(unsigned key, TShortCut modifiers)
{
    return (key & 0xFF) | modifiers;
}

struct TMenuItem {
    std::string Caption;
    TShortCut ShortCut = 0; // none
    std::function<void()> OnClick;
};

class TPopupMenu {
public:
    std::vector<TMenuItem> Items;

    // Opens the menu for the control at a point of the screen, in the screen's pixels, and
    // returns once it is closed; the item chosen runs as an event handler.
    void Popup(TControl& control, int screenX, int screenY);
};

} // namespace forms
