#include "splitter/fragment_store.h"

#include "splitter/error.h"
#include "splitter/fragment_name.h"

#include <algorithm>
#include <string>
#include <utility>

namespace splitter {

namespace {

void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

template <typename Ready> void FragmentStore::Handoff::wait(std::unique_lock<std::mutex>& lock, Ready ready)
{
    if (ready()) {
        return;
    }
    // About the time of a fragment's link and close.
    constexpr int spins = 4000;
    const std::uint64_t seen = changes.load(std::memory_order_acquire);
    lock.unlock();
    for (int spin = 0; spin < spins && changes.load(std::memory_order_acquire) == seen; ++spin) {
        pause();
    }
    lock.lock();
    changed.wait(lock, ready);
}

void FragmentStore::Handoff::stop(bool& stopping, std::thread& thread)
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        mark();
    }
    notify();
    thread.join();
}

FragmentStore::CreationPool::CreationPool(const platform::Directory& directory)
    : m_directory(directory)
    , m_thread(&CreationPool::work, this)
{
}

FragmentStore::CreationPool::~CreationPool()
{
    m_handoff.stop(m_stopping, m_thread);
}

platform::UnnamedFile FragmentStore::CreationPool::take()
{
    std::unique_lock lock(m_handoff.mutex);
    m_handoff.wait(lock, [this] { return !m_made.empty() || m_ended; });
    if (m_made.empty()) {
        // It could not even hold what it made (no memory): the fragment goes the named way.
        return {platform::UnnamedFile::Outcome::refused, {}};
    }
    Made made = std::move(m_made.front());
    m_made.pop_front();
    const bool round = m_made.size() == refill;
    m_handoff.mark();
    lock.unlock();
    if (round) {
        m_handoff.notify();
    }
    if (made.error) {
        std::rethrow_exception(made.error);
    }
    return std::move(made.file);
}

void FragmentStore::CreationPool::work() noexcept
{
    // Whether the umask lets the run write is asked of the first file only.
    bool writableKnown = false;
    bool filling = true;
    for (;;) {
        {
            // It sleeps between rounds, which the run's takes give it time for.
            std::unique_lock lock(m_handoff.mutex);
            m_handoff.changed.wait(
                lock, [&] { return m_stopping || m_made.size() < (filling ? ahead : refill + 1); });
            if (m_stopping) {
                break;
            }
        }
        Made made{{platform::UnnamedFile::Outcome::refused, {}}, nullptr};
        try {
            made.file = platform::createUnnamed(m_directory, {}, writableKnown);
        } catch (...) {
            made.error = std::current_exception();
        }
        const bool failed = made.error || made.file.outcome != platform::UnnamedFile::Outcome::made;
        writableKnown = !failed;
        try {
            const std::lock_guard lock(m_handoff.mutex);
            m_made.push_back(std::move(made));
            filling = m_made.size() < ahead;
            m_handoff.mark();
        } catch (...) {
            break;
        }
        m_handoff.notify();
        if (failed) {
            break;
        }
    }
    {
        const std::lock_guard lock(m_handoff.mutex);
        m_ended = true;
        m_handoff.mark();
    }
    m_handoff.notify();
}

FragmentStore::Finisher::Finisher(FragmentStore& store)
    : m_store(store)
    , m_thread(&Finisher::work, this)
{
}

// Only an idle finisher is let go of in a run; what it might still hold is dropped.
FragmentStore::Finisher::~Finisher()
{
    m_handoff.stop(m_stopping, m_thread);
}

void FragmentStore::Finisher::hand(Handed fragment)
{
    std::unique_lock lock(m_handoff.mutex);
    m_handoff.wait(lock, [this] { return m_handed.size() + (m_busy ? 1 : 0) < held; });
    m_handed.push_back(std::move(fragment));
    m_handoff.mark();
    // A finisher that still spins sees the change by itself; one that sleeps is woken for a
    // few at once, or by the run's next wait for what it finished.
    const bool wake = m_handed.size() >= wakeFor;
    lock.unlock();
    if (wake) {
        m_handoff.notify();
    }
}

std::optional<FragmentStore::Finisher::Done> FragmentStore::Finisher::next()
{
    std::unique_lock lock(m_handoff.mutex);
    if (m_done.empty() && !m_handed.empty()) {
        m_handoff.notify(); // hand() may have let it sleep on
    }
    m_handoff.wait(lock, [this] { return !m_done.empty() || (m_handed.empty() && !m_busy); });
    if (m_done.empty()) {
        if (m_lost) {
            return Done{std::nullopt, std::exchange(m_lost, nullptr)};
        }
        return std::nullopt;
    }
    Done done = std::move(m_done.front());
    m_done.pop_front();
    return done;
}

