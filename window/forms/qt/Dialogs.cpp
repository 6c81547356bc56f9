// The modal boxes on Qt: QMessageBox for the boxes with an icon, a small QDialog for the plain
// message dialog.

#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"
#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace forms {

namespace {

// A cursor for the whole application while the object lives, the previous one back on every
// way out.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

Qt::Key qtKey(Key key)
{
    switch (key) {
    case Key::Return: return Qt::Key_Return;
    case Key::Enter: return Qt::Key_Enter;
    case Key::Space: return Qt::Key_Space;
    case Key::Escape: return Qt::Key_Escape;
    case Key::Tab: return Qt::Key_Tab;
    case Key::Up: return Qt::Key_Up;
    case Key::Down: return Qt::Key_Down;
    case Key::PageUp: return Qt::Key_PageUp;
    case Key::PageDown: return Qt::Key_PageDown;
    case Key::Home: return Qt::Key_Home;
    case Key::End: return Qt::Key_End;
    case Key::F2: return Qt::Key_F2;
    }
    return Qt::Key_unknown;
}

class QtModalBox final : public ModalBox {
public:
    QtModalBox(QDialog& box, BoxIcon icon)
        : m_box(box)
        , m_icon(icon)
    {
    }

    std::string Caption() const override { return qt::fromQString(m_box.windowTitle()); }
    std::string Text() const override
    {
        if (auto* messageBox = qobject_cast<QMessageBox*>(&m_box)) {
            return qt::fromQString(messageBox->text());
        }
        const QLabel* label = m_box.findChild<QLabel*>();
        return label != nullptr ? qt::fromQString(label->text()) : std::string();
    }
    BoxIcon Icon() const override { return m_icon; }
    std::vector<std::string> Buttons() const override
    {
        std::vector<std::string> buttons;
        for (const QPushButton* button : m_box.findChildren<QPushButton*>()) {
            buttons.push_back(qt::fromQString(button->text()));
        }
        return buttons;
    }
    bool ApplicationModal() const override
    {
        return m_box.windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == &m_box;
    }
    bool NormalCursor() const override
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor == nullptr || cursor->shape() == Qt::ArrowCursor;
    }
    void Press(Key key) override
    {
        QWidget* target = m_box.focusWidget() != nullptr ? m_box.focusWidget() : &m_box;
        QKeyEvent press(QEvent::KeyPress, qtKey(key), Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey(key), Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    bool Open() const override { return m_box.isVisible(); }
    void Close() override { m_box.done(QDialog::Rejected); }

    QDialog& dialog() const { return m_box; }

private:
    QDialog& m_box;
    BoxIcon m_icon;
};

void centreOnScreen(QDialog& box)
{
    box.adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->geometry().center());
        box.move(frame.topLeft());
    }
}

// Runs the box's modal loop, with the normal cursor while the box is up.
void execModal(QDialog& box, BoxIcon icon)
{
    // A box shown during a split run must not wear the run's wait cursor.
    std::optional<OverrideCursor> normalCursor;
    if (QGuiApplication::overrideCursor() != nullptr) {
        normalCursor.emplace(Qt::ArrowCursor);
    }
    if (const ModalHook hook = modalHook()) {
        QTimer::singleShot(0, &box, [&box, hook, icon] {
            QtModalBox seen(box, icon);
            hook(seen);
            if (box.isVisible()) {
                box.done(QDialog::Rejected);
            }
        });
    }
    box.exec();
}

} // namespace

void messageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    QMessageBox box(icon == BoxIcon::warning ? QMessageBox::Warning
            : icon == BoxIcon::stop          ? QMessageBox::Critical
                                             : QMessageBox::NoIcon,
        qt::toQString(caption), qt::toQString(text), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    execModal(box, icon);
}

namespace {

// The plain message dialog; a second button only when it is given a caption.
MessageAnswer showMessage(const std::string& text, const std::string& secondButton)
{
    QDialog box;
    box.setWindowTitle(Application != nullptr ? qt::toQString(Application->Title()) : QString());
    box.setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(&box);
    label->setTextFormat(Qt::PlainText);
    label->setText(qt::toQString(text));
    label->setWordWrap(true);
    // The text runs to half the screen width before it wraps, as the original dialog measured it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int wrapWidth = screen != nullptr ? screen->geometry().width() / 2 : 512;
    // A single word longer than that widens the box rather than being cut. Like Qt's message
    // boxes, the box is at least as wide as its caption needs.
    const QRect textRect
        = label->fontMetrics().boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, label->text());
    const int captionWidth
        = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle()) + 50;
    label->setFixedWidth(qMax(textRect.width() + 1, qMin(captionWidth, wrapWidth)));

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    bool secondPressed = false;
    if (!secondButton.empty()) {
        auto* second = new QPushButton(qt::toQString(secondButton), &box);
        // Not a default button even with the focus, so that Enter always means OK.
        second->setAutoDefault(false);
        QObject::connect(second, &QPushButton::clicked, &box, [&box, &secondPressed] {
            secondPressed = true;
            box.accept();
        });
        buttons->addWidget(second);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // QDialog already answers Enter with its default button and Esc with reject().
    centreOnScreen(box);
    ok->setFocus();
    execModal(box, BoxIcon::none);
    return secondPressed ? MessageAnswer::second : MessageAnswer::ok;
}

} // namespace

void ShowMessage(const std::string& text)
{
    showMessage(text, std::string());
}

MessageAnswer ShowMessage(const std::string& text, const std::string& secondButton)
{
    return showMessage(text, secondButton);
}

namespace qt {

QDialog* dialogOf(ModalBox& box)
{
    auto* seen = dynamic_cast<QtModalBox*>(&box);
    return seen != nullptr ? &seen->dialog() : nullptr;
}

} // namespace qt

} // namespace forms
