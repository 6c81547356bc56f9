#include "window/Unit1.h"

#include "window/FileList.h"
#include "window/Messages.h"
#include "window/Start.h"
#include "window/forms/Shell.h"

#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/marker.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

const std::string readyCaption = "Разбить текстовый файл на фрагменты";
const std::string doneCaption = "ГОТОВО!";
// The window's own caption, in the same words as the ready button.
const std::string& formCaption = readyCaption;

const std::string noBreakSpace = "\u00A0";
constexpr std::uint64_t mebibyte = 1 << 20;

// 100000 as "100 000", with a no-break space, as Russian text groups digits.
std::string GroupedDigits(std::int64_t number)
{
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), noBreakSpace);
    }
    return digits;
}

// A count with its noun in the Russian plural form it takes, joined by a no-break space:
// 1 документ, 3 документа, 11 документов, 21 документ.
std::string RussianCount(std::int64_t count, const std::string& one, const std::string& few, const std::string& many)
{
    const std::int64_t lastTwo = count % 100;
    const std::int64_t last = lastTwo % 10;
    const std::string& word = lastTwo >= 11 && lastTwo <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return GroupedDigits(count) + noBreakSpace + word;
}

// "1 документ", "3 документа", "12 345 документов".
std::string DocumentCount(std::int64_t count)
{
    return RussianCount(count, "документ", "документа", "документов");
}

using Clock = std::chrono::steady_clock;

// A run that is over within this time looks as it always did; a longer one shows its progress.
constexpr auto progressShownAfter = std::chrono::milliseconds(500);
// Often enough for a window that follows the mouse; rarely enough that a run over a hundred
// thousand small documents does not spend its time in the message queue.
constexpr auto paintInterval = std::chrono::milliseconds(100);

// What the user asked for during a run.
struct RunStop {
    std::atomic<bool> asked { false }; // the run ends before its next line
    bool thenClose = false; // the request was to close the window
};

// How far a run has got, in the window's caption, and the windows repainted while it works. Esc
// or a request to close the window asks whether to stop the run.
class RunProgress {
public:
    RunProgress(forms::TForm& form, RunStop& stop)
        : m_form(form)
        , m_caption(form.Caption())
        , m_started(Clock::now())
        , m_lastPaint(m_started)
        , m_stop(stop)
    {
    }
    ~RunProgress() { m_form.SetCaption(m_caption); }
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void Read(const splitter::ReadProgress& progress)
    {
        m_read = progress;
        Tick();
    }

    // At every finished fragment. The first looks at the queue at once, so that what the user
    // did at the start is seen while even a short run still works.
    void Finished()
    {
        if (!m_finishedOne) {
            m_finishedOne = true;
            m_lastPaint = Clock::now() - paintInterval;
        }
        Tick();
    }

    // Called often; does anything only once a paint interval has passed.
    void Tick()
    {
        const Clock::time_point now = Clock::now();
        if (now - m_lastPaint < paintInterval) {
            return;
        }
        m_lastPaint = now;
        if (now - m_started >= progressShownAfter) {
            ShowCaption();
        }
        m_busy.ProcessPaintMessages();
        const forms::BusyRequest request = m_busy.TakeRequest();
        if (request != forms::BusyRequest::none && !m_stop.asked && forms::Confirm("Прервать разбиение?")) {
            m_stop.thenClose = request == forms::BusyRequest::close;
            m_stop.asked = true;
        }
    }

    // Before a notice, which holds the run for as long as the user reads it: the caption then
    // says where the run stands, however short the run has been.
    void ShowCaption()
    {
        if (!m_read) {
            return;
        }
        const std::string caption = ProgressCaption(*m_read, m_caption);
        if (caption != m_form.Caption()) {
            m_form.SetCaption(caption);
        }
    }

private:
    forms::TForm& m_form;
    const std::string m_caption;
    forms::BusyWindows m_busy;
    const Clock::time_point m_started;
    Clock::time_point m_lastPaint;
    std::optional<splitter::ReadProgress> m_read;
    RunStop& m_stop;
    bool m_finishedOne = false;
};

