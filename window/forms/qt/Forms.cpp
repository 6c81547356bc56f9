// The application object, the form and the controls' common part on Qt Widgets.

#include "window/forms/qt/Native.h"

#include "window/forms/Buttons.h"
#include "window/forms/Menus.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMargins>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace forms {

namespace {

constexpr const char* controlProperty = "formsControl";

// The form's window. The design size is the outer size, so the window is placed once Qt knows
// the frame, and again if a window manager tells a different frame only after mapping.
class FormWidget final : public QWidget {
public:
    explicit FormWidget(TForm& form)
        : m_form(form)
    {
        setAcceptDrops(true);
    }

    void setDesignBounds(const QRect& bounds)
    {
        m_designBounds = bounds;
        place();
    }

    void setPosition(TPosition position)
    {
        m_position = position;
        place();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!m_shownOnce) {
            m_shownOnce = true;
            makeShortcuts();
            place();
            // The control first in the tab order holds the focus when the window opens.
            if (focusWidget() == nullptr) {
                focusNextChild();
            }
        }
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        // An X11 window manager tells the frame only after the window is mapped.
        if (m_shownOnce && !m_frameFitted && windowHandle() != nullptr
            && windowHandle()->frameMargins() != m_placedWithFrame) {
            m_frameFitted = true;
            place();
        }
    }

    // Enter without Shift, Ctrl or Alt clicks the default button, wherever it was pressed on the
    // form; the grid and the button pass it on to here.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0) {
            return;
        }
        TBitBtn* button = m_form.DefaultButton();
        if (button != nullptr && button->Enabled() && qt::widgetOf(*button)->isVisible()) {
            button->Click();
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        layOutControls();
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (m_form.OnDropFiles && !droppedFiles(*event->mimeData()).empty()) {
            event->acceptProposedAction();
        }
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (m_form.OnDropFiles) {
            event->acceptProposedAction();
        }
    }

    void dropEvent(QDropEvent* event) override
    {
        const std::vector<std::filesystem::path> files = droppedFiles(*event->mimeData());
        if (files.empty() || !m_form.OnDropFiles || Application == nullptr) {
            return;
        }
        event->acceptProposedAction();
        Application->HandleEvent([this, &files] { m_form.OnDropFiles(files); });
    }

    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (Application != nullptr && Application->MainForm() == &m_form) {
            QCoreApplication::exit(0);
        }
    }

private:
    // The local files of a drop, as the system spells their names.
    static std::vector<std::filesystem::path> droppedFiles(const QMimeData& data)
    {
        std::vector<std::filesystem::path> files;
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile()) {
                continue;
            }
            if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
                const QByteArray name = QFile::encodeName(url.toLocalFile());
                files.emplace_back(std::string(name.constData(), static_cast<std::size_t>(name.size())));
            } else {
                files.emplace_back(url.toLocalFile().toStdWString());
            }
        }
        return files;
    }

    // The shortcuts of the controls' menus act wherever the focus is on the form.
    void makeShortcuts()
    {
        for (TControl* control : m_form.Controls()) {
            if (control->PopupMenu() == nullptr) {
                continue;
            }
            for (const TMenuItem& item : control->PopupMenu()->Items) {
                if (item.ShortCut == 0) {
                    continue;
                }
                const TShortCut key = item.ShortCut;
                auto* shortcut = new QShortcut(qt::keySequence(key), this);
                shortcut->setContext(Qt::WindowShortcut);
                connect(shortcut, &QShortcut::activated, this, [this, key] { m_form.IsShortCut(key); });
            }
        }
    }

    // The controls follow the edges they are anchored to, by as much as the client area differs
    // from the one the design size gives.
    void layOutControls()
    {
        if (m_designBounds.isEmpty()) {
            return;
        }
        const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        const int dx = width() - (qt::scaled(*this, m_designBounds.width()) - frame.left() - frame.right());
        const int dy = height() - (qt::scaled(*this, m_designBounds.height()) - frame.top() - frame.bottom());
        for (TControl* control : m_form.Controls()) {
            const TBounds& design = control->DesignBounds();
            if (control->Anchors() == (akLeft | akTop) || design.width == 0) {
                continue;
            }
            const TBounds placed { qt::scaled(*this, design.left), qt::scaled(*this, design.top),
                qt::scaled(*this, design.width), qt::scaled(*this, design.height) };
            const TBounds at = anchoredBounds(placed, control->Anchors(), dx, dy);
            qt::widgetOf(*control)->setGeometry(at.left, at.top, at.width, at.height);
        }
    }

    void place()
    {
        if (m_designBounds.isEmpty()) {
            return; // no design size given: Qt's own
        }
        const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        const QSize outer(qt::scaled(*this, m_designBounds.width()), qt::scaled(*this, m_designBounds.height()));
        const TBounds& least = m_form.MinSize();
        if (least.width > 0 && least.height > 0) {
            setMinimumSize(QSize(qt::scaled(*this, least.width), qt::scaled(*this, least.height)).shrunkBy(frame));
        }
        resize(outer.shrunkBy(frame));
        QPoint topLeft(qt::scaled(*this, m_designBounds.left()), qt::scaled(*this, m_designBounds.top()));
        if (m_position == poDesktopCenter && screen() != nullptr) {
            const QRect desktop = screen()->geometry();
            topLeft = QPoint(desktop.left() + (desktop.width() - outer.width()) / 2,
                desktop.top() + (desktop.height() - outer.height()) / 2);
        }
        move(topLeft); // a window's position is that of its frame
        m_placedWithFrame = frame;
    }

    TForm& m_form;
    QRect m_designBounds;
    TPosition m_position = poDesigned;
    QMargins m_placedWithFrame;
    bool m_frameFitted = false;
    bool m_shownOnce = false;
};

