#pragma once

// What the window tests of every backend share: a fresh scratch directory per test, in which
// relative names are found (tests/splitter/scratch_path.h) and the window starts, export
// fixtures in Windows-1251 bytes, and a recorder that sees and answers every modal box through
// the backend's hook (driver.h).

#include "driver.h"

#include "window/Start.h"
#include "window/forms/Dialogs.h"
#include "window/forms/Forms.h"

#include "tests/splitter/scratch_path.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace windowtest {

using splitter::testing::scratchPath;

// The three markers as they stand in an export: "Дата в Ми", "Название документа",
// "Источник публикации".
inline const std::string dateMarker = "\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8";
inline const std::string titleMarker = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
inline const std::string sourceMarker
    = "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8";

// One document: its title is the fragment number, the line after the title marker and the
// source-marker line, so document N titled T is renamed "N" + T + "Источник публикации.txt".
inline std::string document(std::string_view title)
{
    return dateMarker + "\r\n" + titleMarker + "\r\n" + std::string(title) + "\r\n" + sourceMarker + "\r\n"
        + "text of " + std::string(title) + "\r\n";
}

// A UTF-8 name as a path on every system.
inline std::filesystem::path utf8Path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& name)
{
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path finalName(int fragment, std::string_view title)
{
    return utf8Path(std::to_string(fragment) + std::string(title) + "Источник публикации.txt");
}

// A fresh directory that the test's relative names are found in for its lifetime, while the
// process's current directory stays where it was.
class ScratchDir {
public:
    ScratchDir()
    {
        std::mt19937_64 random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::filesystem::path candidate
                = std::filesystem::temp_directory_path() / ("docsplitter-window-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                m_path = candidate;
            }
        }
        if (m_path.empty()) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        m_previousActive = splitter::testing::detail::activeDirectory();
        splitter::testing::detail::activeDirectory() = m_path;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        splitter::testing::detail::activeDirectory() = m_previousActive;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path m_previousActive;
    std::filesystem::path m_path;
};

// The scratch directory as the window names its folder: whole, links resolved.
inline std::filesystem::path scratchWhole()
{
    return std::filesystem::canonical(scratchPath());
}

// Makes the directory the test works in the folder that the next window lists and splits in,
// as if the program had been started there.
inline void startInScratch()
{
    window::StartPlace place;
    place.directory = scratchPath();
    window::enter(place);
}

inline void writeFile(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream out(scratchPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file");
    }
}

inline std::string readFile(const std::filesystem::path& name)
{
    std::ifstream in(scratchPath(name), std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The names in the directory the test works in, in UTF-8.
inline std::set<std::string> entries()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratchPath())) {
        names.insert(utf8Of(entry.path().filename()));
    }
    return names;
}

// What a modal box looked like while it was up.
struct ShownBox {
    std::string caption;
    std::string text;
    std::optional<forms::BoxIcon> icon;
    std::vector<std::string> buttons;
    std::string checkBox;
    std::string focusedButton; // when the box came up
    bool applicationModal = false;
    bool normalCursor = false;
    bool closedByKey = false;
    std::string formCaption; // the main window's caption while the box is up
};

// Records every box the layer shows and answers it with a key (Enter unless told otherwise).
class BoxRecorder {
public:
    explicit BoxRecorder(Key answer = Key::Return)
        : m_answer(answer)
    {
        setModalHook([this](ModalBox& box) { record(box); });
    }
    ~BoxRecorder() { setModalHook({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<ShownBox> boxes;
    // A box that has a button of this caption is answered with it instead, as from the
    // keyboard: Tab until the button has the focus, then Space. A box whose check box has this
    // caption gets it ticked before the answer.
    std::string press;
    // Called with each box once it is recorded, before it is answered.
    std::function<void()> whileUp;

private:
    void record(ModalBox& box)
    {
        ShownBox shown;
        shown.caption = box.Caption();
        shown.text = box.Text();
        shown.icon = box.Icon();
        shown.buttons = box.Buttons();
        shown.checkBox = box.CheckBox();
        shown.focusedButton = box.FocusedButton();
        shown.applicationModal = box.ApplicationModal();
        shown.normalCursor = box.NormalCursor();
        if (forms::Application->MainForm()) {
            shown.formCaption = forms::Application->MainForm()->Caption();
        }
        if (whileUp) {
            whileUp();
        }
        if (!press.empty() && shown.checkBox == press) {
            box.ClickCheckBox();
        }
        const auto pressed = std::find(shown.buttons.begin(), shown.buttons.end(), press);
        if (!press.empty() && pressed != shown.buttons.end()) {
            for (std::size_t tabs = 0; tabs < shown.buttons.size() && box.FocusedButton() != press; ++tabs) {
                box.Press(Key::Tab);
            }
            box.Press(Key::Space);
        } else {
            box.Press(m_answer);
        }
        shown.closedByKey = !box.Open();
        boxes.push_back(shown);
    }

    Key m_answer;
};

} // namespace windowtest