void FragmentStore::Finisher::work() noexcept
{
    for (;;) {
        std::optional<Handed> fragment;
        bool failed = false;
        {
            std::unique_lock lock(m_handoff.mutex);
            m_handoff.wait(lock, [this] { return m_stopping || !m_handed.empty(); });
            if (m_stopping) {
                return;
            }
            fragment.emplace(std::move(m_handed.front()));
            m_handed.pop_front();
            m_busy = true;
            failed = m_failed;
        }
        std::optional<Done> done;
        if (!failed) {
            done.emplace();
            try {
                done->fragment = m_store.finishHanded(*fragment);
            } catch (...) {
                done->error = std::current_exception();
            }
        }
        // A dropped fragment's file closes here, and with it goes the fragment.
        fragment.reset();
        {
            const std::lock_guard lock(m_handoff.mutex);
            if (done) {
                m_failed = done->error != nullptr;
                try {
                    m_done.push_back(std::move(*done));
                } catch (...) {
                    // No memory to hold what came of it: the run is told so after those before
                    // it, and nothing after it is named.
                    m_failed = true;
                    m_lost = std::current_exception();
                }
            }
            m_busy = false;
            m_handoff.mark();
        }
        m_handoff.notify();
    }
}

FragmentStore::FragmentStore(const platform::Directory& directory, const std::filesystem::path& sourceName,
    bool overlapping, FinishedReport report)
    : m_lock(directory)
    , m_directory(directory)
    , m_sourceName(sourceName)
    , m_overlapping(overlapping)
    , m_report(std::move(report))
{
}

void FragmentStore::prepare(const ExportKind& kind, std::optional<platform::FileIdentity> source)
{
    m_kind = &kind;
    m_source = source;
    m_fragment.encodeAs(kind);
}

void FragmentStore::begin(std::int32_t number)
{
    m_number = number;
    create(fragment());
}

void FragmentStore::commit(const std::string& finalName, TextEncoding encoding)
{
    commitFragment(fragment(), finalName, encoding);
}

void FragmentStore::commitBeforeDocument(const std::string& finalName, TextEncoding encoding)
{
    TextWriter& writer = fragment();
    if (m_number == 1 && writer.holdsNoText()) {
        reportNamedBehind();
        m_report(removeEmptyFirst(writer, m_workingName));
        return;
    }
    commitFragment(writer, finalName, encoding);
}

// Only a fragment without a name is named behind: its bytes are written out here, on the run's
// thread, and its file handed over. Every other one waits until those before it are named, so
// that the directory changes in fragment order and nothing is named after an error.
void FragmentStore::commitFragment(TextWriter& writer, const std::string& finalName, TextEncoding encoding)
{
    if (!m_overlapping || !writer.unnamed()) {
        reportNamedBehind();
        m_report(finish(writer, finalName, encoding, m_workingName, m_number));
        return;
    }
    DueName due = flushAndNameDue(writer, finalName, encoding);
    // The second descriptor and the first close stay on the run's thread, as its writes do: the
    // finisher is the slower of the two.
    std::optional<platform::NativeFile> held = closeFirstDescriptor(writer, m_workingName, m_number);
    if (!held) {
        // Finished here, once those before it have their names.
        reportNamedBehind();
        m_report(finishUnderWorkingName(writer, std::move(due), encoding, m_workingName, m_number));
        return;
    }
    if (!m_finisher) {
        m_finisher.emplace(*this);
    }
    m_finisher->hand(Handed{std::move(*held), std::move(due), encoding, m_workingName, m_number});
    ++m_handedBehind;
    reportNamedBehind(true);
}

void FragmentStore::reportNamedBehind(bool lastStaysBehind)
{
    if (!m_finisher || m_finisherFailed) {
        return;
    }
    while (m_reportedBehind < m_handedBehind - (lastStaysBehind ? behind : 0)) {
        std::optional<Finisher::Done> done = m_finisher->next();
        if (!done) {
            return;
        }
        ++m_reportedBehind;
        if (done->error) {
            m_finisherFailed = true;
            std::rethrow_exception(done->error);
        }
        m_report(*done->fragment);
    }
}

void FragmentStore::finishCommitted()
{
    reportNamedBehind();
}

// On the finisher's thread: what finishUnnamed does on the run's once the first close is done.
StoredFragment FragmentStore::finishHanded(Handed& fragment)
{
    return finishHeld(fragment.file, std::move(fragment.due), fragment.encoding, fragment.workingName, fragment.number);
}

