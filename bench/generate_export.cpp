// generate-export: writes a synthetic Windows-1251 export for the benchmark and the smoke test.
// The same options always give the same bytes, on every platform, so that timings taken on
// different machines are taken on the same input.

#include "splitter/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Builds a synthetic export from a seed, a byte target and a document count. The command line is
// parsed into options, the output file is opened, and a generator assembles lines from word lists
// already converted to Windows-1251. A single random sequence feeds every choice, so adding,
// removing or reordering a draw changes all the bytes after it. The output class buffers the lines
// and counts their bytes, and that count goes back to the generator to size the next document. The
// run has to end with an explicit close, because the destructor drops what is still buffered.
constexpr std::string_view usage
    = "Usage: generate-export [--seed N] [--bytes N] [--documents N] [--no-source-marker] OUTPUT\n"
      "Writes a Windows-1251 export with CR LF line ends of about --bytes bytes (default\n"
      "200000000) in exactly --documents documents (default 20000). Each document begins with a\n"
      "date-marker line; its title-marker line is followed by one to four title lines, the last\n"
      "of which holds the source marker, then body lines of 60 to 120 bytes. With\n"
      "--no-source-marker no line ever holds the source marker.\n";

// A type of its own so that main can answer it with the usage text and exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Has no handler of its own in main: it is caught there as std::exception and ends with status 1,
// without the usage text.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// std::mt19937 is portable but its distributions are not; this generator and its reduction
// are written out here in full, which is what makes the output reproducible.
class Random {
public:
    explicit Random(std::uint64_t rngSeed) : m_state(rngSeed) {}

    // Adds a fixed odd constant to the state and returns a scrambled copy of it. The state itself
    // is never scrambled, so it runs through all 2^64 values before it repeats, whatever the seed,
    // 0 included. The overflow in the sums and products is intended; unsigned arithmetic defines
    // it as wrapping.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform enough in [low, high] for text; the modulo bias is far below what matters here.
    std::size_t between(std::size_t low, std::size_t high) { return low + next() % (high - low + 1); }

    // Costs exactly one draw. The list must not be empty, since the modulo would then divide by
    // zero. The result refers into the list and lives as long as it does.
    template <typename T>
    const T& pick(const std::vector<T>& items) { return items[next() % items.size()]; }

private:
    std::uint64_t m_state;
};

// The word lists are written in UTF-8 for the reader and stored in Windows-1251.
std::string toCp1251(std::string_view utf8)
{
    // The library maps bytes to code points, so the reverse is found by searching a table of all
    // 256: the index of the match is the byte. U+0410, the capital А, is found at index 0xC0 and
    // stored as that byte.
    std::array<char32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        table[byte] = splitter::cp1251CodePoint(static_cast<unsigned char>(byte));
    }
    std::string out;
    // There is no increment here because nextCodePoint moves i past the character it reads.
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = splitter::nextCodePoint(utf8, i);
        const auto found = std::find(table.begin(), table.end(), cp);
        if (found == table.end()) {
            throw std::logic_error("a word list holds a character outside Windows-1251");
        }
        out += static_cast<char>(found - table.begin());
    }
    return out;
}

std::vector<std::string> toCp1251(std::initializer_list<std::string_view> words)
{
    std::vector<std::string> out;
    for (const std::string_view word : words) {
        out.push_back(toCp1251(word));
    }
    return out;
}

