#pragma once

// What the window tests share: a fresh current directory per test, export fixtures in
// Windows-1251 bytes, and a recorder that sees and answers every modal box through the
// layer's test seam.

#include "window/forms/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace windowtest {

// The three markers as they stand in an export: "Дата в Ми", "Название документа",
// "Источник публикации".
inline const std::string dateMarker = "\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8";
inline const std::string titleMarker
    = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
inline const std::string sourceMarker
    = "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8";

// One document: its title is the fragment number, the line after the title marker and the
// source-marker line, so document N titled T is renamed "N" + T + "Источник публикации.txt"
// (a UTF-8 name on disk).
inline std::string document(std::string_view title)
{
    return dateMarker + "\r\n" + titleMarker + "\r\n" + std::string(title) + "\r\n" + sourceMarker + "\r\n"
        + "text of " + std::string(title) + "\r\n";
}

inline std::string finalName(int fragment, std::string_view title)
{
    return std::to_string(fragment) + std::string(title) + "Источник публикации.txt";
}

// A fresh directory, made current for the test's lifetime. It is removed through
// std::filesystem, since QDir cannot name entries whose bytes are no UTF-8.
class ScratchDir {
public:
    ScratchDir()
        : m_previous(std::filesystem::current_path())
    {
        if (!m_dir.isValid()) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        m_dir.setAutoRemove(false);
        m_path = m_dir.path().toStdString();
        std::filesystem::current_path(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
    QTemporaryDir m_dir;
};

inline void writeFile(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file");
    }
}

inline std::string readFile(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The names in the current directory.
inline std::set<std::string> entries()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What a modal box looked like while it was up.
struct ShownBox {
    QString caption;
    QString text;
    bool messageBox = false; // a QMessageBox, as the boxes with an icon are
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool applicationModal = false;
    Qt::CursorShape cursor = Qt::ArrowCursor; // the override cursor, if any
    bool closedByKey = false;
};

// Records every box the layer shows and answers it with a key (Enter unless told otherwise).
class BoxRecorder {
public:
    explicit BoxRecorder(Qt::Key answer = Qt::Key_Return)
        : m_answer(answer)
    {
        forms::setModalHook([this](QDialog& box) { record(box); });
    }
    ~BoxRecorder() { forms::setModalHook({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<ShownBox> boxes;
    // A box that has a button with this caption is answered with a click on it instead.
    QString press;

private:
    void record(QDialog& box)
    {
        ShownBox shown;
        shown.caption = box.windowTitle();
        if (auto* messageBox = qobject_cast<QMessageBox*>(&box)) {
            shown.messageBox = true;
            shown.text = messageBox->text();
            shown.icon = messageBox->icon();
        } else if (auto* label = box.findChild<QLabel*>()) {
            shown.text = label->text();
        }
        for (const QPushButton* button : box.findChildren<QPushButton*>()) {
            shown.buttons << button->text();
        }
        shown.applicationModal
            = box.windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == &box;
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
            shown.cursor = cursor->shape();
        }
        QPushButton* pressed = nullptr;
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            if (!press.isEmpty() && button->text() == press) {
                pressed = button;
            }
        }
        if (pressed != nullptr) {
            QTest::mouseClick(pressed, Qt::LeftButton);
        } else {
            QTest::keyClick(&box, m_answer);
            shown.closedByKey = !box.isVisible();
        }
        boxes.push_back(shown);
    }

    Qt::Key m_answer;
};

} // namespace windowtest
