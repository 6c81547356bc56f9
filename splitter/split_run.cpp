#include "splitter/split_run.h"

#include "splitter/crlf_scan.h"
#include "splitter/error.h"
#include "splitter/fragment_name.h"
#include "splitter/marker.h"
#include "splitter/platform.h"
#include "splitter/text_file.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace splitter {

namespace {

// The three markers, in Windows-1251: "Дата в Ми", "Название документа", "Источник публикации".
constexpr std::string_view dateMarker = "\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8";
constexpr std::string_view titleMarker
    = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
constexpr std::string_view sourceMarker
    = "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8";

// The scan of the source stops at the beginnings of all three markers, so that only the lines
// that may hold one are looked at one by one; the others go out in runs, as they stand.
constexpr ScanStops markerBeginnings{dateMarker, titleMarker, sourceMarker};

constexpr std::string_view lineEnd = "\r\n";

// Leaves the run from wherever SplitOptions::stop is seen, a refill of the source included.
struct StopRequested {};

class SplitRun {
public:
    SplitRun(const std::filesystem::path& source, const SplitOptions& options)
        : m_sourceName(source)
        , m_options(options)
    {
    }

    SplitSummary run();
    // After a StopRequested: the fragment under way stays under its working name.
    SplitSummary stopped();

private:
    void createFragment();
    void finishFragment();
    void copyLine(std::string_view line, const TextReader& source);
    void reportProgressOf(TextReader& source) const;
    // The fragment under way is closed here, while what it still holds of the source's buffer
    // and the directory's lock are there.
    void stopIfAsked()
    {
        if (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed)) {
            m_fragment.close();
            throw StopRequested{};
        }
    }

    const std::filesystem::path& m_sourceName;
    const SplitOptions& m_options;
    std::optional<platform::FileIdentity> m_source;
    TextWriter m_fragment;
    std::string m_workingName;
    std::int32_t m_fragmentNumber = 1;
    DocumentTitle m_title;
    SplitSummary m_summary;
};

SplitSummary SplitRun::run()
{
    // The working names are recreated by every run, so a source under such a name would be
    // destroyed by the very run that reads it.
    if (isWorkingName(nameForMessage(m_sourceName.filename()))) {
        throw SourceRefusedError(m_sourceName,
            "the split writes its pieces as output<N>.txt and would destroy it; rename the file first");
    }
    // Two runs in one directory would recreate and rename each other's fragments.
    const platform::DirectoryLock lock;
    // The source is opened first, so that a source that cannot be read leaves the directory
    // as it was.
    const std::size_t bufferSize
        = m_options.readBufferSize != 0 ? m_options.readBufferSize : TextReader::defaultBufferSize;
    std::optional<platform::NativeFile> input;
    if (m_options.sourceIsStandardInput) {
        input = concerning(FileOperation::open, m_sourceName, platform::standardInput);
    }
    TextReader source
        = input ? TextReader(std::move(*input), m_sourceName, bufferSize) : TextReader(m_sourceName, bufferSize);
    m_source = source.identity();
    if (m_options.progress) {
        reportProgressOf(source);
    }
    createFragment();
    source.beforeRefill([this] {
        stopIfAsked();
        m_fragment.writeOutSlice();
    });

    const Marker date(dateMarker);
    const Marker title(titleMarker);
    const Marker sourceLine(sourceMarker);

    while (!source.atEnd()) {
        stopIfAsked();
        // The lines before the next one that may hold a marker are copied as they stand, at once.
        if (const std::string_view lines = source.readCrLfLines(markerBeginnings); !lines.empty()) {
            m_fragment.writeSlice(lines);
            continue;
        }
        std::string_view line = source.readLine();
        if (date.foundIn(line)) {
            finishFragment();
            if (m_fragmentNumber == std::numeric_limits<std::int32_t>::max()) {
                throw SourceError(m_sourceName, "The source holds more documents than a run can number",
                    "it holds more documents than a run can number");
            }
            ++m_fragmentNumber;
            createFragment();
            copyLine(line, source);
        } else if (title.foundIn(line)) {
            m_title.restart(m_fragmentNumber);
            copyLine(line, source);
            // The view dies at the next read, so the test is made before it.
            bool titleComplete = sourceLine.foundIn(line);
            while (!titleComplete && !source.atEnd()) {
                // A title that runs on after its name is complete needs only the end.
                if (m_title.saturated()) {
                    if (const std::string_view lines = source.readCrLfLines(markerBeginnings); !lines.empty()) {
                        m_fragment.writeSlice(lines);
                        continue;
                    }
                }
                line = source.readLine();
                copyLine(line, source);
                m_title.append(line);
                titleComplete = sourceLine.foundIn(line);
            }
        } else {
            copyLine(line, source);
        }
    }

    source.close();
    finishFragment();
    m_summary.fragments = m_fragmentNumber;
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
    if (source.lineEndsInCrLf()) {
        m_fragment.writeSlice({line.data(), line.size() + lineEnd.size()});
    } else {
        m_fragment.writeLine(line);
    }
}

