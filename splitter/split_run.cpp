#include "splitter/split_run.h"

#include "splitter/crlf_line_scan.h"
#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/marker.h"
#include "splitter/platform.h"
#include "splitter/text_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace splitter {

namespace {

// The three markers, "Дата в Ми", "Название документа" and "Источник публикации", in each
// encoding the run works in. The source is read up to the lines where one of them may begin
// (`stops`), so that only those are looked at one by one; the others go out in runs, as they
// stand.
struct MarkerSet {
    MarkerSet(std::string_view dateText, std::string_view titleText, std::string_view sourceText, Encoding textEncoding)
        : dateMarker(dateText)
        , date(dateText)
        , title(titleText)
        , source(sourceText)
        , stops{dateText, titleText, sourceText}
        , encoding(textEncoding)
    {
    }

    std::string_view dateMarker; // the text of `date`
    Marker date;
    Marker title;
    Marker source;
    StopSequences stops;
    Encoding encoding;

    bool anyIn(std::string_view line) const noexcept
    {
        return date.foundIn(line) || title.foundIn(line) || source.foundIn(line);
    }
};

using namespace markers;

const MarkerSet windows1251Markers{windows1251Date, windows1251Title, windows1251Source, Encoding::windows1251};
const MarkerSet utf8Markers{utf8Date, utf8Title, utf8Source, Encoding::utf8};

// Leaves the run from wherever SplitOptions::stop is seen, a refill of the source included.
struct StopRequested {};

class SplitRun {
public:
    SplitRun(const std::filesystem::path& source, const platform::Directory& directory,
        const SplitOptions& options)
        : m_sourceName(source)
        , m_directory(directory)
        , m_options(options)
    {
    }

    SplitSummary run();
    // After a StopRequested: the fragment under way stays under its working name.
    SplitSummary stopped();

private:
    SplitSummary split();
    void createFragment(TextWriter& into);
    void createNamedFragment(TextWriter& into);
    bool isOlderWorkingName();
    bool removeOlderWorkingName(const std::string& name, int& notRemoved);
    void finishFragment(TextWriter& fragment, const std::string& workingName, std::int32_t number);
    void finishBeforeDocument(TextWriter& fragment, const std::string& workingName, std::int32_t number);
    void removeEmptyFirstFragment(TextWriter& fragment, const std::string& workingName);
    struct DueName {
        const std::string& finalName;
        std::optional<std::filesystem::path> nativeName;
        int failure;
    };
    void finishNamedFragment(TextWriter& fragment, DueName& due, const std::string& workingName, std::int32_t number);
    void finishUnnamedFragment(TextWriter& fragment, DueName& due, const std::string& workingName, std::int32_t number);
    DueName flushAndNameDue(TextWriter& writer);
    void reportFinished(DueName& due, bool named, const std::string& workingName, std::int32_t number);
    void giveWorkingName(const platform::NativeFile& file, const std::string& workingName, std::int32_t number);
    void nameStoppedFragments() noexcept;
    void advanceFragmentNumber();
    // For an export without a byte order mark, once a line has shown which markers it holds.
    void settleEncoding(TextReader& source, const MarkerSet& markers)
    {
        source.settleEncoding(markers.encoding);
    }
    // Of the titles and names: the run's text of a UTF-16 export is UTF-8.
    TextEncoding titleEncoding() const { return textEncodingOf(m_kind->encoding); }
    void copyLine(std::string_view line, const TextReader& source);
    void beginDocument(std::string_view line, const TextReader& source);
    void copyTitleLines(TextReader& source, const MarkerSet& markers);
    enum class LongLine { plain, date, titleComplete, titleOpen };
    LongLine copyLongLine(std::string_view piece, TextReader& source, const MarkerSet*& markers);
    bool copyLongTitleLine(std::string_view piece, TextReader& source, const MarkerSet& markers);
    void moveLineToNextFragment(std::uint64_t lineStart);
    void cutBackLine(
        TextWriter& writer, std::uint64_t lineStart, const std::string& workingName, std::int32_t number, int cause);
    TextWriter& fragment() noexcept { return *m_active; }
    void startProgress();
    // Tells the caller how far the run has got, unless it did so less than an interval ago.
    void reportProgress(const TextReader& source, std::int32_t documents, bool atEnd = false);
    std::string shownNameOf(const std::string& finalName, const std::optional<std::filesystem::path>& nativeName) const;
    // The fragment under way is closed here, while what it borrowed of the source's buffer is
    // still there and the directory's lock still held.
    void stopIfAsked()
    {
        if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
            // Written out first, then named, so that a fragment made without a name is not
            // lost with its close; a long date line still being read is the next fragment's.
            if (m_lineStart) {
                fragment().cutBack(*m_lineStart);
            }
            fragment().flush();
            nameStoppedFragments();
            fragment().close();
            m_summary.kind = *m_kind;
            throw StopRequested{};
        }
    }

