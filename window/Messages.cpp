/*
 * Turns exceptions, rename failures and start arguments into the Russian sentences that the window
 * shows. errorBoxText rethrows the exception it is given and hands it by type to ioErrorText,
 * refusalText or startText, which choose the sentence by the error's cause, reason or kind. Small
 * helpers supply the quoted name, the word for the file and the system's reason. renameNoticeText
 * takes its failure as a plain struct, and the help, version and several-files texts need no
 * error. No state is kept between calls.
 */
#include "window/Messages.h"

#include "window/Start.h"

#include "splitter/about.h"
#include "splitter/error.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include <cstdint>
#include <new>
#include <optional>
#include <system_error>

#ifndef DOCSPLITTER_VERSION
#error "DOCSPLITTER_VERSION names the project's version"
#endif

namespace window {

namespace {

// Guillemets set a name apart from the Russian words around it; nameForMessage makes the path
// printable text first. An empty path would leave bare marks, so texts whose error may name no
// file test for that before they call this.
std::string quoted(const std::filesystem::path& name)
{
    return "«" + splitter::nameForMessage(name) + "»";
}

// Why the system refused a place, in a few Russian words; the code where there are none.
std::string why(const std::error_code& error)
{
    // Comparing with std::errc goes through the portable error condition, so a code matches
    // whether it carries the system's own number or a generic one. On Linux a system code of 13
    // (EACCES) and a generic permission_denied both end here.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return "нет доступа";
    }
    if (error == std::errc::not_a_directory) {
        return "часть пути — не папка";
    }
    if (error == std::errc::filename_too_long) {
        return "слишком длинное имя";
    }
    if (error == std::errc::too_many_symbolic_link_levels) {
        return "слишком много ссылок по пути";
    }
    if (error == std::errc::no_such_file_or_directory) {
        return "нет такого файла или папки";
    }
    // The bare number is kept because it is then the only thing that tells one failure from
    // another.
    return "ошибка системы " + std::to_string(error.value());
}

// Ends without a period, as do the texts it closes, because the error box adds one.
const std::string usage
    = "Запуск: «docsplitter [--] [ПУТЬ]», где ПУТЬ — файл выгрузки или папка с выгрузками";

std::string startText(const StartError& error)
{
    // The option, emptyPath and missing cases need no error code, since the kind says it all. The
    // other two append why(), so their StartError has to be built with the system's code.
    switch (error.kind()) {
    case StartError::Kind::option:
        return "Неизвестный ключ " + quoted(error.path()) + ". " + usage;
    case StartError::Kind::emptyPath:
        return "Пустой путь не называет ни файла, ни папки. " + usage;
    case StartError::Kind::missing:
        return quoted(error.path()) + ": нет такого файла или папки";
    case StartError::Kind::unreadable:
        return "Не удаётся открыть " + quoted(error.path()) + ": " + why(error.code());
    case StartError::Kind::notEntered:
        return "Не удаётся перейти в папку " + quoted(error.path()) + ": " + why(error.code());
    }
    // A kind without a case above still names its path.
    return "Не удаётся открыть " + quoted(error.path());
}

// "файл «output5.txt»", or "файл" where the error names none.
std::string fileCalled(const std::filesystem::path& name)
{
    return name.empty() ? std::string("файл") : "файл " + quoted(name);
}

// Whether the call was one of writing what the run makes, as against reading the source.
bool writing(splitter::FileOperation operation)
{
    using splitter::FileOperation;
    // Lock counts as writing because the run locks the folder for the sake of the files it makes
    // there. The answer selects between pairs of sentences in ioErrorText, so an operation added
    // to the enumeration counts as reading until it is listed here.
    return operation == FileOperation::create || operation == FileOperation::write
        || operation == FileOperation::close || operation == FileOperation::lock;
}

// What happened to which file, and what the user can do, from the cause of an I/O error.
std::string ioErrorText(const splitter::IoError& error)
{
    using splitter::Cause;
    // The directory's lock and listing name the folder as ".", which says nothing to a user.
    const bool ofFolder = error.operation() == splitter::FileOperation::lock
        || error.operation() == splitter::FileOperation::list;
    // With the name emptied, the sentences below fall back to the plain word for a file. A refused
    // lock, for example, counts as writing and has no name, so accessDenied says that the folder
    // does not let "файл" be created, not "файл «.»".
    const std::filesystem::path name = ofFolder ? std::filesystem::path() : error.fileName();
    const std::string file = fileCalled(name);
    // The same words as file, but for the start of a sentence. Russian also changes the word's
    // ending with its role, so cases that need "файлу", "файла" or "файлом" build their own form
    // instead of reusing these two.
    const std::string File = name.empty() ? std::string("Файл") : "Файл " + quoted(name);
    const bool written = writing(error.operation());
    // Only for causes that the user can remove and then repeat the same action. Where the folder
    // or the disk itself is at fault, the text advises another place instead.
    const std::string again = "; затем нажмите кнопку снова";
    switch (error.cause()) {
    case Cause::notFound:
        // The same cause means two things. When reading, the source vanished after it was listed;
        // when creating, it is the folder that is gone, since a file about to be made cannot
        // itself be missing.
        if (!written) {
            return File + " не найден: его переместили или удалили после того, как список был составлен. "
                          "Обновите список (F5).";
        }
        return "Не удаётся записать " + file + ": папку, в которой он создавался, переместили или удалили. "
                                           "Обновите список (F5) и разбейте выгрузку снова";
    // Here a folder on the way to the file is absent, not the file, so the sentence is the same
    // for reading and writing.
    case Cause::pathNotFound:
        return "Не найден путь к " + std::string(name.empty() ? "файлу" : "файлу " + quoted(name))
            + ": одной из папок на этом пути нет. Обновите список (F5).";
    case Cause::accessDenied:
        // A refused write is blamed on the folder's rights, a refused read on the file's own. The
        // advice differs accordingly: another folder in the first case, another file or the
        // owner's permission in the second.
        if (written) {
            return "Нет доступа к папке: в ней нельзя создать " + file
                + ". Папка только для чтения, или у вас нет права записи в неё. Разбейте выгрузку в папке, "
                  "куда у вас есть право записи, или попросите это право у администратора";
        }
        return "Нет доступа к " + std::string(name.empty() ? "файлу" : "файлу " + quoted(name))
            + ": у вас нет права его читать, или это папка, а не файл. Выберите в списке другой файл или "
              "попросите право чтения у владельца файла";
    case Cause::readOnlyFile:
        return File + " только для чтения, и программа не может записать в него документ. Снимите с файла "
                      "атрибут «Только чтение» или уберите его из папки" + again;
    case Cause::readOnlyDisk:
        return "Диск, на котором лежит папка, доступен только для чтения: " + file
            + " нельзя создать. Скопируйте выгрузку в папку на другом диске и разбейте её там";
    // Only the verb depends on the operation. A write to output5.txt gives "Файл «output5.txt»
    // открыт в другой программе, которая не даёт его менять", and a read ends in "читать".
    case Cause::inUse:
        return File + " открыт в другой программе, которая не даёт его " + (written ? "менять" : "читать")
            + ". Закройте его в той программе" + again;
    // Says that the file is incomplete, so that the user does not take the part already on the
    // disk for the whole document.
    case Cause::diskFull:
        return "На диске не хватило места, и " + file
            + " записан не до конца. Освободите место на диске и разбейте выгрузку снова";
    case Cause::nameTaken: return File + " уже есть в папке. Уберите или переименуйте его" + again;
    case Cause::nameRefused: return "Имя " + quoted(name) + " недопустимо для файла в этой системе";
    case Cause::pathTooLong:
        return "Путь к " + std::string(name.empty() ? "файлу" : "файлу " + quoted(name))
            + " слишком длинный. Перенесите выгрузку в папку с более коротким путём";
    case Cause::deviceGone:
        return "Диск или сетевая папка, где лежит " + file
            + ", недоступны: устройство не готово, или связь с сетью прервалась. Проверьте подключение и "
              "разбейте выгрузку снова";
    case Cause::tooManyOpenFiles:
        return "Системе не хватило дескрипторов, чтобы открыть " + file
            + ": открыто слишком много файлов. Закройте ненужные программы" + again;
    case Cause::isDirectory:
        // When writing, a folder occupies the name that a document needs and has to be moved away.
        // When reading, the user picked a folder as the source, and choosing another entry is
        // enough.
        if (written) {
            return "На месте файла " + quoted(name) + " в папке стоит папка с тем же именем, и программа не "
                "может записать туда документ. Переименуйте или уберите эту папку" + again;
        }
        return quoted(name) + " — это папка, а не файл. Выберите в списке файл";
    case Cause::isLink:
        return File + " — символическая ссылка, а программа не записывает файлы через ссылки. Уберите "
                      "ссылку из папки" + again;
    case Cause::fileTooLarge:
        return File + " стал больше, чем допускает диск. Разбейте выгрузку в папке на другом диске";
    case Cause::deviceError:
        return "Диск сообщил об ошибке " + std::string(written ? "записи " : "чтения ")
            + (name.empty() ? "файла" : "файла " + quoted(name)) + ". Проверьте диск или скопируйте "
              "выгрузку на другой диск";
    case Cause::notSupported:
        return "Диск, на котором лежит " + file + ", не поддерживает нужную программе операцию. Разбейте "
                                                   "выгрузку в папке на другом диске";
    case Cause::noMemory: return "Не хватает памяти";
    case Cause::fileShrank:
        return File + " потерял часть записанного текста, пока программа его дописывала. Разбейте выгрузку "
                      "снова";
    case Cause::misuse:
        return "Внутренняя ошибка программы при работе с " + (name.empty() ? std::string("файлом") : "файлом " + quoted(name));
    // Leaves the switch for the general text below, which is also where a cause without a case of
    // its own ends up.
    case Cause::other: break;
    }
    // The system's own words, in the user's language where it has them, and its number.
    std::string text = "Ошибка при работе с " + (name.empty() ? std::string("файлом") : "файлом " + quoted(name));
    // A native code of 0 means that the system gave no number. There is then nothing to look up,
    // and the text stops after the file.
    if (error.nativeCode() != 0) {
        text += ": " + splitter::platform::systemMessage(error.nativeCode()) + " (код ошибки "
            + std::to_string(error.nativeCode()) + ").";
    }
    return text;
}

// Chooses the sentence by the refusal's reason. Several of the texts also say whether anything has
// been written, because that decides if the user must look after files already in the folder; keep
// those statements true when the order of the run's checks changes.
std::string refusalText(const splitter::Refusal& refusal)
{
    // Which file this is depends on the reason: the source for a name clash or too many documents,
    // a file being made for the others that name one. The two directory reasons do not use it.
    const std::filesystem::path& name = refusal.fileName();
    switch (refusal.reason()) {
    case splitter::Refusal::Reason::directoryBusy:
        return "В этой папке уже идёт разбиение, например во втором окне программы. Дождитесь, пока "
               "оно закончится, и нажмите кнопку снова";
    case splitter::Refusal::Reason::directoryNotLockable:
        return "Программа не смогла закрепить эту папку за разбиением и ничего не записала: в ней есть папка "
               "с именем «docsplitter.lock», или содержимое папки нельзя прочитать, или диск не позволяет "
               "закреплять файлы. Уберите такую папку или разбейте выгрузку в другой папке";
    // This reason and the next both protect the source from being overwritten by the run's own
    // output. Here its name alone is the obstacle, so renaming it is enough.
    case splitter::Refusal::Reason::sourceHasWorkingName:
        return "Файл " + quoted(name) + " нельзя разбить: под такими рабочими именами программа "
               "записывает файлы документов и уничтожила бы его. Ничего не записано. Сначала переименуйте файл";
    // Here the source is the same file as an output, whatever name it was chosen by, so the advice
    // is to copy it. The "<N>" is shown literally and stands for the document's number.
    case splitter::Refusal::Reason::sourceIsWorkingFile:
        return "Файл " + quoted(name) + " нельзя разбить: это тот же файл, что и один из файлов "
               "«output<N>.txt», которые программа создаёт заново. Ничего не записано. Сначала "
               "скопируйте его под другим именем";
    case splitter::Refusal::Reason::fragmentReplaced:
        return "Пока программа записывала файл " + quoted(name) + ", другая программа положила на его место "
            + "свой файл, и записанный документ не получил своего имени: его текст потерян, "
            + "разбиение остановлено. Файл другой программы не тронут";
    case splitter::Refusal::Reason::linkedFile:
        return "Файл " + quoted(name) + " программа создаёт заново, но не может ни удалить его, ни "
               "очистить: это разбиваемый файл, или у него есть другие имена (жёсткие ссылки). "
               "Уберите его из папки и нажмите кнопку снова";
    case splitter::Refusal::Reason::notRemovable:
        return "Файл " + quoted(name) + " программа создаёт заново, но не может его удалить: например, он "
               "принадлежит другому пользователю, а папка позволяет удалять файлы только их владельцам, "
               "или его держит открытым другая программа. Программа ничего в него не записала, и он не "
               "тронут; разбиение остановлено. Уберите его из папки или разбейте выгрузку в другой папке";
    // The name is that of the earlier file, whose end holds a line belonging to the next one. The
    // text tells the user so, because that file looks finished.
    case splitter::Refusal::Reason::lineLeftBehind:
        return "В конце файла " + quoted(name) + " осталась первая строка следующего файла: программа "
               "не смогла ни перенести её в следующий файл, ни убрать из этого. Разбиение остановлено; "
               "устраните причину (например, освободите место на диске) и разбейте выгрузку снова";
    case splitter::Refusal::Reason::tooManyDocuments:
        return "В файле " + quoted(name) + " больше документов, чем программа может пронумеровать; "
               "разбиение остановлено";
    }
    // A reason without a case above still tells the user that the run has stopped.
    return "Разбиение остановлено ошибкой";
}

} // namespace

