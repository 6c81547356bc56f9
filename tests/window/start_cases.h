#pragma once

// The window started with a PATH, as a file manager's "Open with" starts it: the cases written
// once for every backend and driven as a user would through driver.h. The harness defines
// CHECK(condition) and CHECK_EQ(actual, expected) and runs each case in a fresh scratch
// directory with a fresh application object.

#include "driver.h"
#include "window_test_support.h"

#include "window/Start.h"
#include "window/Unit1.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace startcases {

using namespace windowtest;

// exports/ holding a.txt, b.txt and c.txt (documents "A", "B", "C") and notes.md, and a.txt
// and -dash.txt in the starting directory, or in `base`.
inline void writeFixture(const std::filesystem::path& base = {})
{
    std::filesystem::create_directory(scratchPath(base / "exports"));
    for (const char* title : { "A", "B", "C" }) {
        const std::string name = std::string(1, static_cast<char>(title[0] - 'A' + 'a')) + ".txt";
        writeFile(base / "exports" / name, document(title));
    }
    writeFile(base / "exports/notes.md", "not an export");
    writeFile(base / "a.txt", document("Z"));
    writeFile(base / "-dash.txt", document("D"));
}

// The arguments of a program started in the directory the test works in: each name found
// there; options, "--" and an empty name stay as they are.
inline std::vector<std::filesystem::path> inScratch(const std::vector<std::filesystem::path>& arguments)
{
    std::vector<std::filesystem::path> found;
    bool optionsEnded = false;
    for (const std::filesystem::path& argument : arguments) {
        const auto& native = argument.native();
        const bool option = native.size() > 1 && native.front() == std::filesystem::path::value_type('-');
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            found.push_back(argument);
        } else if (argument.empty() || (!optionsEnded && option)) {
            found.push_back(argument);
        } else {
            found.push_back(scratchPath(argument));
        }
    }
    return found;
}

// Program entry, as window/main.cpp does it, up to the message loop, started in the directory
// the test works in.
inline void startWith(const std::vector<std::filesystem::path>& arguments)
{
    const window::StartPlace place = window::startPlace(inScratch(arguments));
    if (place.directory.empty()) {
        startInScratch();
    } else {
        window::enter(place);
    }
    forms::Application->CreateForm(Form1);
    window::selectRowOf(*Form1->StringGrid1, place.selected);
    showForm(*Form1);
}

inline std::set<std::string> listedNames()
{
    std::set<std::string> names;
    for (int row = 1; row < Form1->StringGrid1->RowCount(); ++row) {
        names.insert(utf8Of(Form1->StringGrid1->Cells(0, row)));
    }
    return names;
}

inline void theArgumentsNameThePlaceOrAreRefused()
{
    writeFixture();
    struct Case {
        std::vector<std::filesystem::path> arguments;
        std::optional<window::StartPlace> place; // empty: refused with a StartError
    };
    using P = std::filesystem::path;
    const std::vector<Case> cases = {
        { {}, window::StartPlace {} },
        // A name is written whole, as the test works in no current directory, so a file's
        // directory is the one it stands in.
        { { "exports" }, window::StartPlace { scratchPath("exports"), {} } },
        { { "exports/" }, window::StartPlace { scratchPath("exports/"), {} } },
        { { "exports/b.txt" }, window::StartPlace { scratchPath("exports"), "b.txt" } },
        { { "exports/notes.md" }, window::StartPlace { scratchPath("exports"), "notes.md" } },
        { { "a.txt" }, window::StartPlace { scratchPath(), "a.txt" } },
        { { "--", "-dash.txt" }, window::StartPlace { scratchPath(), "-dash.txt" } },
        { { "--" }, window::StartPlace {} },
        { { "-dash.txt" }, std::nullopt }, // an option, not a name, without "--" before it
        { { "--bogus" }, std::nullopt },
        // Several PATHs, as several files dropped onto the program: the first one's place.
        { { "a.txt", "exports" }, window::StartPlace { scratchPath(), "a.txt", 1 } },
        { { "exports/b.txt", "a.txt", "missing.txt" },
            window::StartPlace { scratchPath("exports"), "b.txt", 2 } },
        { { "missing.txt", "a.txt" }, std::nullopt },
        { { "missing.txt" }, std::nullopt },
        { { "exports/missing/b.txt" }, std::nullopt },
        { { "a.txt/b.txt" }, std::nullopt }, // a file taken for a directory
        { { P() }, std::nullopt },
    };
    for (const Case& test : cases) {
        std::optional<window::StartPlace> place;
        try {
            place = window::startPlace(inScratch(test.arguments));
        } catch (const window::StartError&) {
        }
        CHECK_EQ(place.has_value(), test.place.has_value());
        if (place) {
            CHECK_EQ(utf8Of(place->directory), utf8Of(test.place->directory));
            CHECK_EQ(utf8Of(place->selected), utf8Of(test.place->selected));
            CHECK_EQ(place->others, test.place->others);
        }
    }
    // --help and --version before "--" ask for nothing else, whatever follows; after it they are names.
    using Asks = window::StartPlace::Asks;
    const std::vector<std::pair<std::vector<std::filesystem::path>, Asks>> asking = {
        { { "--help" }, Asks::help },
        { { "-h" }, Asks::help },
        { { "--version" }, Asks::version },
        { { "a.txt", "--help", "missing.txt" }, Asks::help },
        { { "--version", "--bogus" }, Asks::version },
        { { "--", "a.txt" }, Asks::window },
    };
    for (const auto& [arguments, asks] : asking) {
        CHECK(window::startPlace(inScratch(arguments)).asks == asks);
    }
    bool refused = false;
    try {
        window::startPlace(inScratch({ "--", "--help" })); // a file of that name, which is not there
    } catch (const window::StartError&) {
        refused = true;
    }
    CHECK(refused);
    // Nothing was entered on the way.
    CHECK(std::filesystem::exists(scratchPath("exports")));
}

