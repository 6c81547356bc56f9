#pragma once

// Colours, the classic font and the 96-pixels-per-inch design unit, as the original form
// settings are written in them.

#include <QColor>
#include <QFont>

#include <cstdint>

class QWidget;

namespace forms {

// The original library's colour values: 0x00BBGGRR, or a system colour (high byte 0xFF) that
// the style's palette supplies.
enum TColor : std::uint32_t {
    clBlack = 0x000000,
    clRed = 0x0000FF,
    clSilver = 0xC0C0C0,
    clWindowText = 0xFF000008,
    clBtnFace = 0xFF00000F,
};

QColor toQColor(TColor color);

// "MS Sans Serif" with height -11 (11 pixels at 96 pixels per inch, 8.25 points) where the
// system has that family, and the system's sans-serif at the same size otherwise.
QFont classicFont();

// Form sizes are given for 96 pixels per inch. Qt already scales logical pixels by the
// screen's device pixel ratio; what remains is the part of the screen's setting that Qt
// leaves to the font size (its logical DPI), by which the original library scaled forms.
int scaled(const QWidget& widget, int designPixels);

// Places a control on its form at a designed place and size, scaled.
void setDesignBounds(QWidget& control, int left, int top, int width, int height);

} // namespace forms