    const std::filesystem::path& m_sourceName;
    const platform::Directory& m_directory; // where the fragments go; the source is found as given
    const SplitOptions& m_options;
    std::optional<platform::FileIdentity> m_source;
    TextWriter m_fragment;
    // A second writer, made when a line longer than the read buffer turns out to begin the next
    // fragment: both files are open while the line moves.
    std::optional<TextWriter> m_spare;
    TextWriter* m_active = &m_fragment; // the one that writes the current fragment
    std::optional<std::uint64_t> m_lineStart; // where a long date line being read began in it
    const ExportKind* m_kind = nullptr;
    std::string m_workingName;
    // Where the system has them, fragments are written without a name and linked once complete:
    // one change of the directory each instead of three.
    enum class Unnamed { unknown, used, unavailable } m_unnamedFiles = Unnamed::unknown;
    // The numbers of the working names that stood in the directory at the start, read once:
    // only for those does fresh creation have anything to remove.
    std::vector<std::int32_t> m_olderWorkingNames;
    std::size_t m_olderAt = 0;
    std::int32_t m_fragmentNumber = 1;
    DocumentTitle m_title;
    SplitSummary m_summary;
    std::optional<std::uint64_t> m_sourceSize;
    std::uint64_t m_reportedConsumed = 0;
    std::int32_t m_reportedDocuments = -1;
    std::chrono::steady_clock::time_point m_reportedAt{};
};

SplitSummary SplitRun::run()
{
    try {
        return split();
    } catch (...) {
        nameStoppedFragments();
        throw;
    }
}

SplitSummary SplitRun::split()
{
    // The working names are recreated by every run, so a source under such a name would be
    // destroyed by the very run that reads it.
    if (isWorkingName(nameForMessage(m_sourceName.filename()))) {
        throw Refusal(Refusal::Reason::sourceHasWorkingName, m_sourceName,
            "the split writes its pieces as output<N>.txt and would destroy it; rename the file first");
    }
    // Two runs in one directory would recreate and rename each other's fragments.
    const platform::DirectoryLock lock(m_directory);
    // The source is opened first, so that a source that cannot be read leaves the directory
    // as it was.
    const std::size_t bufferSize
        = m_options.readBufferSize != 0 ? m_options.readBufferSize : TextReader::defaultBufferSize;
    std::optional<platform::NativeFile> input;
    if (m_options.sourceIsStandardInput) {
        input = platform::standardInput(m_sourceName);
    }
    TextReader source = input ? TextReader(std::move(*input), bufferSize) : TextReader(m_sourceName, bufferSize);
    m_source = source.identity();
    if (m_options.progress) {
        startProgress();
    }
    // What the export is comes from its first bytes, before anything is written.
    m_kind = &source.kind();
    m_fragment.encodeAs(*m_kind);
    createFragment(m_fragment);
    // Fills come every few megabytes, so a document longer than that shows its progress too,
    // and a line that never ends can still be stopped.
    source.beforeEachFill([this, &source] {
        stopIfAsked();
        fragment().returnBorrowed();
        reportProgress(source, m_fragmentNumber - 1);
    });

    // Known from the start for an export with a byte order mark or in UTF-16; otherwise the
    // first line that holds a marker in either encoding tells, and the lines before it are
    // copied as they are.
    const MarkerSet* markers = m_kind->byteOrderMark || isUtf16(m_kind->encoding) ? &utf8Markers : nullptr;

    while (!source.atEnd()) {
        stopIfAsked();
        // The lines before the next one that may hold a marker are copied as they stand, at once.
        if (markers != nullptr) {
            if (const std::string_view lines = source.readCrLfLinesUpTo(markers->stops); !lines.empty()) {
                fragment().writeBorrowed(lines);
                continue;
            }
        }
        std::string_view line = source.readPiece();
        if (source.lineContinues()) {
            if (copyLongLine(line, source, markers) == LongLine::titleOpen) {
                copyTitleLines(source, *markers);
            }
            continue;
        }
        if (markers == nullptr) {
            markers = windows1251Markers.anyIn(line) ? &windows1251Markers
                : utf8Markers.anyIn(line)            ? &utf8Markers
                                                     : nullptr;
            if (markers == nullptr) {
                copyLine(line, source);
                continue;
            }
            settleEncoding(source, *markers);
        }
        if (markers->date.foundIn(line)) {
            beginDocument(line, source);
        } else if (markers->title.foundIn(line)) {
            m_title.restart(m_fragmentNumber, titleEncoding());
            // The view dies at the next read, so the test is made before it.
            const bool titleComplete = markers->source.foundIn(line);
            copyLine(line, source);
            if (!titleComplete) {
                copyTitleLines(source, *markers);
            }
        } else {
            copyLine(line, source);
        }
    }

    m_summary.unreadTail = markers != nullptr
        ? source.unreadTail({markers->dateMarker})
        : source.unreadTail({windows1251Markers.dateMarker, utf8Markers.dateMarker});
    reportProgress(source, m_fragmentNumber - 1, true);
    source.close();
    finishFragment(fragment(), m_workingName, m_fragmentNumber);
    m_summary.fragments = m_fragmentNumber;
    m_summary.kind = source.kind();
    return m_summary;
}

