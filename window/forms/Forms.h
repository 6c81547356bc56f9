#pragma once

// The application object, the form and the controls' common part: what the program asks of a
// GUI toolkit. The names are the classic ones of form code (TForm, OnCreate, SetBounds,
// Terminate), so that Unit1 reads as such code reads.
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

class TBitBtn;
class TForm;
class TPopupMenu;

enum TPosition {
    poDesigned, // at the designed Left and Top
    poDesktopCenter, // centred on the desktop when shown
};

// The edges of its form that a control keeps its distance to when the form is resized (its
// Anchors): left and right both, and the control grows with the form's width.
enum TAnchorKind : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};
using TAnchors = unsigned;

// A place and size in pixels.
struct TBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// Where a control of these anchors goes once its form's client area is dx wider and dy higher
// than at the size the form was designed for; placed is where the design puts it.
TBounds anchoredBounds(const TBounds& placed, TAnchors anchors, int dx, int dy);

// What the form's controls have in common. A control belongs to its owner form, which deletes
// it; a form has no owner.
class TControl {
public:
    class Impl; // the backend's window or widget

    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The place and size in pixels at 96 pixels per inch, scaled to the screen's setting; a
    // form's size is its outer size, frame included.
    void SetBounds(int left, int top, int width, int height);
    // Design pixels at 96 pixels per inch in the screen's pixels.
    int Scaled(int designPixels) const;
    // The bounds last given to SetBounds, in design pixels.
    const TBounds& DesignBounds() const noexcept { return m_designBounds; }

    // Set before the form is shown; akLeft | akTop unless set.
    void SetAnchors(TAnchors anchors);
    TAnchors Anchors() const noexcept { return m_anchors; }

    // The menu that a right click or the keyboard's menu key opens on the control; it belongs to
    // the form, which keeps it as long as the control. Its items' shortcuts act anywhere on the form.
    void SetPopupMenu(TPopupMenu* menu) noexcept { m_popupMenu = menu; }
    TPopupMenu* PopupMenu() const noexcept { return m_popupMenu; }

    bool Enabled() const;
    void SetEnabled(bool enabled);

    Impl& impl() const noexcept { return *m_impl; }

protected:
    explicit TControl(TForm* owner);
    // Each backend's constructors give the control its window before anything else.
    void setImpl(std::unique_ptr<Impl> impl);

private:
    // The shared destructor deletes the backend's window, whose type only the backend knows.
    struct ImplDeleter {
        void operator()(Impl* impl) const noexcept;
    };

    TForm* m_owner;
    std::unique_ptr<Impl, ImplDeleter> m_impl;
    TBounds m_designBounds;
    TAnchors m_anchors = akLeft | akTop;
    TPopupMenu* m_popupMenu = nullptr;
};

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    // Called once by TApplication::CreateForm, before the form is shown.
    std::function<void()> OnCreate;
    // Files or directories dropped onto the form from a file manager, in the order the system
    // hands them over; run as an event handler.
    std::function<void(const std::vector<std::filesystem::path>&)> OnDropFiles;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetPosition(TPosition position);
    void SetColor(TColor color);
    void SetFont(const TFont& font, TColor color);

    void Show();
    // Closes the form as the user would; closing the main form ends Run().
    void Close();

    // The first button of the kind OK, which Enter clicks; none if the form has none.
    TBitBtn* DefaultButton() const;

    // The form's least outer size, in design pixels; none unless set.
    void SetMinSize(int width, int height);
    const TBounds& MinSize() const noexcept { return m_minSize; }

    // Runs the item of the controls' menus whose shortcut this is, as an event handler; false
    // when no item has it. The backend asks for every key pressed on the form.
    bool IsShortCut(unsigned shortCut);
    // The controls in their tab order, for the backend's layout.
    const std::vector<TControl*>& Controls() const noexcept { return m_controls; }

private:
    friend class TControl;
    // The controls in the order they were made, which is their tab order.
    std::vector<TControl*> m_controls;
    TBounds m_minSize;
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

    // What the user asked for while the windows are busy, as the backend sees it come.
    static void NoteRequest(BusyRequest request) noexcept;

private:
    // The backend's part: from the start of the first BusyWindows on, the input meant for the
    // forms is refused; at the end of the last, what of it is still waiting is dropped, and the
    // forms take input again.
    static void startRefusingInput();
    static void stopRefusingInput();

    WaitCursor m_waitCursor;
};

// The application title: the executable's file name (UTF-8) without its directory and without
// everything from its first "." on, every character after the first in lower case.
std::string titleFromExecutable(const std::string& path);

// The program's command-line arguments after its name, as the system handed them over, before
// any application object exists: what the program answers without a window (its help) needs no
// display. The toolkit's own options are still among them.
std::vector<std::filesystem::path> CommandLineArguments();

class TApplication {
public:
    class Impl; // the backend's application state

    // Uses the toolkit's application object if there is one (Qt tests make their own).
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Makes the main form, sets the reference to it and calls its OnCreate. The reference is
    // set to null again when the form is destroyed. The program has this one form.
    template <class Form> void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        setMainForm(std::move(form), [&reference] { reference = nullptr; });
    }

    // Shows the main form and runs the message loop until the main form is closed or
    // Terminate() is called; then destroys the forms. The exit code is always 0.
    int Run();

    // Ends the program at once: no further event handler runs, the forms are hidden, and Run()
    // returns as soon as control is back in its loop.
    void Terminate();
    bool Terminated() const noexcept { return m_terminated; }

    const std::string& Title() const noexcept { return m_title; }
    TForm* MainForm() const noexcept { return m_mainForm.get(); }

    // The program's command-line arguments after its name, as the system spells names, without
    // the toolkit's own options.
    std::vector<std::filesystem::path> Arguments() const;

    // A message box of one OK button with an icon, owned by the application and modal to all of
    // its windows, centred on the screen. Returns when the user has closed it.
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


private:
    void setMainForm(std::unique_ptr<TForm> form, std::function<void()> clearReference);
    // The backend's part of Run(): the toolkit's loop, until the main form is closed or
    // Terminate() is called.
    void runMessageLoop();
    void destroyMainForm();

    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<TForm> m_mainForm;
    std::function<void()> m_clearReference;
    std::string m_title;
    bool m_terminated = false;
};

// The one application object, which every form reaches; set while a TApplication lives.
extern TApplication* Application;

// The program itself, which the backend's entry point calls once the system's start-up is done
// (window/main.cpp).
int ProgramMain();

} // namespace forms
