#pragma once

// The Qt backend's side of the layer: each control's widget, and the conversions between the
// layer's values and Qt's. Only the backend and its tests include this.

#include "window/forms/Forms.h"
#include "window/forms/Graphics.h"

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QApplication;
class QTranslator;

namespace forms {

class TControl::Impl {
public:
    explicit Impl(QWidget* widget)
        : widget(widget)
    {
    }
    virtual ~Impl() { delete widget.data(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    QPointer<QWidget> widget;
};

class TApplication::Impl {
public:
    std::unique_ptr<QApplication> ownQtApplication;
    std::unique_ptr<QTranslator> qtTexts; // gone before the application object
};

namespace qt {

QWidget* widgetOf(const TControl& control);
// The control whose widget this is, if any.
TControl* controlOf(const QWidget* widget);

inline QString toQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string fromQString(const QString& text)
{
    return text.toStdString();
}

// A file name as the system spells it, shown: bytes on Linux as UTF-8 with U+FFFD for every
// byte that does not decode, UTF-16 on Windows. The overload is chosen by the type of
// std::filesystem::path::native(), so no platform test is written out.
inline QString displayName(const std::string& native)
{
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

inline QString displayName(const std::wstring& native)
{
    return QString::fromStdWString(native);
}

inline QString displayName(const std::filesystem::path& name)
{
    return displayName(name.native());
}

QColor toQColor(TColor color);

// The layer's font where the system has its family, and the system's sans-serif at the same
// size otherwise.
QFont toQFont(const TFont& font);

// Design pixels at 96 pixels per inch for this widget's screen. Qt already scales logical
// pixels by the screen's device pixel ratio; what remains is the part of the screen's setting
// that Qt leaves to the font size (its logical DPI), by which the form's design sizes scale.
int scaled(const QWidget& widget, int designPixels);

// A shortcut of the layer's (Menus.h) as Qt spells it.
QKeySequence keySequence(unsigned shortCut);

// The program's command line, for the QApplication that TApplication makes; set by the entry
// point before ProgramMain().
void setCommandLine(int& argc, char** argv);

} // namespace qt

} // namespace forms

class QDialog;
class QMenu;

namespace forms::qt {

// The tests' way to each modal box. When set, the hook gets every box of Dialogs.h once the box's
// modal loop runs, so that a test needs neither a person nor a sleep; empty, boxes wait for the
// user.
using BoxShown = std::function<void(QDialog& box)>;
void setBoxShownHook(BoxShown hook);

// The same for the pop-up menus, once the menu's own loop runs.
using MenuShown = std::function<void(QMenu& menu)>;
void setMenuShownHook(MenuShown hook);

// When set, these stand in for the user at the system's folder dialog and for the file manager
// (Shell.h): the first answers with the folder the user would choose, or none for a cancel.
using FolderChosen = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>;
void setFolderDialogHook(FolderChosen hook);
using FolderShown = std::function<bool(const std::filesystem::path& directory)>;
void setShowFolderHook(FolderShown hook);

} // namespace forms::qt