SplitSummary SplitRun::stopped()
{
    m_summary.fragments = m_fragmentNumber - 1;
    m_summary.stopped = true;
    return m_summary;
}

// Most lines end in CR LF and stand in the reader's buffer just as the fragment needs them, so
// they go out from there; the writer copies only lines whose line end it has to make.
void SplitRun::copyLine(std::string_view line, const TextReader& source)
{
    if (const std::string_view asItStands = source.withCrLf(line); !asItStands.empty()) {
        fragment().writeBorrowed(asItStands);
    } else {
        fragment().writeLine(line);
    }
}

// A date-marker line finishes the fragment before it and is the first line of the next.
void SplitRun::beginDocument(std::string_view line, const TextReader& source)
{
    reportProgress(source, m_fragmentNumber);
    finishBeforeDocument(fragment(), m_workingName, m_fragmentNumber);
    advanceFragmentNumber();
    createFragment(fragment());
    copyLine(line, source);
}

// The lines after a title-marker line, up to the one with the source marker, are the title. A
// date-marker line ends it too, and begins the next document: a document whose source line is
// missing must not take the next one into its fragment.
void SplitRun::copyTitleLines(TextReader& source, const MarkerSet& markers)
{
    bool titleComplete = false;
    while (!titleComplete && !source.atEnd()) {
        // A title that runs on after its name is complete needs only the end.
        if (m_title.saturated()) {
            if (const std::string_view lines = source.readCrLfLinesUpTo(markers.stops); !lines.empty()) {
                fragment().writeBorrowed(lines);
                continue;
            }
        }
        const std::string_view line = source.readPiece();
        if (source.lineContinues()) {
            titleComplete = copyLongTitleLine(line, source, markers);
            continue;
        }
        if (markers.date.foundIn(line)) {
            beginDocument(line, source);
            return;
        }
        copyLine(line, source);
        m_title.append(line);
        titleComplete = markers.source.foundIn(line);
    }
}

namespace {

// The bytes before the piece of a line being read, as many as a marker that a piece boundary
// cuts can have there: the longest marker less one.
class Seam {
public:
    // True when the marker stands in the piece, or across the seam between it and the bytes
    // before it.
    bool holds(const Marker& marker, std::string_view piece) const
    {
        if (marker.foundIn(piece)) {
            return true;
        }
        const std::size_t before = std::min(m_bytes.size(), marker.size() - 1);
        std::string across(m_bytes, m_bytes.size() - before);
        across.append(piece.substr(0, marker.size() - 1));
        return marker.foundIn(across);
    }