// Rethrowing is the way to recover the type behind an exception_ptr. The pointer must not be null,
// because std::rethrow_exception requires an exception to throw.
std::string errorBoxText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const splitter::IoError& ioError) {
        return ioErrorText(ioError);
    } catch (const splitter::Refusal& refusal) {
        return refusalText(refusal);
    } catch (const StartError& startError) {
        return startText(startError);
    } catch (const std::bad_alloc&) {
        return "Не хватает памяти";
    } catch (...) {
        // Catches what has no text of its own, including exceptions not derived from
        // std::exception, so the rethrown error does not escape.
        return "Непредвиденная ошибка программы";
    }
}

// Gives the two causes that concern the name itself a sentence of their own and puts the remaining
// ones in brackets after a general sentence. Unlike the error box texts, each result ends with its
// own period.
std::string renameNoticeText(const splitter::RenameFailure& failure)
{
    const std::string shown = "«" + std::string(failure.shownName) + "»";
    // Begins with a space because it follows a finished sentence. It closes every variant, so the
    // user learns where the document is whatever went wrong.
    const std::string keptUnder
        = " Документ сохранён под именем «" + std::string(failure.workingName) + "».";
    switch (failure.cause) {
    case splitter::Cause::nameTaken: return "Файл " + shown + " уже есть в папке." + keptUnder;
    case splitter::Cause::nameRefused:
#ifdef _WIN32
        return "Имя " + shown + " недопустимо в Windows." + keptUnder;
#else
        return "Имя " + shown + " недопустимо для файла в этой системе." + keptUnder;
#endif
    default: break;
    }
    // The general wording for the cause is the fallback. A native code other than 0 replaces it
    // with the system's message and number, which are more exact. This local hides the function
    // why() within this body.
    std::string why = splitter::causeText(failure.cause);
    if (failure.nativeCode != 0) {
        why = splitter::platform::systemMessage(failure.nativeCode) + ", код ошибки "
            + std::to_string(failure.nativeCode);
    }
    return "Документ не удалось назвать " + shown + " (" + why + ")." + keptUnder;
}