// The rename-failure notices of one run, each the same notice dialog; from the second on it also
// offers to show no further notice in this run, since a rerun over the same export fails every
// rename and would ask for one press per document. Once the user has chosen that, one box at the
// end says how many fragments kept their working names.
class RunNotices {
public:
    void Notice(const splitter::RenameFailure& failure)
    {
        ++m_failures;
        if (m_first.empty()) {
            m_first = failure.workingName;
        }
        m_last = failure.workingName;
        if (m_silenced) {
            return;
        }
        m_silenced = forms::ShowNotice(window::renameNoticeText(failure), m_failures == 1 ? std::string() : "Не показывать остальные");
    }

    // The summary, if the user asked for silence; whether the run finished, failed or was stopped.
    void RunEnded() const
    {
        if (!m_silenced) {
            return;
        }
        forms::ShowMessage("Файлов, оставшихся под рабочими именами: " + GroupedDigits(m_failures)
            + "\nПервый: " + m_first + "\nПоследний: " + m_last + "\n" + nextRunReplacesThem);
    }

private:
    static inline const std::string nextRunReplacesThem
        = "Следующее разбиение в этой папке создаст файлы с рабочими именами заново; нужные "
          "переименуйте до него.";

    std::int64_t m_failures = 0;
    std::string m_first;
    std::string m_last;
    bool m_silenced = false;
};

// Whether the source held nothing but, at most, its byte order mark: there was nothing to split,
// and the file kept for the text before a document is as empty.
bool HeldNoText(const std::filesystem::path& source, const splitter::ExportKind& kind)
{
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(source, unknown);
    if (unknown) {
        return false;
    }
    std::uintmax_t mark = 0;
    if (kind.byteOrderMark) {
        mark = kind.encoding == splitter::Encoding::utf8 ? 3 : 2;
    }
    return size == mark;
}

} // namespace

std::string ResultText(std::int32_t documents)
{
    return "Готово: " + DocumentCount(documents);
}

std::string ResultCaption(std::int32_t documents, const std::string& caption)
{
    return ResultText(documents) + " — " + caption;
}

std::string NoDocumentText(const std::string& source, const std::string& keptIn, std::optional<std::uint64_t> textEndsAt)
{
    const std::string kept = textEndsAt
        ? "Его текст до позиции " + GroupedDigits(static_cast<std::int64_t>(*textEndsAt)) + " остался в файле «"
        : std::string("Весь его текст остался в файле «");
    return "В файле «" + source + "» не найдено ни одного документа: ни в одной строке нет «"
        + std::string(splitter::markers::utf8Date) + "». " + kept + keptIn
        + "».\n\nПроверьте, что это выгрузка документов и в какой кодировке она сохранена:"
          " разбиваются выгрузки в кодировках Windows-1251, UTF-8 и UTF-16 (Юникод).";
}

std::string EmptyListText(const std::string& folder)
{
    return (folder.empty() ? std::string("В этой папке") : "В папке «" + folder + "»")
        + " нет ни одного текстового файла для разбиения!";
}

std::string EmptySourceText(const std::string& source, const std::string& keptIn)
{
    return "Файл «" + source + "» пуст: в нём нет ни одной строки текста (разве что метка порядка байтов), и "
           "разбивать нечего. Файл «" + keptIn + "», в который программа записывает текст до первого документа, "
           "тоже без текста.";
}