    void after(std::string_view piece)
    {
        m_bytes.append(piece.substr(piece.size() - std::min(piece.size(), kept)));
        if (m_bytes.size() > kept) {
            m_bytes.erase(0, m_bytes.size() - kept);
        }
    }

private:
    static constexpr std::size_t kept = 64; // the UTF-8 source marker has 37 bytes
    std::string m_bytes;
};

// Which markers of one set a line holds, found as it streams by in pieces.
struct MarksFound {
    bool date = false;
    bool title = false;
    bool source = false;

    void lookIn(const MarkerSet& set, const Seam& seam, std::string_view piece)
    {
        date = date || seam.holds(set.date, piece);
        title = title || seam.holds(set.title, piece);
        source = source || seam.holds(set.source, piece);
    }
    bool any() const noexcept { return date || title || source; }
};

} // namespace

// A line longer than the read buffer streams through it, so that memory stays flat whatever
// the line's length: it is written to the current fragment piece by piece while its markers
// are looked for, and what the line is becomes known at its end. A date-marker line then moves
// on to the next fragment, read back from disk.
SplitRun::LongLine SplitRun::copyLongLine(std::string_view piece, TextReader& source, const MarkerSet*& markers)
{
    const std::uint64_t lineStart = fragment().flushedSize();
    Seam seam;
    MarksFound windows1251;
    MarksFound utf8;
    // A line known to hold the date marker is the next fragment's: a run stopped before its end
    // takes it back from this one. Any other stays, as far as it got.
    const auto dateSeen = [&] {
        return markers == &windows1251Markers ? windows1251.date
            : markers == &utf8Markers         ? utf8.date
                                              : windows1251.date || utf8.date;
    };
    try {
        for (;;) {
            if (markers != &utf8Markers) {
                windows1251.lookIn(windows1251Markers, seam, piece);
            }
            if (markers != &windows1251Markers) {
                utf8.lookIn(utf8Markers, seam, piece);
            }
            if (dateSeen()) {
                m_lineStart = lineStart;
            }
            if (!source.lineContinues()) {
                fragment().writeLine(piece);
                break;
            }
            fragment().writeText(piece);
            // The piece dies at the next read.
            seam.after(piece);
            piece = source.readPiece();
        }
    } catch (const Error&) {
        if (m_lineStart) {
            m_lineStart.reset();
            try {
                fragment().cutBack(lineStart);
            } catch (const IoError&) {
                // The line stays in the fragment that the error names.
            }
        }
        throw;
    }
    m_lineStart.reset();
    if (markers == nullptr) {
        markers = windows1251.any() ? &windows1251Markers : utf8.any() ? &utf8Markers : nullptr;
        if (markers == nullptr) {
            return LongLine::plain;
        }
        settleEncoding(source, *markers);
    }
    const MarksFound& found = markers == &windows1251Markers ? windows1251 : utf8;
    if (found.date) {
        reportProgress(source, m_fragmentNumber);
        moveLineToNextFragment(lineStart);
        return LongLine::date;
    }
    if (found.title) {
        m_title.restart(m_fragmentNumber, titleEncoding());
        return found.source ? LongLine::titleComplete : LongLine::titleOpen;
    }
    return LongLine::plain;
}

// A title line longer than the read buffer: each piece goes to the fragment and to the title,
// which keeps only what the name can still use. A line that turns out to hold the date marker
// takes back what it gave the title and moves on to the next fragment. True when the title
// ends with the line.
bool SplitRun::copyLongTitleLine(std::string_view piece, TextReader& source, const MarkerSet& markers)
{
    const std::uint64_t lineStart = fragment().flushedSize();
    const DocumentTitle before = m_title;
    Seam seam;
    bool sourceFound = false;
    bool dateFound = false;
    for (;;) {
        sourceFound = sourceFound || seam.holds(markers.source, piece);
        dateFound = dateFound || seam.holds(markers.date, piece);
        m_title.append(piece);
        if (!source.lineContinues()) {
            fragment().writeLine(piece);
            if (dateFound) {
                m_title = before;
                reportProgress(source, m_fragmentNumber);
                moveLineToNextFragment(lineStart);
                return true;
            }
            return sourceFound;
        }
        fragment().writeText(piece);
        seam.after(piece);
        piece = source.readPiece();
    }
}

