// The bitmap button on a QPushButton.

#include "window/forms/Buttons.h"

#include "window/forms/qt/Native.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QStyle>

namespace forms {

namespace {

class ButtonWidget final : public QPushButton {
public:
    ButtonWidget(TBitBtn& button, QWidget* parent)
        : QPushButton(parent)
    {
        connect(this, &QPushButton::clicked, this, [&button] { button.Click(); });
    }

protected:
    // Enter is the form's to handle, so that it acts the same in the grid and on the button and
    // heeds Shift, Ctrl and Alt.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    // A dotted rectangle inside the focused button, as the Windows button draws it: styles such
    // as Fusion mark the focus only after a key has moved it, and the default button's frame
    // looks alike with the focus and without.
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        if (!hasFocus()) {
            return;
        }
        QPainter painter(this);
        QPen dots(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(dots);
        const int inset = qt::scaled(*this, 4);
        painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }
};

QPushButton& widget(const TBitBtn& button)
{
    return static_cast<QPushButton&>(*qt::widgetOf(button));
}

} // namespace

TBitBtn::TBitBtn(TForm* owner)
    : TControl(owner)
{
    setImpl(std::make_unique<Impl>(new ButtonWidget(*this, qt::widgetOf(*owner))));
}

TBitBtn::~TBitBtn() = default;

std::string TBitBtn::Caption() const
{
    return qt::fromQString(widget(*this).text());
}

void TBitBtn::SetCaption(const std::string& caption)
{
    widget(*this).setText(qt::toQString(caption));
}

void TBitBtn::SetFontColor(TColor color)
{
    m_fontColor = color;
    QPushButton& button = widget(*this);
    QPalette colours = button.palette();
    colours.setColor(QPalette::Active, QPalette::ButtonText, qt::toQColor(color));
    colours.setColor(QPalette::Inactive, QPalette::ButtonText, qt::toQColor(color));
    button.setPalette(colours);
}

void TBitBtn::SetFont(const TFont& font, TColor color)
{
    widget(*this).setFont(qt::toQFont(font));
    SetFontColor(color);
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    QPushButton& button = widget(*this);
    if (kind == bkOK) {
        // QIcon draws the greyed image of the disabled state itself.
        button.setIcon(button.style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, &button));
        button.setDefault(true);
    } else {
        button.setIcon(QIcon());
        button.setDefault(false);
    }
}

} // namespace forms