std::exception_ptr FragmentStore::finishInFlight() noexcept
{
    if (!m_finisher || m_finisherFailed) {
        return nullptr;
    }
    try {
        reportNamedBehind();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The fragment under way is closed here, while what it borrowed of the source's buffer is
// still there and the directory's lock still held. It is written out first, then named, so
// that a fragment made without a name is not lost with its close.
void FragmentStore::stop(std::optional<std::uint64_t> lineStart)
{
    reportNamedBehind();
    if (lineStart) {
        fragment().cutBack(*lineStart);
    }
    fragment().flush();
    nameStoppedFragments();
    fragment().close();
}

// Fresh creation: an older file under the working name is removed if it can be, and the name
// is then created exclusively, so that nothing planted under it meanwhile is opened. Only a name
// that cannot be removed (a read-only file, a directory, a link to nothing, another user's file
// in a sticky directory) is opened as it stands, for the create to report why; nothing is
// written into a file that the run could not take away again.
void FragmentStore::create(TextWriter& into)
{
    m_workingName = workingName(m_number);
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
        using Outcome = platform::UnnamedFile::Outcome;
        const Outcome outcome = createUnnamed(into);
        if (outcome == Outcome::made) {
            return;
        }
        // Any other refusal is met, and reported, by the ordinary way.
        if (outcome == Outcome::unsupported) {
            m_unnamedFiles = Unnamed::unavailable;
        }
    }
    // A name is taken in the directory only once the fragments before it are named.
    reportNamedBehind();
    createNamed(into);
}

// Taken from the files made ahead where the run overlaps, made here otherwise; either way with
// the outcome, and the error under the working name, that the fragment's own create would give.
platform::UnnamedFile::Outcome FragmentStore::createUnnamed(TextWriter& into)
{
    if (!m_overlapping || m_poolEnded) {
        return into.createUnnamed(m_directory, m_workingName);
    }
    if (!m_pool) {
        m_pool.emplace(m_directory);
    }
    platform::UnnamedFile made{platform::UnnamedFile::Outcome::refused, {}};
    try {
        made = m_pool->take();
    } catch (const IoError& error) {
        m_pool.reset();
        m_poolEnded = true;
        throw IoError(error.cause(), error.nativeCode(), FileOperation::create, m_workingName);
    } catch (...) {
        m_pool.reset();
        m_poolEnded = true;
        throw;
    }
    if (made.outcome != platform::UnnamedFile::Outcome::made) {
        m_pool.reset();
        m_poolEnded = true;
        return made.outcome;
    }
    into.adoptUnnamed(std::move(made.file), m_workingName);
    return made.outcome;
}

bool FragmentStore::isOlderWorkingName()
{
    while (m_olderAt < m_olderWorkingNames.size() && m_olderWorkingNames[m_olderAt] < m_number) {
        ++m_olderAt;
    }
    return m_olderAt < m_olderWorkingNames.size() && m_olderWorkingNames[m_olderAt] == m_number;
}

// An older file under the working name goes, unless it cannot be opened or removed, which the
// caller then meets; the source under that name is refused.
FragmentStore::OlderName FragmentStore::removeOlderWorkingName(const std::string& name)
{
    std::optional<platform::FileIdentity> existing;
    try {
        existing = platform::identityOf(m_directory, name);
    } catch (const IoError& error) {
        // A lookup names no file; this one is a step of creating the fragment.
        throw IoError(error.cause(), error.nativeCode(), FileOperation::create, name);
    }
    if (existing && m_source && *existing == *m_source) {
        throw Refusal(Refusal::Reason::sourceIsWorkingFile, m_sourceName, "it is the same file as " + name
            + ", which the split recreates; copy it under another name first");
    }
    if (!platform::opensForReading(m_directory, name)) {
        return {false, 0};
    }
    try {
        platform::erase(m_directory, name);
    } catch (const IoError& error) {
        return {false, error.nativeCode()};
    }
    return {true, 0};
}

void FragmentStore::createNamed(TextWriter& into)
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
        const OlderName older = removeOlderWorkingName(m_workingName);
        notRemoved = older.notRemoved;
        if (!older.removed) {
            break;
        }
    }
    into.create(m_directory, m_workingName, m_source, notRemoved);
}

// The fragment's bytes passed on, and the name it is due in the run's encoding and on this
// system (nothing there, with the reason, for a name the system cannot hold).
FragmentStore::DueName FragmentStore::flushAndNameDue(
    TextWriter& writer, const std::string& finalName, TextEncoding encoding)
{
    writer.flush();
    DueName due{finalName, std::nullopt, std::nullopt};
    try {
        due.nativeName = platform::nativeFileName(finalName, encoding);
    } catch (const IoError& error) {
        due.failure = error;
    }
    return due;
}