// The current fragment is finished without the line that begins the next one: the next is
// created first (so its working name is recreated a moment earlier than usual), the line's
// bytes are copied there, and then the current one is cut and renamed. Whatever stops the
// move, the line is cut back from the fragment before it, so that each file holds only the
// leading bytes of its own fragment.
void SplitRun::moveLineToNextFragment(std::uint64_t lineStart)
{
    if (!m_spare) {
        m_spare.emplace();
        m_spare->encodeAs(*m_kind);
    }
    TextWriter& finishing = fragment();
    TextWriter& next = &finishing == &m_fragment ? *m_spare : m_fragment;
    const std::string finishingName = m_workingName;
    const std::int32_t finishingNumber = m_fragmentNumber;
    bool nextNamed = false; // the error names the next fragment, which then stays for it to name
    try {
        try {
            advanceFragmentNumber();
            createFragment(next);
            finishing.copyTailTo(lineStart, next);
        } catch (const Error& error) {
            nextNamed = next.isOpen() && error.fileName() == next.name();
            const auto* ioError = dynamic_cast<const IoError*>(&error);
            cutBackLine(finishing, lineStart, finishingName, finishingNumber, ioError != nullptr ? ioError->code() : 0);
            throw;
        }
        cutBackLine(finishing, lineStart, finishingName, finishingNumber, 0);
        m_active = &next;
        finishBeforeDocument(finishing, finishingName, finishingNumber);
    } catch (const Error&) {
        if (nextNamed) {
            throw; // what of the line reached it stands under its working name, once given one
        }
        // The run stops with the fragment it was finishing; the next one, made early for the
        // line, is of no use and goes again.
        const std::optional<platform::FileIdentity> made = next.identity();
        next.abandon();
        try {
            if (made && platform::identityOf(m_directory, m_workingName) == made) {
                platform::erase(m_directory, m_workingName);
            }
        } catch (const IoError&) {
            // It stays, incomplete, under its working name.
        }
        throw;
    }
}

// Takes the long line that begins the next fragment back from the one before it. Where that
// fails, the line stays at the fragment's end, and the run stops saying so; `cause` is the code
// of what kept the line from moving, or 0.
void SplitRun::cutBackLine(
    TextWriter& writer, std::uint64_t lineStart, const std::string& workingName, std::int32_t number, int cause)
{
    try {
        writer.cutBack(lineStart);
    } catch (const IoError& error) {
        const int code = cause != 0 ? cause : error.code();
        throw Refusal(Refusal::Reason::lineLeftBehind, workingName, "holds at its end, after fragment "
            + std::to_string(number) + ", the first line of fragment " + std::to_string(number + 1)
            + ", longer than the read buffer, which could be neither moved there nor cut back ("
            + ioErrorMessage(code) + "); the split stopped: split again once the cause is mended");
    }
}

void SplitRun::advanceFragmentNumber()
{
    if (m_fragmentNumber == std::numeric_limits<std::int32_t>::max()) {
        throw Refusal(
            Refusal::Reason::tooManyDocuments, m_sourceName, "it holds more documents than a run can number");
    }
    ++m_fragmentNumber;
}

void SplitRun::startProgress()
{
    std::error_code notARegularFile;
    // Read from the standard input, the name only labels the source.
    if (!m_options.sourceIsStandardInput && std::filesystem::is_regular_file(m_sourceName, notARegularFile)) {
        const std::uintmax_t bytes = std::filesystem::file_size(m_sourceName, notARegularFile);
        if (!notARegularFile) {
            m_sourceSize = bytes;
        }
    }
}

// Looking at the clock once per document costs far less than the file the document becomes.
void SplitRun::reportProgress(const TextReader& source, std::int32_t documents, bool atEnd)
{
    if (!m_options.progress) {
        return;
    }
    // Nothing new, or (before the end) nothing consumed yet since the last report.
    const std::uint64_t consumed = source.consumed();
    if (consumed == m_reportedConsumed && (!atEnd || documents == m_reportedDocuments)) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!atEnd && now - m_reportedAt < progressInterval) {
        return;
    }
    m_reportedAt = now;
    m_reportedConsumed = consumed;
    m_reportedDocuments = documents;
    m_options.progress(ReadProgress{consumed, m_sourceSize, documents});
}

