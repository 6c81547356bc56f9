/*
 * Turns colour values, the classic font and lengths designed at 96 pixels per inch into what Qt
 * widgets take; setDesignBounds passes position and size alike through scaled.
 */
#include "window/forms/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace forms {

QColor toQColor(TColor color)
{
    switch (color) {
    case clWindowText: return QApplication::palette().color(QPalette::WindowText);
    case clBtnFace: return QApplication::palette().color(QPalette::Button);
    default: break;
    }
    // Red is the low byte, so clRed, 0x0000FF, becomes (255, 0, 0); the high byte is dropped.
    const auto value = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
        static_cast<int>((value >> 16) & 0xFF));
}

QFont classicFont()
{
    constexpr double pointSize = 11 * 72.0 / 96.0;
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(classic)
        ? QFont(classic)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

int scaled(const QWidget& widget, int designPixels)
{
    // At 120 dpi a length of 10 gives 12.5 and becomes 13, as lround rounds halves away from zero.
    return static_cast<int>(std::lround(designPixels * widget.logicalDpiY() / 96.0));
}

void setDesignBounds(QWidget& control, int left, int top, int width, int height)
{
    control.setGeometry(
        scaled(control, left), scaled(control, top), scaled(control, width), scaled(control, height));
}

} // namespace forms
