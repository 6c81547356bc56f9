#pragma once

// The application object and the form: what the original GUI class library gave the program,
// on Qt Widgets. Names that stand for the original library's keep its spelling
// (TForm, OnCreate, SetBounds, Terminate), so that Unit1 reads like the original form code.

#include "window/forms/Dialogs.h"
#include "window/forms/Graphics.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QPushButton;

namespace forms {

using TObject = QObject;

enum TPosition {
    poDesigned, // at the designed Left and Top
    poDesktopCenter, // centred on the desktop when shown
};

// A cursor for the whole application while the object lives, the previous one back on every
// way out.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

// Shown while the window's thread is busy, so that a long run does not look like a hang.
class WaitCursor : public OverrideCursor {
public:
    WaitCursor()
        : OverrideCursor(Qt::WaitCursor)
    {
    }
};

// While the window's thread does a long piece of work: the mouse shows the wait cursor, the
// windows take no input (keys, clicks and the request to close a window all wait or are
// refused) and ProcessPaintMessages() lets them repaint and lets timers run, so that the
// program neither looks frozen nor is taken for hung by the system.
class BusyWindows {
public:
    BusyWindows();
    ~BusyWindows();
    BusyWindows(const BusyWindows&) = delete;
    BusyWindows& operator=(const BusyWindows&) = delete;

    // Handles what is waiting of paint and timer messages, and returns at once.
    void ProcessPaintMessages();

private:
    class CloseRefusal;
    WaitCursor m_waitCursor;
    std::unique_ptr<CloseRefusal> m_closeRefusal;
};

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    // Called once by TApplication::CreateForm, before the form is shown.
    std::function<void(TObject* Sender)> OnCreate;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // The outer size (frame included) and place, in pixels at 96 pixels per inch.
    void SetBounds(int left, int top, int width, int height);
    void SetPosition(TPosition position);
    void SetColor(TColor color);
    void SetFont(const QFont& font, TColor color);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Enter without Shift, Ctrl or Alt clicks the default button, wherever it was pressed on
    // the form; the grid and the button pass it on to here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TApplication;

    void place();
    QPushButton* defaultButton() const;

    QRect m_designBounds;
    TPosition m_position = poDesigned;
    QMargins m_placedWithFrame;
    bool m_frameFitted = false;
    bool m_shownOnce = false;
};

// The application title: the executable's file name without its directory and
// without everything from its first "." on, every character after the first in lower case.
QString titleFromExecutable(const QString& path);

class TApplication {
public:
    // Uses the running QApplication if there is one (tests make their own), else makes it.
    TApplication(int& argc, char** argv);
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

    const QString& Title() const noexcept { return m_title; }

    void ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon);

    // Runs an event handler. An exception that leaves it is shown in the default error box
    // (the title as caption, a stop icon, one OK, the message with its closing period), and
    // the program goes on.
    void HandleEvent(const std::function<void()>& handler);
    void ShowException(const std::string& message);

private:
    struct CreatedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> forgetReference;
    };

    void adopt(std::unique_ptr<TForm> form, std::function<void()> forgetReference);
    void destroyForms();

    std::unique_ptr<QApplication> m_ownQtApplication;
    std::vector<CreatedForm> m_forms;
    QString m_title;
    bool m_terminated = false;
};

// The one application object, as the original library had it; set while a TApplication lives.
extern TApplication* Application;

} // namespace forms
