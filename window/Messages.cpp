#include "window/Messages.h"

#include "window/Start.h"

#include "splitter/error.h"
#include "splitter/fragment_name.h"

#include <cstdint>
#include <new>
#include <optional>
#include <system_error>

namespace window {

namespace {

std::string quoted(const std::filesystem::path& name)
{
    return "«" + splitter::nameForMessage(name) + "»";
}

// Why the system refused a place, in a few Russian words; the code where there are none.
std::string why(const std::error_code& error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return "нет доступа";
    }
    if (error == std::errc::not_a_directory) {
        return "часть пути — не каталог";
    }
    if (error == std::errc::filename_too_long) {
        return "слишком длинное имя";
    }
    if (error == std::errc::too_many_symbolic_link_levels) {
        return "слишком много ссылок по пути";
    }
    if (error == std::errc::no_such_file_or_directory) {
        return "нет такого файла или каталога";
    }
    return "ошибка системы " + std::to_string(error.value());
}

const std::string usage
    = "Запуск: «docsplitter [--] [ПУТЬ]», где ПУТЬ — файл выгрузки или каталог с выгрузками";

std::string startText(const StartError& error)
{
    switch (error.kind()) {
    case StartError::Kind::option:
        return "Неизвестный ключ " + quoted(error.path()) + ". " + usage;
    case StartError::Kind::emptyPath:
        return "Пустой путь не называет ни файла, ни каталога. " + usage;
    case StartError::Kind::missing:
        return quoted(error.path()) + ": нет такого файла или каталога";
    case StartError::Kind::unreadable:
        return "Не удаётся открыть " + quoted(error.path()) + ": " + why(error.code());
    case StartError::Kind::notEntered:
        return "Не удаётся перейти в каталог " + quoted(error.path()) + ": " + why(error.code());
    }
    return "Не удаётся открыть " + quoted(error.path());
}

// "фрагмент 5" for output5.txt.
std::string fragmentOf(const std::filesystem::path& workingName)
{
    const std::optional<std::int32_t> number = splitter::workingNumberOf(splitter::nameForMessage(workingName));
    return number ? "фрагмент " + std::to_string(*number) : "фрагмент";
}

std::string refusalText(const splitter::Refusal& refusal)
{
    const std::filesystem::path& name = refusal.fileName();
    switch (refusal.reason()) {
    case splitter::Refusal::Reason::directoryBusy:
        return "В этом каталоге уже идёт разбиение, например во втором окне программы. Дождитесь, пока "
               "оно закончится, и нажмите кнопку снова";
    case splitter::Refusal::Reason::directoryNotLockable:
        return "Программа не смогла закрепить этот каталог за разбиением и ничего не записала: например, в нём "
               "есть папка с именем «docsplitter.lock», или диск не позволяет закреплять файлы. Уберите такую "
               "папку или разбейте выгрузку в другом каталоге";
    case splitter::Refusal::Reason::sourceHasWorkingName:
        return "Файл " + quoted(name) + " нельзя разбить: под такими рабочими именами программа "
               "записывает фрагменты и уничтожила бы его. Ничего не записано. Сначала переименуйте файл";
    case splitter::Refusal::Reason::sourceIsWorkingFile:
        return "Файл " + quoted(name) + " нельзя разбить: это тот же файл, что и один из файлов "
               "«output<N>.txt», которые программа создаёт заново. Ничего не записано. Сначала "
               "скопируйте его под другим именем";
    case splitter::Refusal::Reason::fragmentReplaced:
        return "Пока программа записывала файл " + quoted(name) + ", другая программа положила на его место "
            + "свой файл, и " + fragmentOf(name) + " не получил своего имени: его текст потерян, "
            + "разбиение остановлено. Файл другой программы не тронут";
    case splitter::Refusal::Reason::linkedFile:
        return "Файл " + quoted(name) + " программа создаёт заново, но не может ни удалить его, ни "
               "очистить: это разбиваемый файл, или у него есть другие имена (жёсткие ссылки). "
               "Уберите его из каталога и нажмите кнопку снова";
    case splitter::Refusal::Reason::notRemovable:
        return "Файл " + quoted(name) + " программа создаёт заново, но не может его удалить: например, он "
               "принадлежит другому пользователю, а каталог позволяет удалять файлы только их владельцам, "
               "или его держит открытым другая программа. Программа ничего в него не записала, и он не "
               "тронут; разбиение остановлено. Уберите его из каталога или разбейте выгрузку в другом "
               "каталоге";
    case splitter::Refusal::Reason::lineLeftBehind:
        return "В конце файла " + quoted(name) + " осталась первая строка следующего фрагмента: программа "
               "не смогла ни перенести её в следующий файл, ни убрать из этого. Разбиение остановлено; "
               "устраните причину (например, освободите место на диске) и разбейте выгрузку снова";
    case splitter::Refusal::Reason::tooManyDocuments:
        return "В файле " + quoted(name) + " больше документов, чем программа может пронумеровать; "
               "разбиение остановлено";
    }
    return "Разбиение остановлено ошибкой";
}

} // namespace

std::string errorBoxText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const splitter::IoError& ioError) {
        // The message its users know ("File not found", "I/O error 32").
        return ioError.what();
    } catch (const splitter::Refusal& refusal) {
        return refusalText(refusal);
    } catch (const StartError& startError) {
        return startText(startError);
    } catch (const std::bad_alloc&) {
        return "Не хватает памяти";
    } catch (...) {
        return "Непредвиденная ошибка программы";
    }
}

std::string oneFileAtATimeText(const StartPlace& place)
{
    const std::string given = "Файлов передано: " + std::to_string(place.others + 1) + ". ";
    if (place.selected.empty()) {
        return given + "Программа разбивает по одному файлу за раз; показана папка " + quoted(place.directory)
            + ", первая из переданных.";
    }
    return given + "Программа разбивает по одному файлу за раз, поэтому выбран первый: " + quoted(place.selected)
        + ".";
}

} // namespace window
