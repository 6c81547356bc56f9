/*
 * Adapts a Qt push button to the form's button: clicks pass through the application object's
 * HandleEvent, so an exception from OnClick ends in the error box, while colour, icon and bounds
 * go to Qt.
 */
#include "window/forms/Buttons.h"

#include <QKeyEvent>
#include <QStyle>

namespace forms {

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick && Application != nullptr) {
            Application->HandleEvent([this] { OnClick(this); });
        }
    });
}

void TBitBtn::SetFontColor(TColor color)
{
    // The palette's Disabled group is left alone, so a disabled button still greys its caption
    // whatever colour is set here.
    m_fontColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::ButtonText, toQColor(color));
    colours.setColor(QPalette::Inactive, QPalette::ButtonText, toQColor(color));
    setPalette(colours);
}

void TBitBtn::SetFont(const QFont& font, TColor color)
{
    setFont(font);
    SetFontColor(color);
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    if (kind == bkOK) {
        // QIcon draws the greyed image of the disabled state itself.
        setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
        setDefault(true);
    } else {
        setIcon(QIcon());
        setDefault(false);
    }
}

void TBitBtn::SetBounds(int left, int top, int width, int height)
{
    setDesignBounds(*this, left, top, width, height);
}

void TBitBtn::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event goes on to the parent widget, so Enter does not click merely because
    // this button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace forms
