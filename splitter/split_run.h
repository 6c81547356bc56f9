#pragma once

#include "splitter/error.h"
#include "splitter/export_encoding.h"
#include "splitter/platform.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

// Reported when a finished fragment cannot take its final name; it then keeps its working name.
struct RenameFailure {
    std::string_view workingName;
    std::string_view finalName; // in the encoding the run works in for this export, ".txt" included
    // What people are shown, in UTF-8: the name the system was asked for, which may be the
    // final name cut to what a file name on this system can hold, and on Windows with spaces
    // for the characters a name there cannot hold.
    std::string_view shownName;
    Cause cause;    // nameTaken when the final name exists already, nameRefused for one the system refuses
    int nativeCode; // the system's number for it, 0 where the run itself refused the name
};

// Called once per failed rename; the run goes on when it returns.
using RenameFailureNotice = std::function<void(const RenameFailure&)>;

struct SplitSummary {
    // The documents, and the fragment before the first of them; of a stopped run the finished
    // ones only.
    std::int32_t fragments = 0;
    std::int32_t failedRenames = 0;
    ExportKind kind; // what the export was found to be
    // Fragment 1 held no line, the export beginning with a document, and is no file: `fragments`
    // counts it still, since the numbers go on from it, and the observer is not told of it.
    bool firstFragmentRemoved = false;
    // Where a 0x1A byte ended the text before the end of the source: what follows it is in no
    // fragment. Nothing for a 0x1A that is the source's last byte (or is followed by more only).
    std::optional<UnreadTail> unreadTail;
    // The run ended at SplitOptions::stop: the fragment under way keeps its working name with
    // what was written of it, and is not counted in `fragments`.
    bool stopped = false;
    // What the front ends tell of a run, so that none of them works it out from the counts.
    // The documents among `fragments`: all but fragment 1, the text before the first document.
    std::int32_t documents = 0;
    // The fragments that are files: `fragments`, less fragment 1 where it went.
    std::int32_t fragmentFiles = 0;
    // The name fragment 1 is found under now; empty where it went, or a stop came before its end.
    std::filesystem::path firstFragment;
    // Of a stopped run: the working name of the fragment under way.
    std::string unfinishedFragment;
};

// A fragment that has been closed and renamed, or has kept its working name.
struct FinishedFragment {
    std::int32_t number;
    std::string_view workingName;
    const std::filesystem::path& name; // the name it is found under now
};

// Called once per finished fragment, in fragment-number order, after its rename; lets a caller
// check each fragment while the run still goes on.
using FragmentObserver = std::function<void(const FinishedFragment&)>;

// How far a run has got through its source.
struct ReadProgress {
    // The bytes of the source the run has dealt with: up to the end of the line it is at. What it
    // has read ahead into its buffer is not counted.
    std::uint64_t bytesConsumed;
    // The size of the source when the run opened it; nothing for a source whose size cannot be
    // known ahead, such as a pipe. A source that grows meanwhile is read past it.
    std::optional<std::uint64_t> sourceSize;
    // The documents begun so far: the lines with the date marker.
    std::int32_t documents;
};

// Called at a fragment boundary or a fill of the run's read buffer once progressInterval has
// passed since the last call, and once at the end: so at most about twenty times a second,
// however many documents go by, and also while creating and renaming files is slow.
using ProgressObserver = std::function<void(const ReadProgress&)>;
inline constexpr std::chrono::milliseconds progressInterval{50};

// What a caller may ask of a run beside the source. Each front end sets what it needs; the
// defaults give the plain run.
struct SplitOptions {
    RenameFailureNotice notice = {};
    FragmentObserver observer = {};
    ProgressObserver progress = {};
    // Read the source from the standard input; the source's name then only names it in errors.
    bool sourceIsStandardInput = false;
    // Meant for tests and fuzzing: the size in bytes of the source reader's buffer, so that
    // small sources meet refills (and markers split across them) too. 0: the default.
    std::size_t readBufferSize = 0;
    // Once set, the run ends before its next line, or at its next read of the source in a line
    // without an end, as a run that was killed there would: what is finished keeps its name,
    // the fragment under way keeps its working name. It returns then with `stopped` set.
    const std::atomic<bool>* stop = nullptr;
    // Meant for tests and benchmarks: the run reads, creates and names on its own thread only,
    // as it does where overlapping them gains nothing. Where no error occurs the fragments,
    // names, notices and summary are the same either way. The environment variable
    // DOCSPLITTER_SINGLE_THREADED, set and neither empty nor "0", asks the same of every run
    // of the process, so that whole suites and the front ends can be run both ways.
    bool singleThreaded = false;
};

// Whether a run with these options keeps to its own thread: the option, the environment, or a
// system where overlapping has not been found to pay (platform::overlappingPays).
bool runsSingleThreaded(const SplitOptions& options);

// Cuts the source, found by its name as given (from the process's current directory), into one
// fragment per document, written into `directory`: first under its working name output<N>.txt,
// then renamed after the document's title. The process's current directory is never changed.
// Raises IoError when a file operation fails, and a Refusal (error.h) when it will not begin or
// go on: before touching anything when the run would have to recreate the source itself or
// another run writes into the directory.
SplitSummary splitRun(
    const std::filesystem::path& source, const platform::Directory& directory, const SplitOptions& options);

} // namespace splitter