// Fresh creation: an older file under the working name is removed if it can be, and the name
// is then created exclusively, so that nothing planted under it meanwhile is opened. Only a name
// that cannot be removed (a read-only file, a directory, a link to nothing, another user's file
// in a sticky directory) is opened as it stands, for the create to report why; nothing is
// written into a file that the run could not take away again.
void SplitRun::createFragment(TextWriter& into)
{
    m_workingName = workingName(m_fragmentNumber);
    if (m_unnamedFiles == Unnamed::unknown) {
        m_unnamedFiles = platform::unnamedFilesAvailable() ? Unnamed::used : Unnamed::unavailable;
        if (m_unnamedFiles == Unnamed::used) {
            platform::forEachEntry(m_directory, [this](std::string_view name) {
                if (const std::optional<std::int32_t> number = workingNumberOf(name)) {
                    m_olderWorkingNames.push_back(*number);
                }
            });
            std::sort(m_olderWorkingNames.begin(), m_olderWorkingNames.end());
        }
    }
    // An older file under the working name goes the way it always went, so that the
    // directory ends as it did; the name is then this fragment's from the start.
    if (m_unnamedFiles == Unnamed::used && !isOlderWorkingName()) {
        bool unsupported = false;
        if (into.createUnnamed(m_directory, m_workingName, unsupported)) {
            return;
        }
        // Any other refusal is met, and reported, by the ordinary way.
        if (unsupported) {
            m_unnamedFiles = Unnamed::unavailable;
        }
    }
    createNamedFragment(into);
}

bool SplitRun::isOlderWorkingName()
{
    while (m_olderAt < m_olderWorkingNames.size() && m_olderWorkingNames[m_olderAt] < m_fragmentNumber) {
        ++m_olderAt;
    }
    return m_olderAt < m_olderWorkingNames.size() && m_olderWorkingNames[m_olderAt] == m_fragmentNumber;
}

// An older file under the working name goes, unless it cannot be opened or removed (which
// the caller then meets, told in `notRemoved` the code of a removal that failed); the source
// under that name is refused.
bool SplitRun::removeOlderWorkingName(const std::string& name, int& notRemoved)
{
    std::optional<platform::FileIdentity> existing;
    try {
        existing = platform::identityOf(m_directory, name);
    } catch (const IoError& error) {
        // A lookup names no file; this one is a step of creating the fragment.
        throw IoError(error.code(), FileOperation::create, name);
    }
    if (existing && m_source && *existing == *m_source) {
        throw Refusal(Refusal::Reason::sourceIsWorkingFile, m_sourceName, "it is the same file as " + name
            + ", which the split recreates; copy it under another name first");
    }
    if (!platform::opensForReading(m_directory, name)) {
        return false;
    }
    try {
        platform::erase(m_directory, name);
    } catch (const IoError& error) {
        notRemoved = error.code();
        return false;
    }
    return true;
}

void SplitRun::createNamedFragment(TextWriter& into)
{
    // Each lost race means that someone made the name again between the erase and the create.
    constexpr int attempts = 8;
    int notRemoved = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The name is almost always free, and then one step makes the file: looking the name
        // up first would cost a search of a directory that grows by a file per document.
        if (into.createNew(m_directory, m_workingName)) {
            return;
        }
        if (!removeOlderWorkingName(m_workingName, notRemoved)) {
            break;
        }
    }
    into.create(m_directory, m_workingName, m_source, notRemoved);
}

// The name as the system was asked for it, which differs from the final name where that was cut
// to fit; the final name itself where the system could not be asked.
std::string SplitRun::shownNameOf(const std::string& finalName, const std::optional<std::filesystem::path>& nativeName) const
{
    if (nativeName) {
        try {
            return nameForMessage(*nativeName);
        } catch (const std::exception&) {
            // A Windows name with an unpaired surrogate has no UTF-8 form; the text it was
            // made from has one.
        }
    }
    return toUtf8(finalName, titleEncoding());
}

// What both ways of finishing a fragment end with: the notice of a name it could not take, and
// the fragment to the caller's observer under the name it now has.
void SplitRun::reportFinished(DueName& due, bool named, const std::string& workingName, std::int32_t number)
{
    std::filesystem::path endedUnder = workingName;
    if (named) {
        endedUnder = std::move(*due.nativeName);
    } else {
        ++m_summary.failedRenames;
        if (m_options.notice) {
            const std::string shownName = shownNameOf(due.finalName, due.nativeName);
            m_options.notice(RenameFailure{workingName, due.finalName, shownName, due.failure});
        }
    }
    if (m_options.observer) {
        m_options.observer(FinishedFragment{number, workingName, endedUnder});
    }
}

