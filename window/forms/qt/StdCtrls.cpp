// The label on a widget of its own, which centres its line and ends a text it cannot hold in
// "…", which QLabel does not.

#include "window/forms/StdCtrls.h"

#include "window/forms/qt/Native.h"

#include <QPainter>
#include <QWidget>

namespace forms {

namespace {

class LabelWidget final : public QWidget {
public:
    explicit LabelWidget(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

    QString text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, width()));
    }
};

LabelWidget& widget(const TLabel& label)
{
    return static_cast<LabelWidget&>(*qt::widgetOf(label));
}

} // namespace

TLabel::TLabel(TForm* owner)
    : TControl(owner)
{
    setImpl(std::make_unique<Impl>(new LabelWidget(qt::widgetOf(*owner))));
}

TLabel::~TLabel() = default;

std::string TLabel::Caption() const
{
    return qt::fromQString(widget(*this).text);
}

void TLabel::SetCaption(const std::string& caption)
{
    LabelWidget& label = widget(*this);
    label.text = qt::toQString(caption);
    label.setToolTip(label.text);
    label.update();
}

} // namespace forms
