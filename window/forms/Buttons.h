#pragma once

// The bitmap button, of which the form uses the kind OK.

#include "window/forms/Forms.h"

#include <functional>
#include <string>

namespace forms {

enum TBitBtnKind {
    bkCustom,
    bkOK, // the platform's standard OK glyph; the window's default button
};

class TBitBtn : public TControl {
public:
    explicit TBitBtn(TForm* owner);
    ~TBitBtn() override;

    // Runs through the application object, which shows what escapes it in the default error box.
    std::function<void()> OnClick;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The caption's colour while the button is enabled; disabled, it is greyed.
    TColor FontColor() const noexcept { return m_fontColor; }
    void SetFontColor(TColor color);
    void SetFont(const TFont& font, TColor color);
    // Sets the glyph and the default; the caption stays as it is.
    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const noexcept { return m_kind; }
    bool Default() const noexcept { return m_kind == bkOK; }

    // A click as the mouse gives it: OnClick, if the button is enabled.
    void Click();

private:
    TColor m_fontColor = clWindowText;
    TBitBtnKind m_kind = bkCustom;
};

} // namespace forms