// What both ways of finishing a fragment begin with: its bytes passed on, and the name it is due
// in the run's encoding and on this system (nothing there, with the reason, for a name the
// system cannot hold).
SplitRun::DueName SplitRun::flushAndNameDue(TextWriter& writer)
{
    writer.flush();
    DueName due{m_title.deriveFinalName(), std::nullopt, 0};
    try {
        due.nativeName = platform::nativeFileName(due.finalName, titleEncoding());
    } catch (const IoError& error) {
        due.failure = error.code();
    }
    return due;
}

// The final name is derived once here, whichever way the fragment then takes it: the title
// holds the name afterwards, for a document without a title of its own.
void SplitRun::finishFragment(TextWriter& writer, const std::string& workingName, std::int32_t number)
{
    DueName due = flushAndNameDue(writer);
    if (writer.unnamed()) {
        finishUnnamedFragment(writer, due, workingName, number);
    } else {
        finishNamedFragment(writer, due, workingName, number);
    }
}

// Before the first document the export may hold no line at all, and then fragment 1 is no
// fragment: it goes, and is not reported. Its name is still derived, for the title rules go on
// from it (a later document without a title is named after ".txt").
void SplitRun::finishBeforeDocument(TextWriter& writer, const std::string& workingName, std::int32_t number)
{
    if (number == 1 && writer.holdsNoText()) {
        removeEmptyFirstFragment(writer, workingName);
    } else {
        finishFragment(writer, workingName, number);
    }
}

void SplitRun::removeEmptyFirstFragment(TextWriter& writer, const std::string& workingName)
{
    m_title.deriveFinalName();
    const std::optional<platform::FileIdentity> made = writer.identity();
    const bool named = !writer.unnamed();
    // Nothing of it is worth writing; a fragment without a name is freed with its close.
    writer.abandon();
    bool removed = true;
    if (named) {
        try {
            if (made && platform::identityOf(m_directory, workingName) == made) {
                platform::erase(m_directory, workingName);
            }
        } catch (const IoError&) {
            // An erase may fail after its work; where the name still leads to the fragment, it
            // stays, empty, under its working name, which the next run recreates.
            try {
                removed = !(made && platform::identityOf(m_directory, workingName) == made);
            } catch (const IoError&) {
                // Which file the name leads to is unknown: it is not reported as one that stands.
            }
        }
    }
    m_summary.firstFragmentRemoved = removed;
    if (!removed && m_options.observer) {
        const std::filesystem::path stays = workingName;
        m_options.observer(FinishedFragment{1, workingName, stays});
    }
}

