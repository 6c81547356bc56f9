// The bitmap button: an owner-drawn button, since a plain one cannot change its text's colour.
// It draws the OK glyph left of the caption, the caption in the button's font colour (greyed when
// disabled), the default button's dark frame and the focus rectangle.

#include "window/forms/Buttons.h"

#include "window/forms/win32/Native.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace forms {

namespace {

// Each new button takes the next number as its child-window identifier. Counting from 100 keeps
// clear of IDOK (1) and IDCANCEL (2), so the IDCANCEL that Esc makes matches no button.
// DM_GETDEFID reports this identifier for the default button.
int nextButtonId = 100;

class ButtonImpl final : public TControl::Impl {
public:
    // Null until a font is set. SetFont() takes the handle from the cache in win32::fontHandle(),
    // which shares it among users, so it must not be deleted here.
    HFONT font = nullptr;
    // The font at its design size, kept because the handle fits one scale only; empty while the
    // button has no font of its own.
    std::optional<TFont> designFont;

    // The form calls this on WM_DPICHANGED after storing its new dpi, which Scaled() reads.
    void dpiChanged(TControl& control, HFONT formFont) override
    {
        if (!designFont) {
            Impl::dpiChanged(control, formFont);
            return;
        }
        // Scaled(96) yields the form's dpi itself: 96 * 144 / 96 = 144 on a screen at 150%.
        font = win32::fontHandle(*designFont, control.Scaled(96));
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
};

// The cast holds because the constructor gives every TBitBtn a ButtonImpl.
ButtonImpl& buttonImpl(const TBitBtn& button)
{
    return static_cast<ButtonImpl&>(button.impl());
}

// The OK glyph of a bkOK button: a green tick; grey when the button is disabled.
void drawTick(HDC dc, int left, int centreY, int size, bool enabled)
{
    const COLORREF colour = enabled ? RGB(0, 128, 0) : GetSysColor(COLOR_GRAYTEXT);
    HPEN pen = CreatePen(PS_SOLID, std::max(2, size / 6), colour);
    HGDIOBJ old = SelectObject(dc, pen);
    // With left 10, centreY 20 and size 12 the stroke runs (10,20), (14,24), (22,14).
    const POINT tick[] = {
        { left, centreY },
        { left + size / 3, centreY + size / 3 },
        { left + size, centreY - size / 2 },
    };
    Polyline(dc, tick, 3);
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

namespace win32 {

// Runs from the form's WM_DRAWITEM and repaints the whole button whatever part changed, which is
// why the setters below invalidate without erasing.
void drawButton(TBitBtn& button, const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool enabled = (item.itemState & ODS_DISABLED) == 0;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (button.Default() && enabled) {
        FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Shrinks the area so that the push-button frame does not cover the black one.
        InflateRect(&area, -1, -1);
    }
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    const std::wstring caption = wide(button.Caption());
    // Selected before measuring, since the extent depends on the font in the device context.
    HGDIOBJ oldFont = SelectObject(dc, buttonImpl(button).font != nullptr ? buttonImpl(button).font
                                                                        : GetStockObject(DEFAULT_GUI_FONT));
    SIZE text {};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int glyph = button.Kind() == bkOK ? button.Scaled(12) : 0;
    const int gap = glyph > 0 ? button.Scaled(4) : 0;
    const int shift = pushed ? 1 : 0;
    const int contentWidth = glyph + gap + text.cx;
    // Centres glyph, gap and text as one block: in an area 100 wide, 12 + 4 + 40 = 56 starts at 22
    // and the text at 38.
    int left = (area.left + area.right - contentWidth) / 2 + shift;
    const int centreY = (area.top + area.bottom) / 2 + shift;
    if (glyph > 0) {
        drawTick(dc, left, centreY, glyph, enabled);
        left += glyph + gap;
    }
    SetBkMode(dc, TRANSPARENT);
    RECT textArea { left, centreY - text.cy / 2, left + text.cx + 1, centreY - text.cy / 2 + text.cy };
    if (enabled) {
        SetTextColor(dc, colorRef(button.FontColor()));
        // DT_NOPREFIX draws an ampersand as itself, matching the width measured above.
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textArea, DT_SINGLELINE | DT_NOPREFIX);
    } else {
        // Greyed as the system greys a disabled caption: white, and grey above it.
        OffsetRect(&textArea, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textArea, DT_SINGLELINE | DT_NOPREFIX);
        OffsetRect(&textArea, -1, -1);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textArea, DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);

    if (focused) {
        RECT focus = area;
        InflateRect(&focus, -4, -4);
        // DrawFocusRect inverts by XOR, so it relies on the background having been filled afresh.
        DrawFocusRect(dc, &focus);
    }
}

} // namespace win32

TBitBtn::TBitBtn(TForm* owner)
    : TControl(owner)
{
    auto impl = std::make_unique<ButtonImpl>();
    // Created with no size; SetBounds() places it. For a child window the menu argument carries
    // the identifier.
    impl->hwnd = CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0,
        win32::handleOf(*owner), reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextButtonId++)),
        GetModuleHandleW(nullptr), nullptr);
    if (impl->hwnd == nullptr) {
        throw std::runtime_error("cannot create the button's window");
    }
    // Also ties the window to this object, so that the form finds the button for its clicks and
    // drawing.
    setImpl(std::move(impl));
}

TBitBtn::~TBitBtn() = default;

std::string TBitBtn::Caption() const
{
    return win32::windowText(win32::handleOf(*this));
}

void TBitBtn::SetCaption(const std::string& caption)
{
    SetWindowTextW(win32::handleOf(*this), win32::wide(caption).c_str());
    InvalidateRect(win32::handleOf(*this), nullptr, FALSE);
}

void TBitBtn::SetFontColor(TColor color)
{
    m_fontColor = color;
    InvalidateRect(win32::handleOf(*this), nullptr, FALSE);
}

void TBitBtn::SetFont(const TFont& font, TColor color)
{
    buttonImpl(*this).designFont = font;
    buttonImpl(*this).font = win32::fontHandle(font, Scaled(96));
    SendMessageW(win32::handleOf(*this), WM_SETFONT, reinterpret_cast<WPARAM>(buttonImpl(*this).font), TRUE);
    // Stores the colour and asks for the repaint that shows the new font too.
    SetFontColor(color);
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    InvalidateRect(win32::handleOf(*this), nullptr, FALSE);
}

} // namespace forms