// Entries are picked by index, so the order and length of each list are part of what a seed
// produces. A repeated entry is drawn more often: "образования" stands twice among the words and
// has twice the chance of the others.
struct Vocabulary {
    std::vector<std::string> words = toCp1251({"закон", "статья", "пункт", "решение", "порядок",
        "органы", "власти", "субъекта", "федерации", "граждан", "организаций", "налоговый",
        "кодекс", "деятельности", "муниципального", "образования", "бюджета", "средств",
        "исполнения", "правил", "контроля", "надзора", "лицензии", "предоставления", "услуг",
        "государственной", "регистрации", "имущества", "земельных", "участков", "договора",
        "аренды", "срок", "действия", "настоящего", "постановления", "приказа", "министерства",
        "финансов", "здравоохранения", "образования", "науки", "транспорта", "связи",
        "энергетики", "сельского", "хозяйства", "труда", "социальной", "защиты", "населения",
        "обороны", "юстиции", "внутренних", "дел", "таможенного", "тарифа", "пошлины", "сбора",
        "взноса", "пенсионного", "фонда", "страхования", "медицинского", "жилищного",
        "строительства", "архитектуры", "градостроительства", "экологии", "природных",
        "ресурсов", "лесного", "водного", "охраны", "окружающей", "среды", "культуры", "спорта",
        "туризма", "молодежной", "политики", "информации", "печати", "телевидения",
        "радиовещания", "ветеринарии", "стандартов", "метрологии", "сертификации", "качества",
        "продукции", "товаров", "цен", "тарифов", "инвестиций", "кредита", "банка", "валюты",
        "ценных", "бумаг", "акций", "облигаций", "векселей", "ёмкости", "объёма", "в", "и",
        "на", "по", "с", "о", "от", "для", "при", "об"});
    std::vector<std::string> titleStarts = toCp1251({"О внесении изменений в", "Об утверждении",
        "О порядке", "О мерах по", "Положение о", "Приказ о", "О введении в действие",
        "О признании утратившим силу", "Инструкция о", "Правила", "Об объявлении",
        "О государственной поддержке", "Методические рекомендации по", "О создании",
        "О дополнительных мерах", "Перечень", "Об организации", "О проведении"});
    std::vector<std::string> kinds = toCp1251({"Федеральный закон", "Постановление",
        "Приказ", "Распоряжение", "Письмо", "Указание", "Решение", "Определение"});
    std::vector<std::string> publications = toCp1251({"«Российская газета»",
        "«Собрание законодательства РФ»", "«Бюллетень нормативных актов»", "«Экономика и жизнь»",
        "«Вестник Банка России»", "«Финансовая газета»", "«Нормативные акты для бухгалтера»"});
    std::vector<std::string> months = toCp1251({"января", "февраля", "марта", "апреля", "мая",
        "июня", "июля", "августа", "сентября", "октября", "ноября", "декабря"});
    // This and the next three strings make up the three forms of the date-marker line: marker at
    // the start, marker after a number, and marker after an indent. Their leading and trailing
    // spaces count, because the parts are joined without separators.
    std::string dateMarkerLine = toCp1251("Дата в Минюсте: ");
    std::string dateMarkerInside = toCp1251("Номер в Минюсте: ");
    std::string dateMarkerAfter = toCp1251("   Дата в Минюсте РФ ");
    std::string dateMarkerIndented = toCp1251("Дата в Минюсте ");
    std::string titleMarkerLine = toCp1251("Название документа:");
    std::string sourceMarkerLine = toCp1251("Источник публикации: ");
    // Takes the place of the source marker under --no-source-marker, so that the line keeps its
    // shape without holding the marker.
    std::string publishedLine = toCp1251("Опубликовано: ");
    std::string number = toCp1251("N ");
    std::string year = toCp1251(" г.");
    std::string kindLine = toCp1251("Вид документа: ");
    // Two bytes in Windows-1251, a space and a letter; the padding in bodyLine relies on that
    // step.
    std::string conjunction = toCp1251(" и");
};

// The defaults for bytes and documents are repeated in the usage text and have to change together
// with it. An empty output means that no file was named.
struct Options {
    std::uint64_t rngSeed = 1;
    std::uint64_t bytes = 200'000'000;
    std::uint64_t documents = 20'000;
    bool sourceMarker = true;
    std::string output;
};

std::uint64_t parseNumber(std::string_view option, std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12k" stops the conversion at the k and is refused, as are
    // a sign, a leading space and a value beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw UsageError(std::string(option) + " takes a non-negative integer, not \"" + std::string(text) + "\"");
    }
    return value;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next word by moving the loop's own index, so the loop does not see that word
        // again. The word is taken even if it looks like an option: "--seed --bytes" fails as a
        // bad number.
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) {
                throw UsageError(std::string(arg) + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--seed") {
            options.rngSeed = parseNumber(arg, value());
        } else if (arg == "--bytes") {
            options.bytes = parseNumber(arg, value());
        } else if (arg == "--documents") {
            options.documents = parseNumber(arg, value());
        } else if (arg == "--no-source-marker") {
            // Arguments are read left to right, and a repeated option overrides the earlier one.
            options.sourceMarker = false;
        } else if (arg.starts_with("-") || !options.output.empty()) {
            // Catches unknown options, a lone "-" and a second file name. --help ends here too
            // when it comes with other arguments, as main looks for it only on its own.
            throw UsageError("unexpected argument \"" + std::string(arg) + "\"");
        } else {
            options.output = arg;
        }
    }
    if (options.output.empty()) {
        throw UsageError("no OUTPUT file given");
    }
    return options;
}

