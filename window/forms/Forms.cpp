#include "window/forms/Forms.h"

#include "splitter/error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <stdexcept>

namespace forms {

TApplication* Application = nullptr;

// A close that the system asks for while the work goes on would pull the window away under
// it; refused, the window stays as it is, as it does while a modal box is up.
class BusyWindows::CloseRefusal : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && qobject_cast<TForm*>(watched) != nullptr) {
            event->ignore();
            return true;
        }
        return false;
    }
};

BusyWindows::BusyWindows()
    : m_closeRefusal(std::make_unique<CloseRefusal>())
{
    QCoreApplication::instance()->installEventFilter(m_closeRefusal.get());
}

BusyWindows::~BusyWindows()
{
    QCoreApplication::instance()->removeEventFilter(m_closeRefusal.get());
}

void BusyWindows::ProcessPaintMessages()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TForm::TForm(QWidget* parent)
    : QWidget(parent)
{
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    m_designBounds = QRect(left, top, width, height);
    place();
}

void TForm::SetPosition(TPosition position)
{
    m_position = position;
    place();
}

void TForm::SetColor(TColor color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(color));
    setPalette(colours);
    setAutoFillBackground(true);
}

void TForm::SetFont(const QFont& font, TColor color)
{
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, toQColor(color));
    setPalette(colours);
}

void TForm::place()
{
    if (m_designBounds.isEmpty()) {
        return; // no design size given: Qt's own
    }
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize outer(scaled(*this, m_designBounds.width()), scaled(*this, m_designBounds.height()));
    resize(outer.shrunkBy(frame));
    QPoint topLeft(scaled(*this, m_designBounds.left()), scaled(*this, m_designBounds.top()));
    if (m_position == poDesktopCenter && screen() != nullptr) {
        const QRect desktop = screen()->geometry();
        topLeft = QPoint(desktop.left() + (desktop.width() - outer.width()) / 2,
            desktop.top() + (desktop.height() - outer.height()) / 2);
    }
    move(topLeft); // a window's position is that of its frame
    m_placedWithFrame = frame;
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        place();
        // The control first in the tab order holds the focus when the window opens.
        if (focusWidget() == nullptr) {
            focusNextChild();
        }
    }
}

void TForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // An X11 window manager tells the frame only after the window is mapped. The design size
    // is the outer size, so the window is fitted again once, when the frame becomes known.
    if (m_shownOnce && !m_frameFitted && windowHandle() != nullptr
        && windowHandle()->frameMargins() != m_placedWithFrame) {
        m_frameFitted = true;
        place();
    }
}

QPushButton* TForm::defaultButton() const
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            return button;
        }
    }
    return nullptr;
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0) {
        return;
    }
    QPushButton* button = defaultButton();
    if (button != nullptr && button->isEnabled() && button->isVisible()) {
        button->click();
    }
}

QString titleFromExecutable(const QString& path)
{
    QString title = QFileInfo(path).fileName();
    const qsizetype firstDot = title.indexOf(QLatin1Char('.'));
    if (firstDot >= 0) {
        title.truncate(firstDot);
    }
    if (title.size() > 1) {
        title = title.left(1) + title.mid(1).toLower();
    }
    return title;
}

TApplication::TApplication(int& argc, char** argv)
{
    if (Application != nullptr) {
        throw std::logic_error("one application object at a time");
    }
    if (QApplication::instance() == nullptr) {
        m_ownQtApplication = std::make_unique<QApplication>(argc, argv);
    }
    m_title = titleFromExecutable(QCoreApplication::applicationFilePath());
    Application = this;
}

TApplication::~TApplication()
{
    destroyForms();
    Application = nullptr;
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

int TApplication::Run()
{
    if (!m_terminated && !m_forms.empty()) {
        m_forms.front().form->show();
        QApplication::exec();
    }
    destroyForms();
    return 0;
}

void TApplication::Terminate()
{
    m_terminated = true;
    for (const CreatedForm& created : m_forms) {
        created.form->hide();
    }
    QCoreApplication::exit(0);
}

void TApplication::ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon)
{
    messageBox(text, caption, icon);
}

void TApplication::HandleEvent(const std::function<void()>& handler)
{
    if (m_terminated) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

void TApplication::ShowException(const std::string& message)
{
    messageBox(QString::fromStdString(splitter::withTerminalPeriod(message)), m_title, BoxIcon::stop);
}

} // namespace forms