void SplitRun::reportProgressOf(TextReader& source) const
{
    std::optional<std::uint64_t> size;
    std::error_code notARegularFile;
    // Read from the standard input, the name only labels the source.
    if (!m_options.sourceIsStandardInput && std::filesystem::is_regular_file(m_sourceName, notARegularFile)) {
        const std::uintmax_t bytes = std::filesystem::file_size(m_sourceName, notARegularFile);
        if (!notARegularFile) {
            size = bytes;
        }
    }
    source.setRefillListener([&observer = m_options.progress, size](std::uint64_t bytesRead) {
        observer(ReadProgress{bytesRead, size});
    });
}

// Fresh creation: an older file under the working name is removed if it can be, and the name
// is then created exclusively, so that nothing planted under it meanwhile is opened. Only a name
// that cannot be removed (a read-only file, a directory, a link to nothing, another user's file
// in a sticky directory) is opened as it stands, for the create to report why, or to empty it
// where the system lets a file be emptied but not removed.
void SplitRun::createFragment()
{
    m_workingName = workingName(m_fragmentNumber);
    // Each lost race means that someone made the name again between the erase and the create.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The name is almost always free, and then one step makes the file: looking the name
        // up first would cost a search of a directory that grows by a file per document.
        if (m_fragment.createNew(m_workingName)) {
            return;
        }
        const auto existing = platform::identityOf(m_workingName);
        if (existing && m_source && *existing == *m_source) {
            throw SourceRefusedError(m_sourceName, "it is the same file as " + m_workingName
                + ", which the split recreates; copy it under another name first");
        }
        try {
            platform::openForReading(m_workingName).close();
            platform::erase(m_workingName);
        } catch (const IoError&) {
            break;
        }
    }
    m_fragment.create(m_workingName, m_source);
}

// The fragment is renamed by what the run holds open, so that a file put under the working
// name by someone else never takes the document's name; where the system cannot do that, the
// working name is checked to still be the fragment just before it is renamed by name.
void SplitRun::finishFragment()
{
    m_fragment.flush();
    const std::string& finalName = m_title.deriveFinalName();
    std::optional<std::filesystem::path> nativeName;
    int failure = 0;
    try {
        nativeName = platform::nativeFileName(finalName);
    } catch (const IoError& error) {
        failure = error.code();
    }
    bool renamed = false;
    bool renameByName = false; // the system cannot rename what the run holds open
    if (nativeName) {
        try {
            renamed = platform::renameOpenFile(m_fragment.file(), m_workingName, *nativeName);
            renameByName = !renamed;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    // Only a fragment that still needs its working name is asked which file it is.
    const std::optional<platform::FileIdentity> written = renamed ? std::nullopt : m_fragment.identity();
    m_fragment.close();
    if (!renamed && written && platform::identityOf(m_workingName) != written) {
        throw FragmentReplacedError(m_workingName, "was replaced by another file while the split wrote it,"
            " and the fragment could not take its final name; the text of fragment "
            + std::to_string(m_fragmentNumber) + " is lost and the split stopped");
    }
    if (renameByName) {
        try {
            platform::renameNoReplace(m_workingName, *nativeName);
            renamed = true;
        } catch (const IoError& error) {
            failure = error.code();
        }
    }
    std::filesystem::path endedUnder = m_workingName;
    if (renamed) {
        endedUnder = std::move(*nativeName);
    } else {
        ++m_summary.failedRenames;
        if (m_options.notice) {
            m_options.notice(RenameFailure{m_workingName, finalName, failure});
        }
    }
    if (m_options.observer) {
        m_options.observer(FinishedFragment{m_fragmentNumber, m_workingName, endedUnder});
    }
}

} // namespace

SplitSummary splitRun(const std::filesystem::path& source, const SplitOptions& options)
{
    SplitRun run(source, options);
    try {
        return run.run();
    } catch (const StopRequested&) {
        return run.stopped();
    }
}

SplitSummary splitRun(const std::filesystem::path& source, const RenameFailureNotice& notice)
{
    return splitRun(source, SplitOptions{.notice = notice, .observer = {}, .progress = {}});
}

SplitSummary splitRun(const std::filesystem::path& source, const RenameFailureNotice& notice,
    const FragmentObserver& observer)
{
    return splitRun(source, SplitOptions{.notice = notice, .observer = observer, .progress = {}});
}

} // namespace splitter
