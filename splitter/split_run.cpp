#include "splitter/split_run.h"

#include "splitter/document_cutter.h"
#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/fragment_store.h"
#include "splitter/marker.h"
#include "splitter/text_file.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace splitter {

namespace {

// Leaves the run from wherever SplitOptions::stop is seen, a refill of the source included.
struct StopRequested {};

// The run joins three parts: the reader gives lines, the cutter says what each line is to the
// fragments, and the store keeps the fragments' files. Progress and the stop are the run's own.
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
    SplitSummary summarised(std::int32_t fragments);
    SplitSummary split();
    void copyLine(std::string_view line, const TextReader& source);
    void beginDocument(std::string_view line, const TextReader& source);
    void copyLongLine(std::string_view piece, TextReader& source);
    std::int32_t nextFragmentNumber() const;
    void report(const StoredFragment& fragment);
    // For an export without a byte order mark, once a line has shown which markers it holds.
    void settleEncoding(TextReader& source, const Cut& cut) const
    {
        if (cut.encodingSettled) {
            source.settleEncoding(*m_cutter->markerEncoding());
        }
    }
    // Of the titles and names: the run's text of a UTF-16 export is UTF-8.
    TextEncoding titleEncoding() const { return textEncodingOf(m_kind->encoding); }
    TextWriter& fragment() noexcept { return m_store->fragment(); }
    void startProgress();
    // Tells the caller how far the run has got, unless it did so less than an interval ago.
    void reportProgress(const TextReader& source, std::int32_t documents, bool atEnd = false);
    void stopIfAsked()
    {
        if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
            // A long date line still being read is the next fragment's.
            m_store->stop(m_lineStart);
            m_summary.kind = *m_kind;
            throw StopRequested{};
        }
    }

    const std::filesystem::path& m_sourceName;
    const platform::Directory& m_directory; // where the fragments go; the source is found as given
    const SplitOptions& m_options;
    // A member, so that after an error the fragments it holds can still be named.
    std::optional<FragmentStore> m_store;
    std::optional<DocumentCutter> m_cutter;
    const ExportKind* m_kind = nullptr;
    std::int32_t m_fragmentNumber = 1;
    std::optional<std::uint64_t> m_lineStart; // where a long date line being read began in its fragment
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
        if (m_store) {
            // The fragments still being named behind were finished before this error on one
            // thread, and are reported first; an error among them came first, and is the one told.
            const std::exception_ptr earlier = m_store->finishInFlight();
            m_store->nameStoppedFragments();
            if (earlier) {
                std::rethrow_exception(earlier);
            }
        }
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
    const bool overlapping = !runsSingleThreaded(m_options);
    // Two runs in one directory would recreate and rename each other's fragments.
    m_store.emplace(m_directory, m_sourceName, overlapping,
        [this](const StoredFragment& fragment) { report(fragment); });
    // The source is opened first, so that a source that cannot be read leaves the directory
    // as it was.
    const std::size_t bufferSize
        = m_options.readBufferSize != 0 ? m_options.readBufferSize : TextReader::defaultBufferSize;
    // A source on disk is read ahead on a thread of its own while this one cuts and writes;
    // the standard input is read as the run asks for it, for it may be a pipe or a terminal.
    TextReader source = m_options.sourceIsStandardInput
        ? TextReader::standardInput(m_sourceName, bufferSize)
        : TextReader(m_sourceName, bufferSize, overlapping);
    if (m_options.progress) {
        startProgress();
    }
    // What the export is comes from its first bytes, before anything is written.
    m_kind = &source.kind();
    m_store->prepare(*m_kind, source.identity());
    m_store->begin(m_fragmentNumber);
    m_cutter.emplace(*m_kind);
    // Fills come every few megabytes, so a document longer than that shows its progress too,
    // and a line that never ends can still be stopped.
    source.beforeEachFill([this, &source] {
        stopIfAsked();
        fragment().returnBorrowed();
        reportProgress(source, m_fragmentNumber - 1);
    });

    while (!source.atEnd()) {
        stopIfAsked();
        // The lines before the next one that may hold a marker are copied as they stand, at once.
        if (const StopSequences* stops = m_cutter->plainLineStops()) {
            if (const std::string_view lines = source.readCrLfLinesUpTo(*stops); !lines.empty()) {
                fragment().writeBorrowed(lines);
                continue;
            }
        }
        const std::string_view line = source.readPiece();
        if (source.lineContinues()) {
            copyLongLine(line, source);
            continue;
        }
        const Cut cut = m_cutter->line(line);
        settleEncoding(source, cut);
        if (cut.role == LineRole::documentBegins) {
            beginDocument(line, source);
        } else {
            copyLine(line, source);
        }
    }

    const std::optional<Encoding> markersIn = m_cutter->markerEncoding();
    m_summary.unreadTail = markersIn == Encoding::windows1251 ? source.unreadTail({markers::windows1251Date})
        : markersIn                                          ? source.unreadTail({markers::utf8Date})
                                                             : source.unreadTail({markers::windows1251Date, markers::utf8Date});
    reportProgress(source, m_fragmentNumber - 1, true);
    source.close();
    m_store->commit(m_cutter->finalName(), titleEncoding());
    m_store->finishCommitted();
    m_summary.kind = source.kind();
    return summarised(m_fragmentNumber);
}

