#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace forms {

namespace {

ModalHook& modalHook()
{
    static ModalHook hook;
    return hook;
}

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

} // namespace

void setModalHook(ModalHook hook)
{
    modalHook() = std::move(hook);
}

int execModal(QDialog& box)
{
    // A box shown during a split run must not wear the run's wait cursor.
    std::optional<OverrideCursor> normalCursor;
    if (QGuiApplication::overrideCursor() != nullptr) {
        normalCursor.emplace(Qt::ArrowCursor);
    }
    if (const ModalHook hook = modalHook()) {
        QTimer::singleShot(0, &box, [&box, hook] {
            hook(box);
            if (box.isVisible()) {
                box.done(QDialog::Rejected);
            }
        });
    }
    return box.exec();
}

void messageBox(const QString& text, const QString& caption, BoxIcon icon)
{
    QMessageBox box(icon == BoxIcon::stop ? QMessageBox::Critical : QMessageBox::Warning, caption, text,
        QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    execModal(box);
}

namespace {

// The plain message dialog; a second button only when it is given a caption.
MessageAnswer showMessage(const QString& text, const QString& secondButton)
{
    QDialog box;
    box.setWindowTitle(Application != nullptr ? Application->Title() : QString());
    box.setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(&box);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // The text runs to half the screen width before it wraps, as the original dialog measured it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int wrapWidth = screen != nullptr ? screen->geometry().width() / 2 : 512;
    // A single word longer than that widens the box rather than being cut. Like Qt's message
    // boxes, the box is at least as wide as its caption needs.
    const QRect textRect
        = label->fontMetrics().boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, text);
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
    if (!secondButton.isEmpty()) {
        auto* second = new QPushButton(secondButton, &box);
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
    execModal(box);
    return secondPressed ? MessageAnswer::second : MessageAnswer::ok;
}

} // namespace

void ShowMessage(const QString& text)
{
    showMessage(text, QString());
}

MessageAnswer ShowMessage(const QString& text, const QString& secondButton)
{
    return showMessage(text, secondButton);
}

} // namespace forms