// Owns the file from construction until close(). Lines gather in memory and reach the file about a
// mebibyte at a time.
class Output {
public:
    // Binary mode keeps Windows from turning the LF of each CR LF into another CR LF. An existing
    // file is emptied at once.
    explicit Output(const std::string& name) : m_file(std::fopen(name.c_str(), "wb"))
    {
        if (!m_file) {
            throw OutputError("cannot create " + name + ": " + std::strerror(errno));
        }
        // The buffer is flushed only after a line has taken it to the limit, so the extra room
        // lets that line fit without a reallocation.
        m_buffer.reserve(bufferSize + 4096);
    }

    // A copy would close the same file a second time.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ~Output()
    {
        // Still set only when close() was not reached or its flush threw, as when an exception
        // unwinds main. The buffer is not written here.
        if (m_file) {
            std::fclose(m_file);
        }
    }

    void line(std::string_view text)
    {
        m_buffer += text;
        m_buffer += "\r\n";
        // Counts bytes when they are buffered, not when they reach the file, so written() is exact
        // between flushes. The 2 is the CR LF.
        m_written += text.size() + 2;
        if (m_buffer.size() >= bufferSize) {
            flush();
        }
    }

    std::uint64_t written() const noexcept { return m_written; }

    // Call it once, after the last line: it reports write errors that the destructor would have to
    // swallow.
    void close()
    {
        flush();
        // The member is cleared before fclose because the stream is gone even when fclose fails;
        // otherwise the destructor would close it again while the exception unwinds.
        std::FILE* file = std::exchange(m_file, nullptr);
        if (std::fclose(file) != 0) {
            throw OutputError(std::string("cannot write the export: ") + std::strerror(errno));
        }
    }

private:
    static constexpr std::size_t bufferSize = 1 << 20;

    void flush()
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            throw OutputError(std::string("cannot write the export: ") + std::strerror(errno));
        }
        m_buffer.clear();
    }

    std::FILE* m_file;
    std::string m_buffer;
    std::uint64_t m_written = 0;
};

// Keeps references to the options and the output, so both must outlive it.
class Generator {
public:
    Generator(const Options& options, Output& out) : m_options(options), m_out(out), m_random(options.rngSeed) {}

    void run()
    {
        // A short preamble, as real exports carry one before their first document.
        m_out.line(m_vocabulary.kinds[0]);
        m_out.line(bodyLine());
        m_out.line({});
        // Each document gets an equal share of what is left, so an overrun is spread over those
        // that follow. With 1000 bytes and 2 documents left the budget is 500; if the first takes
        // 560, the last gets 440.
        for (std::uint64_t left = m_options.documents; left > 0; --left) {
            const std::uint64_t written = m_out.written();
            // Once the target is passed the unsigned difference would wrap to a huge budget. A
            // budget of 0 still gives a minimal document, so the document count is exact and the
            // byte count approximate.
            const std::uint64_t remaining = m_options.bytes > written ? m_options.bytes - written : 0;
            document(remaining / left);
        }
    }

private:
    // Appends random words until the line has the length, then drops the last space. The line must
    // end in a space on entry or be shorter than the length, since pop_back runs in either case.
    // The result may be one byte short of the length or run over it by part of a word.
    void words(std::string& line, std::size_t length)
    {
        while (line.size() < length) {
            line += m_random.pick(m_vocabulary.words);
            line += ' ';
        }
        line.pop_back();
    }

    std::string bodyLine()
    {
        const std::size_t length = m_random.between(60, 120);
        std::string line;
        words(line, length);
        // Cut at a word, then pad with short words, so that the line lands inside 60-120.
        while (line.size() > length) {
            // Resizing to the position of the space removes the space along with the word after
            // it.
            const std::size_t space = line.rfind(' ');
            line.resize(space);
        }
        // Stops at 59 to leave room for the period. A line cut to 57 bytes grows to 59 and ends at
        // 60; one of 58 grows to 60 and ends at 61.
        while (line.size() < 59) {
            line += m_vocabulary.conjunction;
        }
        line += '.';
        return line;
    }

