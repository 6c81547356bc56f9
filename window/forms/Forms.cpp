// What every backend does alike: the title rule, the default error box's text, the controls'
// place in their form, the form's default button and its click, the main form's life, the busy
// windows' bookkeeping and the handling of what leaves an event handler.

#include "window/forms/Forms.h"

#include "splitter/text.h"
#include "window/LetterCase.h"
#include "window/forms/Buttons.h"
#include "window/forms/Menus.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace forms {

// Gives controls, the main form and event handlers their shared behaviour, whatever the backend. A
// control enters its form's list when built and leaves it when deleted; the form owns that list
// and searches it for shortcuts and the default button. Clicks, shortcuts and the form's OnCreate
// all pass through HandleEvent, which drops them after termination or during a busy run and turns
// an escaping exception into an error box.
TApplication* Application = nullptr;

// Cuts at the first dot, not the last: "/opt/DocSPLITTER.v2.exe" gives "Docsplitter". A name that
// begins with a dot gives an empty title.
std::string titleFromExecutable(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title;
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        const splitter::Utf8Sequence sequence = splitter::leadingUtf8Sequence(std::string_view(name).substr(i));
        // A bad byte counts as one, so the loop moves on whatever the name holds.
        const std::size_t length = sequence.valid() ? sequence.length : 1;
        if (first || !sequence.valid()) {
            title.append(name, i, length); // the first letter, or a byte that is no UTF-8
        } else {
            splitter::appendUtf8(title, window::smallLetter(sequence.codePoint));
        }
        first = false;
        i += length;
    }
    return title;
}

TControl::TControl(TForm* owner)
    : m_owner(owner)
{
    if (owner != nullptr) {
        owner->m_controls.push_back(this);
    }
}

TControl::~TControl()
{
    if (m_owner != nullptr) {
        auto& controls = m_owner->m_controls;
        controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
    }
}

// For a control at left 12, width 305 and dx 40: both side anchors give width 345, right alone
// gives left 52, neither gives left 32. Halving drops the odd pixel, so many small steps added up
// would drift from one large one.
TBounds anchoredBounds(const TBounds& placed, TAnchors anchors, int dx, int dy)
{
    TBounds bounds = placed;
    const auto stretch = [](int& start, int& length, bool fromStart, bool toEnd, int delta) {
        if (fromStart && toEnd) {
            length = std::max(0, length + delta);
        } else if (toEnd) {
            start += delta;
        } else if (!fromStart) {
            start += delta / 2; // neither edge: the control keeps its place in the middle
        }
    };
    stretch(bounds.left, bounds.width, (anchors & akLeft) != 0, (anchors & akRight) != 0, dx);
    stretch(bounds.top, bounds.height, (anchors & akTop) != 0, (anchors & akBottom) != 0, dy);
    return bounds;
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
}

void TForm::SetMinSize(int width, int height)
{
    m_minSize = TBounds { 0, 0, width, height };
}

// The first match in creation order wins. It counts as handled even when HandleEvent drops the
// click; an item with ShortCut 0 has no key.
bool TForm::IsShortCut(unsigned shortCut)
{
    for (TControl* control : m_controls) {
        TPopupMenu* menu = control->PopupMenu();
        if (menu == nullptr) {
            continue;
        }
        for (const TMenuItem& item : menu->Items) {
            if (item.ShortCut != 0 && item.ShortCut == shortCut) {
                if (item.OnClick && Application != nullptr) {
                    Application->HandleEvent(item.OnClick);
                }
                return true;
            }
        }
    }
    return false;
}

TForm::~TForm()
{
    // The controls first: each destroys its window before the form's goes.
    while (!m_controls.empty()) {
        // The control's destructor takes it out of m_controls, which is what ends this loop; so
        // every control must come from new.
        delete m_controls.back();
    }
}

TBitBtn* TForm::DefaultButton() const
{
    for (TControl* control : m_controls) {
        auto* button = dynamic_cast<TBitBtn*>(control);
        if (button != nullptr && button->Default()) {
            return button;
        }
    }
    return nullptr;
}

void TBitBtn::Click()
{
    if (Enabled() && OnClick && Application != nullptr) {
        Application->HandleEvent([this] { OnClick(); });
    }
}

void TApplication::setMainForm(std::unique_ptr<TForm> form, std::function<void()> clearReference)
{
    if (m_mainForm) {
        throw std::logic_error("the program has one form");
    }
    m_mainForm = std::move(form);
    m_clearReference = std::move(clearReference);
    // The form is already stored here, so a failing OnCreate shows its box and leaves the form in
    // place.
    HandleEvent([this] {
        if (m_mainForm->OnCreate) {
            m_mainForm->OnCreate();
        }
    });
}

int TApplication::Run()
{
    if (!m_terminated && m_mainForm) {
        m_mainForm->Show();
        runMessageLoop();
    }
    destroyMainForm();
    return 0;
}

void TApplication::destroyMainForm()
{
    if (m_mainForm) {
        // The reference is cleared after the form is gone, so the form's destructor can still use
        // it.
        m_mainForm.reset();
        m_clearReference();
        m_clearReference = nullptr;
    }
}

namespace {
// Counts nested BusyWindows; only the outermost starts and stops the refusal of input.
int busyDepth = 0;
BusyRequest busyRequest = BusyRequest::none;
} // namespace

BusyWindows::BusyWindows()
{
    if (busyDepth++ == 0) {
        startRefusingInput();
    }
}

BusyWindows::~BusyWindows()
{
    // Input is released while the depth is still 1, so an event arriving during the call is still
    // dropped. The request is cleared last, lest it stop the next run.
    if (busyDepth == 1) {
        stopRefusingInput();
    }
    if (--busyDepth == 0) {
        busyRequest = BusyRequest::none;
    }
}

BusyRequest BusyWindows::TakeRequest()
{
    // Reading clears the request, so one key press asks the user once.
    return std::exchange(busyRequest, BusyRequest::none);
}

bool BusyWindows::Active() noexcept
{
    return busyDepth > 0;
}

void BusyWindows::NoteRequest(BusyRequest request) noexcept
{
    busyRequest = request;
}

void TApplication::HandleEvent(const std::function<void()>& handler)
{
    // Dropped events are not queued for later.
    if (m_terminated || BusyWindows::Active()) {
        return;
    }
    try {
        handler();
    } catch (...) {
        if (OnExceptionText) {
            ShowException(OnExceptionText(std::current_exception()));
            return;
        }
        try {
            throw;
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException("Unknown exception");
        }
    }
}

void TApplication::ShowException(const std::string& message)
{
    ShowMessageBox(splitter::withTerminalPeriod(message), m_title, BoxIcon::stop);
}

} // namespace forms