std::string helpText()
{
    // The lines carry their own breaks, the last one included, so the text can be printed as it
    // stands. The option list has to be kept in step with what startPlace accepts.
    return "Запуск: docsplitter [--] [ПУТЬ]\n"
           "Разбивает выгрузку — текстовый файл, в котором подряд записано много документов, — на "
           "файлы, по одному на документ, с названием документа в имени файла. Разбиваются выгрузки в "
           "кодировках Windows-1251, UTF-8 и UTF-16 (Юникод).\n"
           "\n"
           "ПУТЬ — файл выгрузки (окно показывает его папку, и этот файл выбран) или папка с "
           "выгрузками; без ПУТИ окно показывает текущую папку.\n"
           "\n"
           "  -h, --help     показать эту справку и выйти\n"
           "      --version  показать версию и выйти\n";
}

std::string versionText()
{
    // The version macro must expand to a string literal, since it is joined to its neighbours at
    // compile time.
    return std::string("docsplitter " DOCSPLITTER_VERSION "\n") + splitter::copyrightLines;
}

std::string oneFileAtATimeText(const StartPlace& place)
{
    // place.others leaves out the first operand, hence the 1: for three files it is 2 and the text
    // says 3. Placing the number after a colon spares the word a different ending for each count.
    // The notice makes sense only when others is at least 1.
    const std::string given = "Файлов передано: " + std::to_string(place.others + 1) + ". ";
    // No selected name means that the first operand was a folder, so the folder is named instead
    // of a file.
    if (place.selected.empty()) {
        return given + "Программа разбивает по одному файлу за раз; показана папка " + quoted(place.directory)
            + ", первая из переданных.";
    }
    return given + "Программа разбивает по одному файлу за раз, поэтому выбран первый: " + quoted(place.selected)
        + ".";
}

} // namespace window
