#pragma once

// The application object, the form and the controls' common part: what the original GUI class
// library gave the program. Names that stand for the original library's keep its spelling
// (TForm, OnCreate, SetBounds, Terminate), so that Unit1 reads like the original form code.
//
// These headers name no toolkit type. Each backend (qt/ on Qt Widgets, win32/ on the Win32 API)
// implements the classes once, behind their Impl; texts cross the layer as UTF-8.

#include "window/forms/Dialogs.h"
#include "window/forms/Graphics.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class TForm;

class TObject {
public:
    virtual ~TObject() = default;
};

enum TPosition {
    poDesigned, // at the designed Left and Top
    poDesktopCenter, // centred on the desktop when shown
};

// What the form's controls have in common. A control belongs to its owner form, which deletes
// it; a form has no owner.
class TControl : public TObject {
public:
    class Impl; // the backend's window or widget

    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The design name (Form1, StringGrid1, ...), for the system's and the tests' eyes only.
    std::string Name() const { return m_name; }
    void SetName(const std::string& name);

    // The place and size in pixels at 96 pixels per inch, scaled to the screen's setting; a
    // form's size is its outer size, frame included.
    void SetBounds(int left, int top, int width, int height);
    // Design pixels at 96 pixels per inch in the screen's pixels.
    int Scaled(int designPixels) const;

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Focused() const;

    TForm* Owner() const noexcept { return m_owner; }
    Impl& impl() const noexcept { return *m_impl; }

protected:
    explicit TControl(TForm* owner);
    // Each backend's constructors give the control its window before anything else.
    void setImpl(std::unique_ptr<Impl> impl);

private:
    TForm* m_owner;
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    // Called once by TApplication::CreateForm, before the form is shown.
    std::function<void(TObject* Sender)> OnCreate;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetPosition(TPosition position);
    void SetColor(TColor color);
    void SetFont(const TFont& font, TColor color);

    void Show();
    bool Visible() const;
    // Closes the form as the user would; closing the main form ends Run().
    void Close();

    // The controls in the order they were made, which is their tab order.
    const std::vector<TControl*>& Controls() const noexcept { return m_controls; }

private:
    friend class TControl;
    std::vector<TControl*> m_controls;
};

// Shown while the window's thread is busy, so that a long run does not look like a hang. A box
// shown meanwhile wears the normal cursor.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// What the user asked for of a busy window.
enum class BusyRequest {
    none,
    stop, // Esc
    close, // a request to close the window: its close box, Alt+F4, the system or another program
};

// While the window's thread does a long piece of work: the mouse shows the wait cursor, no event
// handler runs, and ProcessPaintMessages() lets the windows repaint and lets timers run, so that
// the program neither looks frozen nor is taken for hung by the system. Keys and clicks that
// arrive meanwhile are dropped, not kept for later; only Esc and a request to close a window are
// noted, for TakeRequest(). A box shown meanwhile takes its own input as usual.
class BusyWindows {
public:
    class Impl; // the backend's means of refusing input

    BusyWindows();
    // Drops the input that is still waiting.
    ~BusyWindows();
    BusyWindows(const BusyWindows&) = delete;
    BusyWindows& operator=(const BusyWindows&) = delete;

    // Handles what is waiting of paint and timer messages, and returns at once.
    void ProcessPaintMessages();

    // The request the user made since the last call, the latest if several; none then.
    BusyRequest TakeRequest();

    // True while windows are busy anywhere in the program.
    static bool Active() noexcept;

private:
    WaitCursor m_waitCursor;
    std::unique_ptr<Impl> m_impl;
};

// The application title: the executable's file name (UTF-8) without its directory and without
// everything from its first "." on, every character after the first in lower case.
std::string titleFromExecutable(const std::string& path);

class TApplication {
public:
    class Impl; // the backend's application state

    // Uses the toolkit's application object if there is one (Qt tests make their own).
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Makes the form, sets the reference to it and calls its OnCreate. The first form created
    // is the main form.
    template <class Form> void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        adopt(std::move(form), [&reference] { reference = nullptr; });
    }

    // Shows the main form and runs the message loop until the main form is closed or
    // Terminate() is called; then destroys the forms. The exit code is always 0.
    int Run();

    // Ends the program at once: no further event handler runs, the forms are hidden, and Run()
    // returns as soon as control is back in its loop.
    void Terminate();
    bool Terminated() const noexcept { return m_terminated; }

    const std::string& Title() const noexcept { return m_title; }
    TForm* MainForm() const noexcept { return m_forms.empty() ? nullptr : m_forms.front().form.get(); }

    // The program's command-line arguments after its name, as the system spells names.
    std::vector<std::filesystem::path> Arguments() const;

    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon);

    // Runs an event handler. An exception that leaves it is shown in the default error box
    // (the title as caption, a stop icon, one OK, the message with its closing period), and
    // the program goes on. While the windows are busy (BusyWindows) no handler runs: whatever
    // asks for one then, a timer or a message sent by another program, is not the user's input
    // the work has waited for.
    void HandleEvent(const std::function<void()>& handler);
    void ShowException(const std::string& message);

    // The text of the default error box for an exception that left a handler; unset, the
    // exception's own message.
    std::function<std::string(std::exception_ptr)> OnExceptionText;

    Impl& impl() const noexcept { return *m_impl; }

private:
    struct CreatedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> forgetReference;
    };

    void adopt(std::unique_ptr<TForm> form, std::function<void()> forgetReference);
    void destroyForms();

    std::unique_ptr<Impl> m_impl;
    std::vector<CreatedForm> m_forms;
    std::string m_title;
    bool m_terminated = false;
};

// The one application object, as the original library had it; set while a TApplication lives.
extern TApplication* Application;

// The program itself, which the backend's entry point calls once the system's start-up is done
// (window/main.cpp).
int ProgramMain();

} // namespace forms