std::string UnreadTailText(const std::string& source, std::int32_t documents, const splitter::UnreadTail& tail)
{
    return "Файл «" + source + "» разбит не до конца: в позиции "
        + GroupedDigits(static_cast<std::int64_t>(tail.endOfTextAt))
        + " (в байтах от начала файла) стоит символ конца текста (код 26), и текст файла на нём кончается."
          " В файлы попало то, что стоит до него: "
        + DocumentCount(documents) + ". Следующие за ним байты ("
        + GroupedDigits(static_cast<std::int64_t>(tail.bytes)) + ") не попали ни в один файл"
        + (tail.holdsDocuments ? ", а среди них есть ещё документы." : ".")
        + "\n\nЕсли этот символ попал в файл случайно, удалите его и разбейте файл снова.";
}

std::string ProgressCaption(const splitter::ReadProgress& progress, const std::string& caption)
{
    const std::uint64_t read = progress.bytesConsumed;
    std::string howFar;
    if (progress.sourceSize) {
        // Floored, so that 100 % means all of it; a source that grew meanwhile stays at 100 %.
        const std::uint64_t size = *progress.sourceSize;
        const std::uint64_t percent = read >= size
            ? 100
            : std::min<std::uint64_t>(99,
                static_cast<std::uint64_t>(100.0 * static_cast<double>(read) / static_cast<double>(size)));
        howFar = std::to_string(percent) + noBreakSpace + "%";
    } else if (read < mebibyte) {
        howFar = "Прочитано " + std::to_string(read / 1024) + noBreakSpace + "КБ";
    } else {
        // Tenths of a megabyte, rounded, with the decimal comma.
        const std::uint64_t tenths = (read * 10 + mebibyte / 2) / mebibyte;
        howFar = "Прочитано " + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + noBreakSpace
            + "МБ";
    }
    return howFar + " · " + DocumentCount(progress.documents) + " — " + caption;
}

// The form's settings, in the order of the form's own layout: the form, then each control.
TForm1::TForm1()
    : m_folder(window::takeStartFolder())
{
    SetBounds(222, 145, 337, 268);
    SetCaption(formCaption);
    SetColor(forms::clBtnFace);
    SetFont(forms::classicFont(), forms::clWindowText);
    SetPosition(forms::poDesktopCenter);
    OnCreate = [this] { FormCreate(); };
    // The window's error boxes speak Russian like the rest of it.
    forms::Application->OnExceptionText = window::errorBoxText;

    StringGrid1 = new forms::TStringGrid(this);
    StringGrid1->SetBounds(12, 8, 305, 161);
    StringGrid1->SetColor(forms::clSilver);
    StringGrid1->SetColCount(1);
    StringGrid1->SetRowCount(2);
    StringGrid1->SetColWidth(0, 196);
    StringGrid1->SetDefaultRowHeight(24);
    StringGrid1->SetStretchLastCol(true);
    StringGrid1->SetAnchors(forms::akLeft | forms::akTop | forms::akRight | forms::akBottom);

    BitBtn1 = new forms::TBitBtn(this);
    BitBtn1->SetBounds(12, 192, 305, 25);
    BitBtn1->SetCaption(readyCaption);
    BitBtn1->SetFont(forms::classicFont(), forms::clBlack);
    BitBtn1->SetKind(forms::bkOK);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn1->SetAnchors(forms::akLeft | forms::akRight | forms::akBottom);
    // TabOrder: the grid 0, the button 1, the order in which they are made.

    // The window grows with long names, never below the size it opens at.
    SetMinSize(337, 268);
    // The result in a line of its own, between the list and the button, where the caption
    // of a window this narrow has no room for it.
    Label1 = new forms::TLabel(this);
    Label1->SetBounds(12, 171, 305, 19);
    Label1->SetAnchors(forms::akLeft | forms::akRight | forms::akBottom);

    PopupMenu1.Items = {
        { "Обновить список (F5)", forms::vkF5, [this] { RefreshClick(); } },
        { "Открыть другую папку… (Ctrl+O)", forms::ShortCut('O', forms::scCtrl), [this] { OpenFolderClick(); } },
        { "Показать папку в Проводнике", 0, [this] { ShowFolderClick(); } },
    };
    StringGrid1->SetPopupMenu(&PopupMenu1);
    StringGrid1->OnDblClick = [this] { BitBtn1->Click(); };
    OnDropFiles = [this](const std::vector<std::filesystem::path>& files) { FormDropFiles(files); };
}

