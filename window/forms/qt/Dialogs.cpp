// The modal boxes on Qt: QMessageBox for the boxes with an icon, a small QDialog for the plain
// message dialog.

#include "window/forms/Dialogs.h"

#include "window/forms/Forms.h"
#include "window/forms/qt/Native.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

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

qt::BoxShown& boxShownHook()
{
    static qt::BoxShown hook;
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

// Runs the box's modal loop, with the normal cursor while the box is up.
void execModal(QDialog& box)
{
    // A box shown during a split run must not wear the run's wait cursor.
    std::optional<OverrideCursor> normalCursor;
    if (QGuiApplication::overrideCursor() != nullptr) {
        normalCursor.emplace(Qt::ArrowCursor);
    }
    if (const qt::BoxShown hook = boxShownHook()) {
        QTimer::singleShot(0, &box, [&box, hook] { hook(box); });
    }
    // The window that was active gets the activation back, and with it its focused control, also
    // where no window manager gives it back.
    const QPointer<QWidget> active = QApplication::activeWindow();
    box.exec();
    // The box's own deactivation first, which may come after it is hidden.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (active != nullptr && active->isVisible() && QApplication::activeModalWidget() == nullptr) {
        active->activateWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

void TApplication::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    QMessageBox box(icon == BoxIcon::warning ? QMessageBox::Warning : QMessageBox::Critical, qt::toQString(caption),
        qt::toQString(text), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    execModal(box);
}

void ShowMessage(const std::string& text)
{
    QDialog box;
    box.setWindowTitle(Application != nullptr ? qt::toQString(Application->Title()) : QString());
    box.setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(&box);
    label->setTextFormat(Qt::PlainText);
    label->setText(qt::toQString(text));
    label->setWordWrap(true);
    // The text runs to half the screen width before it wraps, as a Windows message box wraps it.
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
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // QDialog already answers Enter with its default button and Esc with reject().
    centreOnScreen(box);
    ok->setFocus();
    execModal(box);
}

namespace {

// A message box of the application's title, without an icon, for the notice and the question.
void prepareTitledBox(QMessageBox& box, const std::string& text)
{
    box.setWindowTitle(Application != nullptr ? qt::toQString(Application->Title()) : QString());
    box.setTextFormat(Qt::PlainText);
    box.setText(qt::toQString(text));
    box.setWindowModality(Qt::ApplicationModal);
}

} // namespace

bool ShowNotice(const std::string& text, const std::string& checkBox)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::NoButton);
    prepareTitledBox(box, text);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    QCheckBox* silence = nullptr;
    if (!checkBox.empty()) {
        // The box owns it from here on.
        silence = new QCheckBox(qt::toQString(checkBox));
        box.setCheckBox(silence);
    }
    ok->setFocus();
    execModal(box);
    return silence != nullptr && silence->isChecked();
}

bool Confirm(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::NoButton);
    prepareTitledBox(box, text);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    no->setFocus();
    execModal(box);
    return box.clickedButton() == yes;
}

void qt::setBoxShownHook(BoxShown hook)
{
    boxShownHook() = std::move(hook);
}

} // namespace forms