SplitSummary SplitRun::stopped()
{
    m_summary.stopped = true;
    m_summary.unfinishedFragment = workingName(m_fragmentNumber);
    return summarised(m_fragmentNumber - 1);
}

SplitSummary SplitRun::summarised(std::int32_t fragments)
{
    m_summary.fragments = fragments;
    m_summary.documents = fragments > 0 ? fragments - 1 : 0;
    m_summary.fragmentFiles = fragments - (m_summary.firstFragmentRemoved ? 1 : 0);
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
    m_store->commitBeforeDocument(m_cutter->finalName(), titleEncoding());
    m_fragmentNumber = nextFragmentNumber();
    m_store->begin(m_fragmentNumber);
    copyLine(line, source);
}

// A line longer than the read buffer streams through it, so that memory stays flat whatever
// the line's length: it is written to the current fragment piece by piece, and what it is
// becomes known at its end. A date-marker line then moves on to the next fragment, read back
// from disk.
void SplitRun::copyLongLine(std::string_view piece, TextReader& source)
{
    const std::uint64_t lineStart = fragment().flushedSize();
    Cut cut;
    try {
        for (;;) {
            const bool last = !source.lineContinues();
            cut = m_cutter->piece(piece, last);
            // A line known to hold the date marker is the next fragment's: a run stopped before
            // its end takes it back from this one. Any other stays, as far as it got.
            if (cut.role == LineRole::documentBegins) {
                m_lineStart = lineStart;
            }
            if (last) {
                fragment().writeLine(piece);
                break;
            }
            fragment().writeText(piece);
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
    settleEncoding(source, cut);
    if (cut.role == LineRole::documentBegins) {
        reportProgress(source, m_fragmentNumber);
        const std::int32_t next = nextFragmentNumber();
        m_store->moveLineOn(lineStart, next, m_cutter->finalName(), titleEncoding());
        m_fragmentNumber = next;
    }
}

// The cutter has counted the document that begins; the fragments take its number once it fits.
std::int32_t SplitRun::nextFragmentNumber() const
{
    if (m_cutter->fragmentNumber() > std::numeric_limits<std::int32_t>::max()) {
        throw Refusal(
            Refusal::Reason::tooManyDocuments, m_sourceName, "it holds more documents than a run can number");
    }
    return static_cast<std::int32_t>(m_cutter->fragmentNumber());
}

// A fragment the store finished goes to the caller: a name it could not take as a notice, and
// the fragment itself to the observer under the name it now has.
void SplitRun::report(const StoredFragment& fragment)
{
    switch (fragment.end) {
    case StoredFragment::End::removed:
        m_summary.firstFragmentRemoved = true;
        return;
    case StoredFragment::End::keptWorkingName:
        ++m_summary.failedRenames;
        if (m_options.notice) {
            m_options.notice(RenameFailure{fragment.workingName, fragment.finalName, fragment.shownName,
                fragment.failure ? fragment.failure->cause() : Cause::other,
                fragment.failure ? fragment.failure->nativeCode() : 0});
        }
        break;
    case StoredFragment::End::renamed:
    case StoredFragment::End::leftEmpty:
        break;
    }
    if (fragment.number == 1) {
        m_summary.firstFragment = fragment.name;
    }
    if (m_options.observer) {
        m_options.observer(FinishedFragment{fragment.number, fragment.workingName, fragment.name});
    }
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

} // namespace

bool runsSingleThreaded(const SplitOptions& options)
{
    if (options.singleThreaded || !platform::overlappingPays()) {
        return true;
    }
    const char* asked = std::getenv("DOCSPLITTER_SINGLE_THREADED");
    return asked != nullptr && *asked != '\0' && std::string_view(asked) != "0";
}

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