// The fragment is renamed by what the run holds open, so that a file put under the working
// name by someone else never takes the document's name; where the system cannot do that, the
// working name is checked to still be the fragment just before it is renamed by name. Either
// way the final name stands on the fragment only once its close has succeeded: file systems
// that write behind (network, FUSE, quotas) report a failed write at the close.
void SplitRun::finishNamedFragment(TextWriter& writer, DueName& due, const std::string& workingName, std::int32_t number)
{
    std::optional<std::filesystem::path>& nativeName = due.nativeName;
    int& failure = due.failure;
    const std::optional<platform::FileIdentity> written = writer.identity();
    bool named = false;
    bool renameByName = false; // the system cannot rename what the run holds open
    if (nativeName) {
        try {
            named = written && platform::nameOpenFile(m_directory, writer.file(), *nativeName);
            renameByName = !named;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    try {
        writer.close();
    } catch (const Error&) {
        // The incomplete fragment keeps only the working name, which the error gives.
        if (named) {
            platform::undoRename(m_directory, *written, workingName, *nativeName);
        }
        throw;
    }
    bool renamed = false;
    if (named) {
        try {
            platform::completeRename(m_directory, *written, workingName, *nativeName);
            renamed = true;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    std::optional<platform::FileIdentity> underWorkingName = written;
    if (!renamed && written) {
        try {
            underWorkingName = platform::identityOf(m_directory, workingName);
        } catch (const IoError& error) {
            // Which file the name leads to is unknown: it is not renamed, and not given up for lost.
            failure = error.code();
            renameByName = false;
        }
    }
    if (underWorkingName != written) {
        throw Refusal(Refusal::Reason::fragmentReplaced, workingName, "was replaced by another file while the split"
            " wrote it, and the fragment could not take its final name; the text of fragment "
            + std::to_string(number) + " is lost and the split stopped");
    }
    if (renameByName) {
        try {
            platform::renameNoReplace(m_directory, workingName, *nativeName);
            renamed = true;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    reportFinished(due, renamed, workingName, number);
}

// The fragment has no name until it is complete: its bytes are passed on and its first
// descriptor closed, which is where network and FUSE file systems report what they failed to
// write, while a second descriptor keeps the file. Only then is it linked to its final name,
// or, where that cannot be, to its working name, and reported as a failed rename always was.
void SplitRun::finishUnnamedFragment(TextWriter& writer, DueName& due, const std::string& workingName, std::int32_t number)
{
    std::optional<std::filesystem::path>& nativeName = due.nativeName;
    int& failure = due.failure;
    platform::NativeFile held;
    try {
        held = platform::duplicate(writer.file());
    } catch (const IoError&) {
        // No descriptor left for the second one: the fragment takes its working name and is
        // finished as a named one.
        giveWorkingName(writer.file(), workingName, number);
        writer.named();
        finishNamedFragment(writer, due, workingName, number);
        return;
    }
    try {
        writer.close();
    } catch (const Error&) {
        // Incomplete: under its working name only, which the error names.
        giveWorkingName(held, workingName, number);
        throw;
    }
    bool named = false;
    if (nativeName) {
        try {
            platform::linkUnnamed(m_directory, held, *nativeName);
            named = true;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    if (!named) {
        giveWorkingName(held, workingName, number);
    }
    const std::optional<platform::FileIdentity> written = held.identity();
    try {
        held.close();
    } catch (const IoError& error) {
        // The first close went well, so this one reports what nothing wrote; yet an error at a
        // close takes the final name away, and the message names where the fragment stays.
        std::filesystem::path standsUnder = named ? *nativeName : std::filesystem::path(workingName);
        if (named && written) {
            try {
                if (platform::identityOf(m_directory, *nativeName) == written) {
                    platform::renameNoReplace(m_directory, *nativeName, workingName);
                    standsUnder = workingName;
                }
            } catch (const IoError&) {
                // It keeps the final name, which the message gives.
            }
        }
        throw IoError(error.code(), FileOperation::close, standsUnder);
    }
    reportFinished(due, named, workingName, number);
}

// The working name is free but for what somebody put there during the run, which is treated
// as fresh creation treats an older file: removed if it can be, never replaced by the link.
// Raises when the fragment can have no name at all; it is then lost (the kernel frees it),
// and its text is still in the source, which the run never changes.
void SplitRun::giveWorkingName(const platform::NativeFile& file, const std::string& workingName, std::int32_t number)
{
    constexpr int attempts = 8;
    bool linked = false;
    for (int attempt = 0; attempt < attempts && !linked; ++attempt) {
        try {
            platform::linkUnnamed(m_directory, file, workingName);
            linked = true;
        } catch (const IoError& error) {
            if (error.code() != ioerror::alreadyExists) {
                throw;
            }
            int notRemoved = 0;
            if (!removeOlderWorkingName(workingName, notRemoved)) {
                break;
            }
        }
    }
    if (!linked) {
        throw Refusal(Refusal::Reason::fragmentReplaced, workingName, "was put there by another program while the"
            " split wrote fragment " + std::to_string(number) + ", and cannot be removed; the fragment has no name,"
            " so its text is kept only in the source, and the split stopped");
    }
}

// A fragment that an error stopped stands under its working name, as one created under it does.
void SplitRun::nameStoppedFragments() noexcept
{
    for (TextWriter* writer : {&m_fragment, m_spare ? &*m_spare : nullptr}) {
        if (writer == nullptr || !writer->isOpen() || !writer->unnamed()) {
            continue;
        }
        try {
            giveWorkingName(writer->file(), writer->name().string(), 0);
            writer->named();
        } catch (...) {
            // The error that stopped the run is the one to tell.
        }
    }
}

} // namespace

SplitSummary splitRun(
    const std::filesystem::path& source, const platform::Directory& directory, const SplitOptions& options)
{
    SplitRun run(source, directory, options);
    try {
        return run.run();
    } catch (const StopRequested&) {
        return run.stopped();
    }
}

} // namespace splitter