FormWidget& formWidget(const TForm& form)
{
    return static_cast<FormWidget&>(*qt::widgetOf(form));
}

struct CommandLine {
    int* argc = nullptr;
    char** argv = nullptr;
};

CommandLine& commandLine()
{
    static CommandLine line;
    return line;
}

} // namespace

namespace qt {

QWidget* widgetOf(const TControl& control)
{
    return control.impl().widget.data();
}

TControl* controlOf(const QWidget* widget)
{
    return widget == nullptr ? nullptr : static_cast<TControl*>(widget->property(controlProperty).value<void*>());
}

QColor toQColor(TColor color)
{
    switch (color) {
    case clWindowText: return QApplication::palette().color(QPalette::WindowText);
    case clBtnFace: return QApplication::palette().color(QPalette::Button);
    default: break;
    }
    const auto value = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
        static_cast<int>((value >> 16) & 0xFF));
}

QFont toQFont(const TFont& font)
{
    const double pointSize = std::abs(font.height) * 72.0 / 96.0;
    const QString family = toQString(font.name);
    QFont result = QFontDatabase::families().contains(family) ? QFont(family)
                                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    result.setPointSizeF(pointSize);
    return result;
}

int scaled(const QWidget& widget, int designPixels)
{
    return static_cast<int>(std::lround(designPixels * widget.logicalDpiY() / 96.0));
}

QKeySequence keySequence(unsigned shortCut)
{
    const unsigned key = shortCut & 0xFF;
    int qtKey = 0;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        qtKey = static_cast<int>(key); // Qt::Key_0.. and Qt::Key_A.. are the same codes
    } else if (key >= 0x70 && key <= 0x87) {
        qtKey = Qt::Key_F1 + static_cast<int>(key - 0x70);
    }
    int modifiers = 0;
    if ((shortCut & scShift) != 0) {
        modifiers |= Qt::SHIFT;
    }
    if ((shortCut & scCtrl) != 0) {
        modifiers |= Qt::CTRL;
    }
    if ((shortCut & scAlt) != 0) {
        modifiers |= Qt::ALT;
    }
    return qtKey == 0 ? QKeySequence() : QKeySequence(qtKey | modifiers);
}

void setCommandLine(int& argc, char** argv)
{
    commandLine() = CommandLine { &argc, argv };
}

} // namespace qt

void TControl::ImplDeleter::operator()(Impl* impl) const noexcept
{
    delete impl;
}

void TControl::setImpl(std::unique_ptr<Impl> impl)
{
    m_impl.reset(impl.release());
    m_impl->widget->setProperty(controlProperty, QVariant::fromValue(static_cast<void*>(this)));
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_designBounds = TBounds { left, top, width, height };
    if (m_owner == nullptr) {
        formWidget(static_cast<TForm&>(*this)).setDesignBounds(QRect(left, top, width, height));
        return;
    }
    QWidget& widget = *m_impl->widget;
    widget.setGeometry(qt::scaled(widget, left), qt::scaled(widget, top), qt::scaled(widget, width),
        qt::scaled(widget, height));
}

int TControl::Scaled(int designPixels) const
{
    return qt::scaled(*m_impl->widget, designPixels);
}

bool TControl::Enabled() const
{
    return m_impl->widget->isEnabled();
}

void TControl::SetEnabled(bool enabled)
{
    m_impl->widget->setEnabled(enabled);
}

TForm::TForm()
    : TControl(nullptr)
{
    setImpl(std::make_unique<Impl>(new FormWidget(*this)));
}

std::string TForm::Caption() const
{
    return qt::fromQString(qt::widgetOf(*this)->windowTitle());
}

void TForm::SetCaption(const std::string& caption)
{
    qt::widgetOf(*this)->setWindowTitle(qt::toQString(caption));
}

void TForm::SetPosition(TPosition position)
{
    formWidget(*this).setPosition(position);
}

