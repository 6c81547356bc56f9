// What every backend does alike: the title rule, the default error box's text, the controls'
// place in their form, the form's default button and its click, the main form's life, the busy
// windows' bookkeeping and the handling of what leaves an event handler.

#include "window/forms/Forms.h"

#include "window/forms/Buttons.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

namespace forms {

namespace {

// Lower case for the letters a title can hold: ASCII, Latin-1 and Cyrillic.
char32_t lowerCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; a byte that starts no valid sequence stands for itself.
char32_t nextCodePoint(const std::string& text, std::size_t& i, std::size_t& length)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    if (lead < 0xC0 || i + extra >= text.size()) {
        length = 1;
        return lead;
    }
    char32_t c = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    length = extra + 1;
    return c;
}

} // namespace

TApplication* Application = nullptr;

std::string titleFromExecutable(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title;
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 1;
        const char32_t c = nextCodePoint(name, i, length);
        if (first || (length == 1 && c >= 0x80)) {
            title.append(name, i, length); // the first letter, or a byte that is no UTF-8
        } else {
            appendUtf8(title, lowerCase(c));
        }
        first = false;
        i += length;
    }
    return title;
}

std::string withClosingPeriod(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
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

TForm::~TForm()
{
    // The controls first: each destroys its window before the form's goes.
    while (!m_controls.empty()) {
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
        m_mainForm.reset();
        m_clearReference();
        m_clearReference = nullptr;
    }
}

namespace {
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
    if (busyDepth == 1) {
        stopRefusingInput();
    }
    if (--busyDepth == 0) {
        busyRequest = BusyRequest::none;
    }
}

BusyRequest BusyWindows::TakeRequest()
{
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
    ShowMessageBox(withClosingPeriod(message), m_title, BoxIcon::stop);
}

} // namespace forms
