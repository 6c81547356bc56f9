#include "window/Unit1.h"

#include "splitter/cp1251.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include <filesystem>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

const std::string readyCaption = "Разбить текстовый файл на фрагменты";
const std::string doneCaption = "ГОТОВО!";

} // namespace

// The form's settings, in the order the original form file gives them.
TForm1::TForm1()
{
    SetName("Form1");
    SetBounds(222, 145, 337, 268);
    SetCaption("Разбить текстовый файл на фрагменты");
    SetColor(forms::clBtnFace);
    SetFont(forms::classicFont(), forms::clWindowText);
    SetPosition(forms::poDesktopCenter);
    OnCreate = [this](forms::TObject* Sender) { FormCreate(Sender); };

    StringGrid1 = new forms::TStringGrid(this);
    StringGrid1->SetName("StringGrid1");
    StringGrid1->SetBounds(12, 8, 305, 161);
    StringGrid1->SetColor(forms::clSilver);
    StringGrid1->SetColCount(1);
    StringGrid1->SetRowCount(2);
    StringGrid1->SetColWidth(0, 196);
    StringGrid1->SetDefaultRowHeight(24);

    BitBtn1 = new forms::TBitBtn(this);
    BitBtn1->SetName("BitBtn1");
    BitBtn1->SetBounds(12, 192, 305, 25);
    BitBtn1->SetCaption(readyCaption);
    BitBtn1->SetFont(forms::classicFont(), forms::clBlack);
    BitBtn1->SetKind(forms::bkOK);
    BitBtn1->OnClick = [this](forms::TObject* Sender) { BitBtn1Click(Sender); };
    // TabOrder: the grid 0, the button 1, the order in which they are made.
}

void TForm1::FormCreate(forms::TObject* /*Sender*/)
{
    // 1. The directory search: every entry that "*.txt" matches, in the system's order.
    const std::vector<std::filesystem::path> found = splitter::platform::listTextFiles();
    auto entry = found.begin();

    // 2.
    StringGrid1->Cells(0, 0) = u8"Имя файла";

    // 3.
    StringGrid1->SetRowCount(2);
    StringGrid1->Cells(0, 1) = "";

    // 4.
    if (entry != found.end()) {
        int i = 1;
        do {
            StringGrid1->Cells(0, i) = *entry; // the name exactly as the search returned it
            ++entry;
            ++i;
            if (i > StringGrid1->RowCount()) {
                StringGrid1->SetRowCount(StringGrid1->RowCount() + 1);
            }
        } while (entry != found.end());
    }

    // 5. Nothing to close: listTextFiles() closed the search before it returned.
}

void TForm1::BitBtn1Click(forms::TObject* /*Sender*/)
{
    // 1.
    if (BitBtn1->Caption() == doneCaption) {
        BitBtn1->SetEnabled(false);
        BitBtn1->SetFontColor(forms::clBlack);
        BitBtn1->SetCaption(readyCaption);
        BitBtn1->SetEnabled(true);
        return;
    }

    // 2.
    const std::filesystem::path fileName = StringGrid1->Cells(0, StringGrid1->Row());

    // 3.
    if (fileName.empty()) {
        forms::Application->ShowMessageBox(
            "В каталоге, где установлена данная программа, нет ни одного текстового файла для "
            "преобразования!",
            "Внимание!", forms::BoxIcon::warning);
        forms::Application->Terminate();
        return;
    }

    // 4. An I/O error leaves the handler here, for the default error box.
    {
        const forms::WaitCursor waitCursor;
        splitter::SplitOptions options;
        options.notice = [](const splitter::RenameFailure& failure) {
            forms::ShowMessage(splitter::cp1251ToUtf8(failure.finalName));
        };
        splitter::splitRun(fileName, options);
    }

    // 5.
    BitBtn1->SetEnabled(false);
    BitBtn1->SetFontColor(forms::clRed);
    BitBtn1->SetCaption(doneCaption);
    BitBtn1->SetEnabled(true);
}