void TForm::SetColor(TColor color)
{
    QWidget& widget = *qt::widgetOf(*this);
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, qt::toQColor(color));
    widget.setPalette(colours);
    widget.setAutoFillBackground(true);
}

void TForm::SetFont(const TFont& font, TColor color)
{
    QWidget& widget = *qt::widgetOf(*this);
    widget.setFont(qt::toQFont(font));
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, qt::toQColor(color));
    widget.setPalette(colours);
}

void TForm::Show()
{
    qt::widgetOf(*this)->show();
}

void TForm::Close()
{
    qt::widgetOf(*this)->close();
}

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

namespace {

// Eats the input meant for the forms while the work goes on: keys and clicks are dropped, Esc
// and a close asked for are noted. A close would otherwise pull the window away under the work.
// A box shown meanwhile is a window of its own and keeps its input.
class InputRefusal final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()
            || dynamic_cast<TForm*>(qt::controlOf(static_cast<QWidget*>(watched)->window())) == nullptr) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            BusyWindows::NoteRequest(BusyRequest::close);
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
                && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                BusyWindows::NoteRequest(BusyRequest::stop);
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease: return true;
        default: return false;
        }
    }
};

std::unique_ptr<InputRefusal> inputRefusal;

} // namespace

void BusyWindows::startRefusingInput()
{
    inputRefusal = std::make_unique<InputRefusal>();
    QCoreApplication::instance()->installEventFilter(inputRefusal.get());
}

void BusyWindows::stopRefusingInput()
{
    // What came meanwhile and was not yet read reaches the filter now, to be dropped.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(inputRefusal.get());
    inputRefusal.reset();
}

void BusyWindows::ProcessPaintMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What a timer posted meanwhile, in the same round.
    QCoreApplication::sendPostedEvents();
}

TApplication::TApplication()
    : m_impl(std::make_unique<Impl>())
{
    if (Application != nullptr) {
        throw std::logic_error("one application object at a time");
    }
    if (QApplication::instance() == nullptr) {
        static int noArguments = 0;
        CommandLine line = commandLine();
        if (line.argc == nullptr) {
            line.argc = &noArguments;
        }
        m_impl->ownQtApplication = std::make_unique<QApplication>(*line.argc, line.argv);
    }
    // Qt's own dialogs (the folder dialog, where the desktop has none of its own) speak Russian
    // like the rest of the window, where Qt's translations are installed.
    auto texts = std::make_unique<QTranslator>();
    if (texts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts.get());
        m_impl->qtTexts = std::move(texts);
    }
    m_title = titleFromExecutable(qt::fromQString(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // The program's own icon in the title bar and the task bar, from the program itself, so that it
    // shows also where no icon theme has it; the desktop entry's name lets a Wayland desktop
    // match the window to the entry.
    QIcon icon;
    for (const int size : { 16, 32, 48, 64, 128 }) {
        icon.addFile(QStringLiteral(":/docsplitter/icons/docsplitter-%1.png").arg(size), QSize(size, size));
    }
    icon.addFile(QStringLiteral(":/docsplitter/icons/docsplitter.png"), QSize(256, 256));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("docsplitter"));
    Application = this;
}

TApplication::~TApplication()
{
    destroyMainForm();
    Application = nullptr;
}

void TApplication::runMessageLoop()
{
    QApplication::exec();
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_mainForm) {
        qt::widgetOf(*m_mainForm)->hide();
    }
    QCoreApplication::exit(0);
}

std::vector<std::filesystem::path> CommandLineArguments()
{
    std::vector<std::filesystem::path> arguments;
    const CommandLine line = commandLine();
    if (line.argc != nullptr && line.argv != nullptr) {
        for (int i = 1; i < *line.argc; ++i) {
            arguments.emplace_back(std::string(line.argv[i]));
        }
    }
    return arguments;
}

std::vector<std::filesystem::path> TApplication::Arguments() const
{
    std::vector<std::filesystem::path> arguments;
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        // Names are bytes here. QCoreApplication::arguments() decodes them as UTF-8 and loses
        // every byte that is none (a Windows-1251 name); argv as QApplication left it, with
        // Qt's own options taken out, holds them exactly.
        const CommandLine line = commandLine();
        if (m_impl->ownQtApplication && line.argc != nullptr && line.argv != nullptr) {
            for (int i = 1; i < *line.argc; ++i) {
                arguments.emplace_back(std::string(line.argv[i]));
            }
            return arguments;
        }
    }
    // On Windows Qt builds this list from the wide command line, so every name is whole.
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
            const QByteArray name = QFile::encodeName(all[i]);
            arguments.emplace_back(std::string(name.constData(), static_cast<std::size_t>(name.size())));
        } else {
            arguments.emplace_back(all[i].toStdWString());
        }
    }
    return arguments;
}

} // namespace forms
