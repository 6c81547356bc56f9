#pragma once

// Colours and the classic font, in the values the form's settings are written in. Nothing here
// belongs to a toolkit: each backend translates these values into its own.

#include <cstdint>
#include <string>

namespace forms {

// Colour values: 0x00BBGGRR, or a system colour (high byte 0xFF) that
// the system or the style supplies.
enum TColor : std::uint32_t {
    clBlack = 0x000000,
    clRed = 0x0000FF,
    clSilver = 0xC0C0C0,
    clWindowText = 0xFF000008,
    clBtnFace = 0xFF00000F,
};

// A font as a form file names it: the family, and the height in pixels at 96 pixels per inch
// (negative: the character height without the internal leading, as a Windows font height is).
struct TFont {
    std::string name;
    int height = 0;
    friend bool operator==(const TFont&, const TFont&) = default;
};

// "MS Sans Serif", height -11 (8.25 points). A backend that lacks the family takes the system's
// sans-serif at the same size.
inline TFont classicFont()
{
    return TFont { "MS Sans Serif", -11 };
}

} // namespace forms
