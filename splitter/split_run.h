#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace splitter {

// Reported when a finished fragment cannot take its final name; it then keeps its working name.
struct RenameFailure {
    std::string_view workingName;
    std::string_view finalName; // Windows-1251, ".txt" included
    int code;                   // the IoError's code: 183 when the final name exists already
};

// Called once per failed rename; the run goes on when it returns.
using RenameFailureNotice = std::function<void(const RenameFailure&)>;

struct SplitSummary {
    std::int32_t fragments = 0; // the finished ones
    std::int32_t failedRenames = 0;
    // The run ended at SplitOptions::stop: the fragment under way keeps its working name with
    // what was written of it, and is not counted in `fragments`.
    bool stopped = false;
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

// How far a run has read its source.
struct ReadProgress {
    std::uint64_t bytesRead;
    // The size of the source when the run opened it; nothing for a source whose size cannot be
    // known ahead, such as a pipe. A source that grows meanwhile is read past it.
    std::optional<std::uint64_t> sourceSize;
};

// Called each time the run has read a further piece of its source (once per fill of its 2 MiB
// read buffer), never per line, so that it costs a run nothing worth measuring.
using ProgressObserver = std::function<void(const ReadProgress&)>;

// What a caller may ask of a run beside the source. Each front end sets what it needs; the
// defaults give the plain run.
struct SplitOptions {
    RenameFailureNotice notice;
    FragmentObserver observer;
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
};

// Cuts the source, a file in the current directory, into one fragment per document, written
// into the current directory: first under its working name output<N>.txt, then renamed after
// the document's title. Raises IoError when a file operation fails, SourceRefusedError before
// touching anything when the run would have to recreate the source itself, and
// DirectoryBusyError, also before touching anything, while another run writes into the
// current directory.
SplitSummary splitRun(const std::filesystem::path& source, const SplitOptions& options);

SplitSummary splitRun(const std::filesystem::path& source, const RenameFailureNotice& notice);
SplitSummary splitRun(const std::filesystem::path& source, const RenameFailureNotice& notice,
    const FragmentObserver& observer);

} // namespace splitter
