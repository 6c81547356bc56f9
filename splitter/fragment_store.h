#pragma once

#include "splitter/error.h"
#include "splitter/export_encoding.h"
#include "splitter/platform.h"
#include "splitter/text_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace splitter {

// What became of a fragment that the store finished.
struct StoredFragment {
    enum class End {
        renamed,         // it stands under its final name
        keptWorkingName, // its final name could not be given: `failure` and `shownName` say why
        removed,         // fragment 1 without a line: no file
        leftEmpty,       // fragment 1 without a line, which could not be removed
    };
    End end;
    std::int32_t number;
    std::string workingName;
    std::filesystem::path name; // the name it is found under now
    // Of a fragment that kept its working name: the error that kept it from its final name
    // (nothing where the run itself refused it), and the name the system was asked for, in UTF-8
    // (RenameFailure).
    std::optional<IoError> failure;
    std::string shownName;
    // The name it was due, in the run's encoding, as given to commit().
    std::string finalName;
};

// Where the store hands each fragment it has finished, on the run's thread, in fragment order.
using FinishedReport = std::function<void(const StoredFragment&)>;

// The fragments' files, and the only part of a run that touches the directory: it holds the
// directory for the run, makes each fragment (without a name where the system can), names it
// once complete, takes a name back where a close fails, and moves a long first line from one
// fragment to the next through a second writer.
class FragmentStore {
public:
    // Takes the directory for this run; a second run into it is refused here. `overlapping`
    // (a run not kept to its own thread, runsSingleThreaded) lets files be made ahead and
    // named behind on threads of the store's own. Every fragment finished goes to `report`.
    FragmentStore(const platform::Directory& directory, const std::filesystem::path& sourceName, bool overlapping,
        FinishedReport report);

    // Before the first fragment: the kind every fragment is written in, and the source's file,
    // which no working name may turn out to be.
    void prepare(const ExportKind& kind, std::optional<platform::FileIdentity> source);

    // Makes fragment `number` under way, under its working name output<N>.txt or none yet.
    void begin(std::int32_t number);

    // The writer of the fragment under way.
    TextWriter& fragment() noexcept { return *m_active; }

    // Finishes the fragment under way under `finalName` (in the run's encoding), or where that
    // cannot be, under its working name. In an overlapping run a fragment made without a name
    // is written out here and then named behind, while the run writes the next: what is
    // finished is reported at this and later calls, and an error that stopped a fragment named
    // behind is raised at the run's next call into the store, after the fragments before it.
    void commit(const std::string& finalName, TextEncoding encoding);

    // As commit(), as a document begins after the fragment: fragment 1 without a line then goes.
    void commitBeforeDocument(const std::string& finalName, TextEncoding encoding);

    // A line longer than the read buffer, written from `lineStart` on, turned out to begin the
    // next fragment: makes fragment `nextNumber`, moves the line there, and finishes the one
    // before (commitBeforeDocument). Whatever stops the move, each file keeps only its own
    // fragment's leading bytes.
    void moveLineOn(
        std::uint64_t lineStart, std::int32_t nextNumber, const std::string& finalName, TextEncoding encoding);

    // Waits for the fragments being named behind, and reports them.
    void finishCommitted();

    // A stop: the fragment under way keeps what was written of it (less a long line from
    // `lineStart` on, which was the next one's) under its working name.
    void stop(std::optional<std::uint64_t> lineStart);

    // After an error: the fragments being named behind are finished and reported, as on one
    // thread they would have been before the error; returns an error that stopped one of them
    // (or their report), which then came first.
    std::exception_ptr finishInFlight() noexcept;

    // After an error: a fragment made without a name gets its working name, so that what was
    // written of it is not lost with its close; after an error of a fragment named behind, the
    // later ones are dropped instead, so that no fragment after it is named.
    void nameStoppedFragments() noexcept;

private:
    // How many fragments the finisher may be behind the run: a few, so that neither waits for
    // each small delay of the other (measured: a quarter faster than one on 100,000 fragments),
    // while the open files stay few.
    static constexpr std::int64_t behind = 3;