// The name as the system was asked for it, which differs from the final name where that was cut
// to fit; the final name itself where the system could not be asked.
StoredFragment FragmentStore::stored(DueName due, bool named, std::optional<IoError> failure, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    StoredFragment result{named ? StoredFragment::End::renamed : StoredFragment::End::keptWorkingName, number,
        workingName, named ? std::move(*due.nativeName) : std::filesystem::path(workingName), failure, {}, {}};
    if (!named) {
        try {
            result.shownName = due.nativeName ? nameForMessage(*due.nativeName) : toUtf8(due.finalName, encoding);
        } catch (const std::exception&) {
            // A Windows name with an unpaired surrogate has no UTF-8 form; the text it was made
            // from has one.
            result.shownName = toUtf8(due.finalName, encoding);
        }
    }
    result.finalName = std::move(due.finalName);
    return result;
}

StoredFragment FragmentStore::finish(TextWriter& writer, const std::string& finalName, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    DueName due = flushAndNameDue(writer, finalName, encoding);
    if (writer.unnamed()) {
        return finishUnnamed(writer, std::move(due), encoding, workingName, number);
    }
    return finishNamed(writer.flushedFile(), std::move(due), encoding, workingName, number);
}

// Before the first document the export may hold no line at all, and then fragment 1 is no
// fragment: it goes, and is not reported.
StoredFragment FragmentStore::finishBeforeDocument(TextWriter& writer, const std::string& finalName,
    TextEncoding encoding, const std::string& workingName, std::int32_t number)
{
    if (number == 1 && writer.holdsNoText()) {
        return removeEmptyFirst(writer, workingName);
    }
    return finish(writer, finalName, encoding, workingName, number);
}

StoredFragment FragmentStore::removeEmptyFirst(TextWriter& writer, const std::string& workingName)
{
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
    return StoredFragment{removed ? StoredFragment::End::removed : StoredFragment::End::leftEmpty, 1, workingName,
        workingName, std::nullopt, {}, {}};
}

// The fragment is renamed by what the run holds open, so that a file put under the working
// name by someone else never takes the document's name; where the system cannot do that, the
// working name is checked to still be the fragment just before it is renamed by name. Either
// way the final name stands on the fragment only once its close has succeeded: file systems
// that write behind (network, FUSE, quotas) report a failed write at the close.
StoredFragment FragmentStore::finishNamed(platform::NativeFile& file, DueName due, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    const std::optional<std::filesystem::path>& nativeName = due.nativeName;
    std::optional<IoError> failure = due.failure;
    const std::optional<platform::FileIdentity> written = file.identity();
    bool named = false;
    bool renameByName = false; // the system cannot rename what the run holds open
    if (nativeName) {
        try {
            named = written && platform::nameOpenFile(m_directory, file, *nativeName);
            renameByName = !named;
        } catch (const IoError& error) {
            failure = error;
        }
    }
    try {
        file.close();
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
            failure = error;
        }
    }
    std::optional<platform::FileIdentity> underWorkingName = written;
    if (!renamed && written) {
        try {
            underWorkingName = platform::identityOf(m_directory, workingName);
        } catch (const IoError& error) {
            // Which file the name leads to is unknown: it is not renamed, and not given up for lost.
            failure = error;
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
            failure = error;
        }
    }
    return stored(std::move(due), renamed, failure, encoding, workingName, number);
}

// The fragment has no name until it is complete: its bytes are passed on and its first
// descriptor closed, which is where network and FUSE file systems report what they failed to
// write, while a second descriptor keeps the file. Only then is it linked to its final name,
// or, where that cannot be, to its working name, and reported as a failed rename always was.
StoredFragment FragmentStore::finishUnnamed(TextWriter& writer, DueName due, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    std::optional<platform::NativeFile> held = closeFirstDescriptor(writer, workingName, number);
    if (!held) {
        return finishUnderWorkingName(writer, std::move(due), encoding, workingName, number);
    }
    return finishHeld(*held, std::move(due), encoding, workingName, number);
}

// The second descriptor that keeps an unnamed fragment once the writer's own is closed; nothing
// where no descriptor is left for it, the writer's then still open. A close that fails leaves
// the incomplete fragment under its working name only, which the error names, once those before
// it have their names (and not at all after an error of theirs, which then came first).
std::optional<platform::NativeFile> FragmentStore::closeFirstDescriptor(
    TextWriter& writer, const std::string& workingName, std::int32_t number)
{
    platform::NativeFile held;
    try {
        held = platform::duplicate(writer.file());
    } catch (const IoError&) {
        return std::nullopt;
    }
    try {
        writer.close();
    } catch (const Error&) {
        reportNamedBehind();
        giveWorkingName(held, workingName, number);
        throw;
    }
    return held;
}