void TForm1::FormCreate()
{
    ListFiles();
}

void TForm1::ListFiles()
{
    const int rowsBefore = StringGrid1->RowCount();

    // Every entry that "*.txt" matches, in the order Explorer shows.
    const std::vector<std::filesystem::path> found = window::listTextFiles(m_folder.directory);
    auto entry = found.begin();

    StringGrid1->Cells(0, 0) = u8"Имя файла";

    // Row 1 stays empty when nothing matched, which a click then finds.
    StringGrid1->SetRowCount(2);
    StringGrid1->Cells(0, 1) = "";

    // The rows beyond the shown ones are written first and shown in one step, the count set
    // once: a list that grew by a row per file would be laid out again for each.
    int i = 1;
    for (; entry != found.end(); ++entry, ++i) {
        StringGrid1->Cells(0, i) = *entry; // the name exactly as the search returned it
    }
    StringGrid1->SetRowCount(std::max(i, StringGrid1->RowCount()));
    // The names of a longer list before are no cells of this one.
    for (; i < rowsBefore; ++i) {
        StringGrid1->Cells(0, i) = "";
    }
}

void TForm1::MakeButtonReady()
{
    BitBtn1->SetEnabled(false);
    BitBtn1->SetFontColor(forms::clBlack);
    BitBtn1->SetCaption(readyCaption);
    BitBtn1->SetEnabled(true);
    SetCaption(formCaption);
    Label1->SetCaption("");
}

void TForm1::ListPlace(const window::StartPlace& place)
{
    if (std::optional<window::Folder> opened = window::openFolder(place, m_folder)) {
        m_folder = std::move(*opened);
    }
    // What the button says of the last run is no word about this folder.
    if (BitBtn1->Caption() == doneCaption) {
        MakeButtonReady();
    }
    ListFiles();
    StringGrid1->SetRow(forms::TStringGrid::fixedRows);
    window::selectRowOf(*StringGrid1, place.selected);
    if (place.others > 0) {
        forms::ShowMessage(window::oneFileAtATimeText(place));
    }
}

void TForm1::FormDropFiles(const std::vector<std::filesystem::path>& files)
{
    // A dropped name is never an option, whatever it begins with.
    std::vector<std::filesystem::path> names { "--" };
    names.insert(names.end(), files.begin(), files.end());
    ListPlace(window::startPlace(names));
}

void TForm1::RefreshClick()
{
    const std::filesystem::path selected = StringGrid1->Cells(0, StringGrid1->Row());
    ListFiles();
    window::selectRowOf(*StringGrid1, selected);
}

void TForm1::OpenFolderClick()
{
    const std::optional<std::filesystem::path> chosen
        = forms::SelectDirectory("Выберите папку с выгрузками", window::wholePath(m_folder));
    if (chosen) {
        ListPlace(window::StartPlace { *chosen, {}, 0 });
    }
}

void TForm1::ShowFolderClick()
{
    const std::filesystem::path folder = window::wholePath(m_folder);
    if (!forms::ShowFolder(folder)) {
        forms::Application->ShowMessageBox(
            "Не удаётся показать папку «" + splitter::nameForMessage(folder) + "»", "Внимание!", forms::BoxIcon::warning);
    }
}

