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
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
        std::vector<QPushButton*> found;
        for (QPushButton* button : m_box.findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                found.push_back(button);
            }
        }
        std::sort(found.begin(), found.end(), [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
        std::vector<std::string> buttons;
        for (const QPushButton* button : found) {
            buttons.push_back(qt::fromQString(button->text()));
        }
        return buttons;
    }
    std::string CheckBox() const override
    {
        const QCheckBox* box = m_box.findChild<QCheckBox*>();
        return box != nullptr && box->isVisible() ? qt::fromQString(box->text()) : std::string();
    }
    std::string FocusedButton() const override
    {
        const auto* button = qobject_cast<const QPushButton*>(m_box.focusWidget());
        return button != nullptr && button->window() == &m_box ? qt::fromQString(button->text()) : std::string();
    }
    void ClickCheckBox() override
    {
        if (QCheckBox* box = m_box.findChild<QCheckBox*>()) {
            box->click();
        }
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

// The plain message dialog.
void showMessage(const std::string& text)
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
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // QDialog already answers Enter with its default button and Esc with reject().
    centreOnScreen(box);
    ok->setFocus();
    execModal(box, BoxIcon::none);
}

// A message box of the application's title, without an icon, for the notice and the question.
void prepareTitledBox(QMessageBox& box, const std::string& text)
{
    box.setWindowTitle(Application != nullptr ? qt::toQString(Application->Title()) : QString());
    box.setTextFormat(Qt::PlainText);
    box.setText(qt::toQString(text));
    box.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void ShowMessage(const std::string& text)
{
    showMessage(text);
}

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
    execModal(box, BoxIcon::none);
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
    execModal(box, BoxIcon::none);
    return box.clickedButton() == yes;
}

namespace qt {

QDialog* dialogOf(ModalBox& box)
{
    auto* seen = dynamic_cast<QtModalBox*>(&box);
    return seen != nullptr ? &seen->dialog() : nullptr;
}

} // namespace qt

} // namespace forms
