#pragma once

// The main window: the file list and the split button.

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"
#include "window/forms/Menus.h"
#include "window/forms/StdCtrls.h"

#include "window/Start.h"

#include "splitter/split_run.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TForm1 : public forms::TForm {
public: // the form's controls and handlers, which the tests reach as the form does
    forms::TStringGrid* StringGrid1;
    forms::TBitBtn* BitBtn1;
    void FormCreate();
    void BitBtn1Click();

public: // what the window offers beside the button
    forms::TLabel* Label1; // the result of the last run, under the list
    forms::TPopupMenu PopupMenu1; // the list's menu
    void FormDropFiles(const std::vector<std::filesystem::path>& files);
    void RefreshClick();
    void OpenFolderClick();
    void ShowFolderClick();

public:
    TForm1();

private:
    void ListFiles();
    // Lists the place's directory, made the window's folder, with its file selected.
    void ListPlace(const window::StartPlace& place);
    void MakeButtonReady();

    // Where the list looks and every run writes; the process's current directory stays.
    window::Folder m_folder;
};

extern TForm1* Form1;

// What a run found, as the result line shows it: "Готово: 3 документа".
std::string ResultText(std::int32_t documents);

// The window's caption after a run, until the button is made ready again.
std::string ResultCaption(std::int32_t documents, const std::string& caption);

// The warning of an empty list, naming the folder that was listed (empty: not known).
std::string EmptyListText(const std::string& folder);

// The warning after a run over a file without a line of text, whose first file `keptIn` is empty too.
std::string EmptySourceText(const std::string& source, const std::string& keptIn);

// The warning after a run over a file that holds no document; `textEndsAt` where an end-of-text
// character ended its text before the end of the file.
std::string NoDocumentText(const std::string& source, const std::string& keptIn,
    std::optional<std::uint64_t> textEndsAt = std::nullopt);

// The warning, before the run is called done, that an end-of-text character ended the text of
// the source before its end: what was split, where, and what is in no fragment.
std::string UnreadTailText(const std::string& source, std::int32_t documents, const splitter::UnreadTail& tail);

// The window's caption while a run works: how far it has got and how many documents it has met,
// then the caption.
std::string ProgressCaption(const splitter::ReadProgress& progress, const std::string& caption);
