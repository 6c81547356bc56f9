// The parts of the application object that are the same on every backend: the title rule, the
// default error box's text, the list of forms and the handling of what leaves an event handler.

#include "window/forms/Forms.h"

#include "splitter/text.h"

#include <cstdint>
#include <exception>
#include <string_view>

namespace forms {

TApplication* Application = nullptr;

std::string titleFromExecutable(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title;
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        const splitter::Utf8Sequence sequence = splitter::leadingUtf8Sequence(std::string_view(name).substr(i));
        const std::size_t length = sequence.valid() ? sequence.length : 1;
        if (first || !sequence.valid()) {
            title.append(name, i, length); // the first letter, or a byte that is no UTF-8
        } else {
            splitter::appendUtf8(title, splitter::smallLetter(sequence.codePoint));
        }
        first = false;
        i += length;
    }
    return title;
}

void TControl::SetName(const std::string& name)
{
    m_name = name;
}

void TApplication::adopt(std::unique_ptr<TForm> form, std::function<void()> forgetReference)
{
    TForm* created = form.get();
    m_forms.push_back(CreatedForm { std::move(form), std::move(forgetReference) });
    HandleEvent([created] {
        if (created->OnCreate) {
            created->OnCreate(created);
        }
    });
}

void TApplication::destroyForms()
{
    while (!m_forms.empty()) {
        CreatedForm last = std::move(m_forms.back());
        m_forms.pop_back();
        last.form.reset();
        last.forgetReference();
    }
}

void TApplication::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    messageBox(text, caption, icon);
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
    messageBox(splitter::withTerminalPeriod(message), m_title, BoxIcon::stop);
}

} // namespace forms