// Whichever row the directory search gives each file, the file named is the one selected and
// the one the button splits, in its own directory. Each start has a fixture of its own, so that
// no fragment's name is taken already.
inline void aFileListsItsDirectoryAndIsTheSelectedRow()
{
    for (const char* title : { "A", "B", "C" }) {
        const std::string name = std::string(1, static_cast<char>(title[0] - 'A' + 'a')) + ".txt";
        const std::filesystem::path start = "start-" + name;
        std::filesystem::create_directory(scratchPath(start));
        writeFixture(start);
        startWith({ start / "exports" / name });
        CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
        CHECK_EQ(utf8Of(Form1->StringGrid1->Cells(0, Form1->StringGrid1->Row())), name);
        pressKey(*Form1->StringGrid1, windowtest::Key::Return);
        CHECK_EQ(readFile(start / "exports" / finalName(2, title)), document(title));
        CHECK(!std::filesystem::exists(scratchPath(start / finalName(2, title))));
        runSoon([] { Form1->Close(); });
        CHECK_EQ(forms::Application->Run(), 0);
    }
}

inline void aDirectoryIsListedAsIfStartedThere()
{
    writeFixture();
    const std::filesystem::path top = std::filesystem::current_path();
    startWith({ "exports" });
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
    const std::string first = utf8Of(Form1->StringGrid1->Cells(0, 1));
    pressKey(*Form1->StringGrid1, windowtest::Key::Return);
    const std::string title(1, static_cast<char>(first[0] - 'a' + 'A'));
    CHECK_EQ(readFile(std::filesystem::path("exports") / finalName(2, title)), document(title));
    CHECK(
        !std::filesystem::exists(scratchPath("exports/a.txt")) || readFile("exports/a.txt") == document("A"));
    // The window keeps its folder; the process stays where it started.
    CHECK_EQ(std::filesystem::current_path(), top);
    CHECK(!std::filesystem::exists(scratchPath(finalName(2, title))));
}

// notes.md is no row of the list: the start is as in that directory without a PATH.
inline void aFileThatIsNotListedLeavesTheFirstRowSelected()
{
    writeFixture();
    startWith({ "exports/notes.md" });
    CHECK_EQ(listedNames(), (std::set<std::string> { "a.txt", "b.txt", "c.txt" }));
    CHECK_EQ(Form1->StringGrid1->Row(), 1);
}

#define START_CASES(X)                                                                                         \
    X(theArgumentsNameThePlaceOrAreRefused)                                                                    \
    X(aFileListsItsDirectoryAndIsTheSelectedRow)                                                               \
    X(aDirectoryIsListedAsIfStartedThere)                                                                      \
    X(aFileThatIsNotListedLeavesTheFirstRowSelected)

} // namespace startcases