// An unnamed fragment with no descriptor left for a second one takes its working name and is
// finished as a named one.
StoredFragment FragmentStore::finishUnderWorkingName(TextWriter& writer, DueName due, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    giveWorkingName(writer.file(), workingName, number);
    writer.named();
    return finishNamed(writer.flushedFile(), std::move(due), encoding, workingName, number);
}

// Once the first descriptor has been closed without an error: the second one is linked and closed.
StoredFragment FragmentStore::finishHeld(platform::NativeFile& held, DueName due, TextEncoding encoding,
    const std::string& workingName, std::int32_t number)
{
    const std::optional<std::filesystem::path>& nativeName = due.nativeName;
    std::optional<IoError> failure = due.failure;
    bool named = false;
    if (nativeName) {
        try {
            platform::linkUnnamed(m_directory, held, *nativeName);
            named = true;
        } catch (const IoError& error) {
            failure = error;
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
        throw IoError(error.cause(), error.nativeCode(), FileOperation::close, standsUnder);
    }
    return stored(std::move(due), named, failure, encoding, workingName, number);
}

// The working name is free but for what somebody put there during the run, which is treated
// as fresh creation treats an older file: removed if it can be, never replaced by the link.
// Raises when the fragment can have no name at all; it is then lost (the kernel frees it),
// and its text is still in the source, which the run never changes.
void FragmentStore::giveWorkingName(const platform::NativeFile& file, const std::string& workingName, std::int32_t number)
{
    constexpr int attempts = 8;
    bool linked = false;
    for (int attempt = 0; attempt < attempts && !linked; ++attempt) {
        try {
            platform::linkUnnamed(m_directory, file, workingName);
            linked = true;
        } catch (const IoError& error) {
            if (error.cause() != Cause::nameTaken) {
                throw;
            }
            if (!removeOlderWorkingName(workingName).removed) {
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
void FragmentStore::nameStoppedFragments() noexcept
{
    for (TextWriter* writer : {&m_fragment, m_spare ? &*m_spare : nullptr}) {
        if (writer == nullptr || !writer->isOpen() || !writer->unnamed()) {
            continue;
        }
        if (m_finisherFailed) {
            writer->abandon();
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

// The current fragment is finished without the line that begins the next one: the next is
// created first (so its working name is recreated a moment earlier than usual), the line's
// bytes are copied there, and then the current one is cut and renamed. Whatever stops the
// move, the line is cut back from the fragment before it, so that each file holds only the
// leading bytes of its own fragment.
void FragmentStore::moveLineOn(
    std::uint64_t lineStart, std::int32_t nextNumber, const std::string& finalName, TextEncoding encoding)
{
    reportNamedBehind();
    if (!m_spare) {
        m_spare.emplace();
        m_spare->encodeAs(*m_kind);
    }
    TextWriter& finishing = fragment();
    TextWriter& next = &finishing == &m_fragment ? *m_spare : m_fragment;
    const std::string finishingName = m_workingName;
    const std::int32_t finishingNumber = m_number;
    bool nextNamed = false; // the error names the next fragment, which then stays for it to name
    try {
        try {
            m_number = nextNumber;
            create(next);
            finishing.copyTailTo(lineStart, next);
        } catch (const Error& error) {
            nextNamed = next.isOpen() && error.fileName() == next.name();
            const auto* ioError = dynamic_cast<const IoError*>(&error);
            cutBackLine(finishing, lineStart, finishingName, finishingNumber, ioError);
            throw;
        }
        cutBackLine(finishing, lineStart, finishingName, finishingNumber, nullptr);
        m_active = &next;
        m_report(finishBeforeDocument(finishing, finalName, encoding, finishingName, finishingNumber));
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
// fails, the line stays at the fragment's end, and the run stops saying so; `cause` is what kept
// the line from moving, or null.
void FragmentStore::cutBackLine(
    TextWriter& writer, std::uint64_t lineStart, const std::string& workingName, std::int32_t number, const IoError* cause)
{
    try {
        writer.cutBack(lineStart);
    } catch (const IoError& error) {
        throw Refusal(Refusal::Reason::lineLeftBehind, workingName, "holds at its end, after fragment "
            + std::to_string(number) + ", the first line of fragment " + std::to_string(number + 1)
            + ", longer than the read buffer, which could be neither moved there nor cut back ("
            + (cause != nullptr ? cause : &error)->what() + "); the split stopped: split again once the cause is mended");
    }
}

} // namespace splitter
