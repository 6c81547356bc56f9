#pragma once

// The bitmap button, of which the form uses the kind OK.

#include "window/forms/Forms.h"

#include <QPushButton>

#include <functional>

namespace forms {

enum TBitBtnKind {
    bkCustom,
    bkOK, // the platform's standard OK glyph; the window's default button
};

class TBitBtn : public QPushButton {
    Q_OBJECT

public:
    explicit TBitBtn(QWidget* parent);

    // Runs through the application object, which shows what escapes it in the default error box.
    std::function<void(TObject* Sender)> OnClick;

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // The caption's colour while the button is enabled; disabled, it is greyed.
    TColor FontColor() const noexcept { return m_fontColor; }
    void SetFontColor(TColor color);
    void SetFont(const QFont& font, TColor color);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // Sets the glyph and the default; the caption stays as it is.
    void SetKind(TBitBtnKind kind);
    void SetBounds(int left, int top, int width, int height);

protected:
    // Enter is the form's to handle (TForm::keyPressEvent), so that it acts the same in the
    // grid and on the button and heeds Shift, Ctrl and Alt.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TColor m_fontColor = clWindowText;
};

} // namespace forms