    // The run and the store's threads mostly wait for each other for a few microseconds, less
    // than the system takes to put a thread to sleep and wake it again, which would cost more than
    // the overlap gains: a wait spins a while on the count of changes before it sleeps.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<std::uint64_t> changes{0};
        // Under the lock, after each change of what the other side waits for; notify() once
        // the lock is let go (it makes no system call while nobody sleeps).
        void mark() noexcept { changes.fetch_add(1, std::memory_order_release); }
        void notify() noexcept { changed.notify_all(); }
        template <typename Ready> void wait(std::unique_lock<std::mutex>& lock, Ready ready);
        // Tells the thread, which waits on this, to stop, through `stopping`, and joins it.
        void stop(bool& stopping, std::thread& thread);
    };

    // Files without a name, made ahead on a thread of their own, so that the system's search
    // for a free inode (the costliest step of a fragment but its link) overlaps the run's
    // writing. They are taken in the order made; a create that fails is the last it makes, and
    // is handed to the fragment that takes it, as if that fragment had made it itself. Files
    // nobody takes are closed with it, and vanish, having no name.
    class CreationPool {
    public:
        explicit CreationPool(const platform::Directory& directory);
        CreationPool(const CreationPool&) = delete;
        CreationPool& operator=(const CreationPool&) = delete;
        ~CreationPool();

        // The next file made, or the outcome of the create that failed; rethrows its error.
        platform::UnnamedFile take();

    private:
        void work() noexcept;

        // A few files ahead keep the run from waiting for one, without holding many descriptors;
        // made in rounds from `refill` on, so that the thread is woken once a round: a wake
        // costs the run about what a create does (measured: rounds of four instead of two, with
        // the finisher woken for two, took 1.5 ms off 200 fragments of 1 MB, 3 % off 20,000).
        static constexpr std::size_t ahead = 8;
        static constexpr std::size_t refill = 4;
        const platform::Directory& m_directory;
        Handoff m_handoff;
        struct Made {
            platform::UnnamedFile file;
            std::exception_ptr error;
        };
        std::deque<Made> m_made;
        bool m_stopping = false;
        bool m_ended = false; // it makes nothing more
        std::thread m_thread; // last, so that it starts once the rest is there
    };

    struct DueName {
        std::string finalName;
        std::optional<std::filesystem::path> nativeName;
        std::optional<IoError> failure; // why it keeps its working name
    };
    // A finished fragment without a name, written out and closed, handed over with the second
    // descriptor that keeps it.
    struct Handed {
        platform::NativeFile file;
        DueName due;
        TextEncoding encoding;
        std::string workingName;
        std::int32_t number;
    };

    // Names the fragments handed to it, one after another in fragment order, on a thread of
    // its own: their last close and their link, the costliest steps of a fragment, overlap the
    // run's writing of the next. It holds a few at a time, so that the open files and the
    // memory of a run stay bounded. After an error it names nothing more: what it still holds
    // is dropped (it has no name, so it vanishes with its close).
    class Finisher {
    public:
        explicit Finisher(FragmentStore& store);
        Finisher(const Finisher&) = delete;
        Finisher& operator=(const Finisher&) = delete;
        ~Finisher();

        // Waits while it holds as many as it may.
        void hand(Handed fragment);

        struct Done {
            std::optional<StoredFragment> fragment;
            std::exception_ptr error; // what stopped the fragment instead
        };
        // The next fragment finished, in order, once there is one; nothing once it holds no
        // more (after an error the rest are dropped, and come to nothing).
        std::optional<Done> next();

    private:
        void work() noexcept;

        // Those the run has not waited for yet, and the one just handed over.
        static constexpr std::size_t held = static_cast<std::size_t>(behind) + 1;
        // A sleeping finisher is woken once it holds this many: fewer wakes of it, and the run
        // still waits for none, being `behind` fragments ahead.
        static constexpr std::size_t wakeFor = 2;
        static_assert(wakeFor < held);
        FragmentStore& m_store;
        Handoff m_handoff;
        std::deque<Handed> m_handed;
        bool m_busy = false; // one taken from m_handed is being named
        std::deque<Done> m_done;
        bool m_failed = false;
        std::exception_ptr m_lost; // what kept a finished fragment from being told of
        bool m_stopping = false;
        std::thread m_thread; // last, so that it starts once the rest is there
    };

    struct OlderName {
        bool removed;
        int notRemoved; // the code of a removal that failed, or 0
    };

    void create(TextWriter& into);
    platform::UnnamedFile::Outcome createUnnamed(TextWriter& into);
    void createNamed(TextWriter& into);
    bool isOlderWorkingName();
    OlderName removeOlderWorkingName(const std::string& name);
    DueName flushAndNameDue(TextWriter& writer, const std::string& finalName, TextEncoding encoding);
    // Reports what the finisher has finished, waiting for it: every fragment handed to it but,
    // with `lastStaysBehind`, the last `behind` ones, which it may then name while the run
    // writes on. So each fragment is reported at a fixed step of the run, whatever the timing.
    // Raises the error that stopped one, once those before it are reported.
    void reportNamedBehind(bool lastStaysBehind = false);
    void commitFragment(TextWriter& writer, const std::string& finalName, TextEncoding encoding);
    StoredFragment finishHanded(Handed& fragment);
    StoredFragment finish(TextWriter& writer, const std::string& finalName, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    StoredFragment finishBeforeDocument(TextWriter& writer, const std::string& finalName, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    StoredFragment removeEmptyFirst(TextWriter& writer, const std::string& workingName);
    // The name due goes into what comes back, so it is taken by value.
    // Closes `file`, which has been written out, whatever happens.
    StoredFragment finishNamed(platform::NativeFile& file, DueName due, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    StoredFragment finishUnnamed(TextWriter& writer, DueName due, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    std::optional<platform::NativeFile> closeFirstDescriptor(
        TextWriter& writer, const std::string& workingName, std::int32_t number);
    StoredFragment finishUnderWorkingName(TextWriter& writer, DueName due, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    // The second descriptor of an unnamed fragment whose first close went well: linked, closed.
    StoredFragment finishHeld(platform::NativeFile& held, DueName due, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    StoredFragment stored(DueName due, bool named, std::optional<IoError> failure, TextEncoding encoding,
        const std::string& workingName, std::int32_t number);
    void giveWorkingName(const platform::NativeFile& file, const std::string& workingName, std::int32_t number);
    void cutBackLine(
        TextWriter& writer, std::uint64_t lineStart, const std::string& workingName, std::int32_t number, const IoError* cause);

    // Declared first, so that it is let go of last, after every fragment's file.
    const platform::DirectoryLock m_lock;
    const platform::Directory& m_directory; // where the fragments go
    const std::filesystem::path& m_sourceName;
    std::optional<platform::FileIdentity> m_source;
    const ExportKind* m_kind = nullptr;
    TextWriter m_fragment;
    // A second writer, made when a line longer than the read buffer turns out to begin the next
    // fragment: both files are open while the line moves.
    std::optional<TextWriter> m_spare;
    TextWriter* m_active = &m_fragment; // the one that writes the current fragment
    std::int32_t m_number = 0;
    std::string m_workingName;
    // Where the system has them, fragments are written without a name and linked once complete:
    // one change of the directory each instead of three.
    enum class Unnamed { unknown, used, unavailable } m_unnamedFiles = Unnamed::unknown;
    // The numbers of the working names that stood in the directory at the start, read once:
    // only for those does fresh creation have anything to remove.
    std::vector<std::int32_t> m_olderWorkingNames;
    std::size_t m_olderAt = 0;
    const bool m_overlapping;
    // Made with the first unnamed file of an overlapping run; gone after a create failed, and
    // each fragment is then made on the run's thread, as when not overlapping.
    std::optional<CreationPool> m_pool;
    bool m_poolEnded = false;
    FinishedReport m_report;
    // Made with the first fragment an overlapping run names behind.
    std::optional<Finisher> m_finisher;
    bool m_finisherFailed = false; // an error stopped a fragment named behind
    std::int64_t m_handedBehind = 0;
    std::int64_t m_reportedBehind = 0;
};

} // namespace splitter