void TForm1::BitBtn1Click()
{
    // A click on the done button only makes it ready for the next run.
    if (BitBtn1->Caption() == doneCaption) {
        MakeButtonReady();
        return;
    }

    // The name exactly as the list holds it, so that a name the system spells its own way opens.
    const std::filesystem::path fileName = StringGrid1->Cells(0, StringGrid1->Row());

    // An empty row: the folder has no text file, and there is nothing to stay for.
    if (fileName.empty()) {
        // The folder that was listed, which is not where the program lives when it was started on
        // another one.
        std::string listed;
        try {
            listed = splitter::nameForMessage(window::wholePath(m_folder));
        } catch (const std::exception&) {
            // A folder that has gone has no path to tell; the box then names none.
        }
        forms::Application->ShowMessageBox(EmptyListText(listed), "Внимание!", forms::BoxIcon::warning);
        forms::Application->Terminate();
        return;
    }

    // An I/O error leaves the handler here, for the default error box.
    const std::filesystem::path source = m_folder.path / fileName;
    RunNotices notices;
    RunStop stop;
    splitter::SplitSummary summary;
    try {
        RunProgress progress(*this, stop);
        splitter::SplitOptions options;
        options.notice = [&notices, &progress](const splitter::RenameFailure& failure) {
            progress.ShowCaption();
            notices.Notice(failure);
        };
        options.observer = [&progress](const splitter::FinishedFragment&) { progress.Finished(); };
        options.progress = [&progress](const splitter::ReadProgress& read) { progress.Read(read); };
        options.stop = &stop.asked;
        // The window acts on each fragment as it is finished: a stop the user confirms there
        // comes before the next line, and a notice holds the run where it stands. Named behind,
        // both would come a fragment later than the list and the caption show.
        options.singleThreaded = true;
        try {
            summary = splitter::splitRun(source, m_folder.directory, options);
        } catch (const splitter::Refusal& refusal) {
            // The box names the source as the list shows it.
            if (refusal.fileName() != source || source == fileName) {
                throw;
            }
            throw splitter::Refusal(refusal.reason(), fileName, refusal.explanation());
        }
    } catch (...) {
        notices.RunEnded();
        throw;
    }

    // Stopped by the user: the button stays ready, for the next run.
    if (summary.stopped) {
        notices.RunEnded();
        if (stop.thenClose) {
            Close();
            return;
        }
        // Fragment 1 without a line is no file, and not among those made.
        forms::ShowMessage("Разбиение прервано.\nГотовых файлов: " + GroupedDigits(summary.fragmentFiles)
            + "\nНедописанный файл: " + summary.unfinishedFragment);
        return;
    }

    // Text after an end-of-text character is in no fragment: said before the run is called done.
    if (summary.unreadTail) {
        forms::Application->ShowMessageBox(
            UnreadTailText(splitter::nameForMessage(fileName), summary.documents, *summary.unreadTail), "Внимание!",
            forms::BoxIcon::warning);
    }

    // The done state, in red, until the next click.
    BitBtn1->SetEnabled(false);
    BitBtn1->SetFontColor(forms::clRed);
    BitBtn1->SetCaption(doneCaption);
    BitBtn1->SetEnabled(true);
    // What the run did stays in the caption until the button is made ready again.
    SetCaption(ResultCaption(summary.documents, formCaption));
    Label1->SetCaption(ResultText(summary.documents));
    notices.RunEnded();
    // The fragment before the first document is all there is: the file is no export, or one
    // in an encoding the markers were not found in; or it was empty.
    if (summary.documents == 0 && HeldNoText(source, summary.kind)) {
        forms::Application->ShowMessageBox(
            EmptySourceText(splitter::nameForMessage(fileName), splitter::nameForMessage(summary.firstFragment)),
            "Внимание!", forms::BoxIcon::warning);
    } else if (summary.documents == 0) {
        const std::optional<std::uint64_t> textEndsAt
            = summary.unreadTail ? std::optional(summary.unreadTail->endOfTextAt) : std::nullopt;
        forms::Application->ShowMessageBox(NoDocumentText(splitter::nameForMessage(fileName), splitter::nameForMessage(summary.firstFragment), textEndsAt),
            "Внимание!", forms::BoxIcon::warning);
    }
}