    // One draw a statement: the operands of + are evaluated in an order that compilers may
    // choose, and the bytes must not depend on the compiler.
    std::string date()
    {
        // Days stop at 28 so that the date exists in every month.
        const std::size_t day = m_random.between(1, 28);
        const std::string& month = m_random.pick(m_vocabulary.months);
        const std::size_t year = m_random.between(1991, 2025);
        return std::to_string(day) + " " + month + " " + std::to_string(year) + m_vocabulary.year;
    }

    std::string dateMarkerLine()
    {
        switch (m_random.next() % 3) {
        case 0: return m_vocabulary.dateMarkerLine + date();
        case 1: {
            // Drawn in its own statement, ahead of the draws in date(), which keeps the order of
            // draws fixed.
            const std::size_t number = m_random.between(100, 99999);
            return m_vocabulary.dateMarkerInside + std::to_string(number) + m_vocabulary.dateMarkerAfter + date();
        }
        default: return "  " + m_vocabulary.dateMarkerIndented + date();
        }
    }

    // Titles hold the characters that naming rewrites (quotes, parentheses, periods, commas)
    // and enough random words that two documents practically never share one.
    std::string titleText(std::size_t length, bool first)
    {
        std::string line = first ? m_random.pick(m_vocabulary.titleStarts) + ' ' : std::string();
        if (m_random.next() % 4 == 0) {
            line += m_vocabulary.publications[m_random.next() % m_vocabulary.publications.size()] + ' ';
        }
        // A title start can already be longer than a small length: "О внесении изменений в" and
        // its space take 23 bytes, so for a length of 10 no word is added and only the space goes.
        words(line, length);
        switch (m_random.next() % 4) {
        case 0: line += " (" + m_random.pick(m_vocabulary.words) + ")"; break;
        case 1: line += ", " + m_vocabulary.number + std::to_string(m_random.between(1, 9999)); break;
        case 2: line += '.'; break;
        default: break;
        }
        return line;
    }

    // The budget covers the whole document with its header lines and line ends. It is a target to
    // reach, not a limit.
    void document(std::uint64_t budget)
    {
        const std::uint64_t start = m_out.written();
        m_out.line(dateMarkerLine());
        if (budget > 400) {
            m_out.line(m_vocabulary.kindLine + m_random.pick(m_vocabulary.kinds));
        }
        m_out.line(m_vocabulary.titleMarkerLine);
        // Small documents get the shortest title block, so that their export keeps its size.
        const bool small = budget < 300;
        // Budgets under 300 get one title line, those up to 600 one or two, larger ones one to
        // four. The count includes the line with the source marker: 3 means two lines of title
        // text and then the marker line.
        const std::size_t titleLines = small ? 1 : m_random.between(1, budget > 600 ? 4 : 2);
        for (std::size_t i = 1; i < titleLines; ++i) {
            m_out.line(titleText(m_random.between(30, 90), i == 1));
        }
        // With a single title line the title and the marker share it. Otherwise the title is
        // already written and the last line begins with the marker.
        std::string last = titleLines == 1
            ? titleText(small ? m_random.between(10, 30) : m_random.between(20, 50), true) + ". "
            : std::string();
        last += m_options.sourceMarker ? m_vocabulary.sourceMarkerLine : m_vocabulary.publishedLine;
        last += m_random.pick(m_vocabulary.publications);
        if (!small) {
            last += ", " + date();
        }
        m_out.line(last);
        // Tested after writing, so a document has at least one body line even when its header has
        // used up the budget.
        do {
            m_out.line(bodyLine());
        } while (m_out.written() - start < budget);
    }

    const Options& m_options;
    Output& m_out;
    Random m_random;
    Vocabulary m_vocabulary;
};

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
            // The text comes from a string literal, so data() ends in a null and can be passed as
            // a C string.
            std::fputs(usage.data(), stdout);
            return 0;
        }
        // Parsed before the output is opened, so that a wrong command line does not empty an
        // existing file.
        const Options options = parseOptions(argc, argv);
        Output out(options.output);
        Generator(options, out).run();
        // Writes the rest of the buffer while a failure can still turn into exit status 1.
        out.close();
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "generate-export: %s\n%s", error.what(), usage.data());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "generate-export: %s\n", error.what());
        return 1;
    }
}
