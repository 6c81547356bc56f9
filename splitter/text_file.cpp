#include "splitter/text_file.h"

#include "splitter/crlf_line_scan.h"
#include "splitter/error.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace splitter {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfText = '\x1A';
constexpr std::string_view lineEnd = "\r\n";

// A reader needs room for one byte, or a read of nothing would look like the end of the
// file; a writer needs room for a whole line end, which it always buffers, and for the byte
// order mark that may begin a file.
std::size_t readerCapacity(std::size_t requested)
{
    return std::max<std::size_t>(requested, 1);
}

std::size_t writerCapacity(std::size_t requested)
{
    return std::max(requested, byteOrderMarkText.size());
}

// What a fill can carry over in front of the bytes read ahead without moving them: the line
// cut by the end of the buffer, which is seldom longer than a few KiB. A longer tail is moved
// to the buffer's start instead and the bytes read ahead copied after it, as seldom as such
// lines come. Half of a small buffer, so that tests meet both ways.
std::size_t readAheadHeadroom(std::size_t capacity)
{
    return std::min<std::size_t>(capacity / 2, 64 << 10);
}

// Borrowed bytes up to this size are copied into the writer's buffer when another line has to
// follow them there: a write call costs about as much as copying some tens of KiB, and a source
// that mixes line ends would otherwise cost a call per line.
constexpr std::size_t borrowedCopyLimit = 32 << 10;

} // namespace

ReadBuffer::ReadBuffer(std::size_t size)
    : m_data(static_cast<char*>(::operator new(std::max<std::size_t>(size, 1), std::align_val_t{pageSize})))
{
}

void ReadBuffer::Release::operator()(char* data) const noexcept
{
    ::operator delete(data, std::align_val_t{pageSize});
}

// The thread that reads the file ahead of the reader: one read at a time, of the place and
// size the reader asks for, whose outcome (the bytes read, or the exception that the read
// raised) waits for the reader to collect it. Between a request and its collection the thread
// alone touches the file and the bytes it was given; the mutex hands both over, both ways.
class TextReader::ReadAhead {
public:
    explicit ReadAhead(platform::NativeFile& file)
        : m_file(file)
        , m_thread([this] { work(); })
    {
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // A read under way ends first: it is at most one buffer, and waits on nothing else.
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void ask(char* to, std::size_t size)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_to = to;
            m_size = size;
            m_asked = true;
            m_done = false;
        }
        m_changed.notify_all();
    }

    // The bytes the last request read; raises what its read raised.
    std::size_t collect()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        m_done = false;
        if (m_error) {
            std::rethrow_exception(std::exchange(m_error, nullptr));
        }
        return m_read;
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || m_asked; });
            if (m_stopping) {
                return;
            }
            m_asked = false;
            char* const to = m_to;
            const std::size_t size = m_size;
            lock.unlock();
            std::size_t read = 0;
            std::exception_ptr error;
            try {
                read = m_file.read(to, size);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_read = read;
            m_error = std::move(error);
            m_done = true;
            m_changed.notify_all();
        }
    }

    platform::NativeFile& m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    char* m_to = nullptr;
    std::size_t m_size = 0;
    bool m_asked = false;
    bool m_done = false;
    bool m_stopping = false;
    std::size_t m_read = 0;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once everything it uses stands
};

TextReader::TextReader(const std::filesystem::path& name, std::size_t bufferSize, bool readAhead)
    : TextReader(platform::openForReading(name), bufferSize, readAhead)
{
}

TextReader::TextReader(platform::NativeFile file, std::size_t bufferSize, bool readAhead)
    : m_file(std::move(file))
    , m_buffer(readerCapacity(bufferSize))
    , m_capacity(readerCapacity(bufferSize))
    , m_data(m_buffer.get())
{
    // Only a file on disk: a pipe read ahead would hold bytes back from a caller that waits
    // for them, and a terminal would be read before anybody asked.
    if (readAhead && platform::isDiskFile(m_file)) {
        m_spare = ReadBuffer(m_capacity);
        m_headroom = readAheadHeadroom(m_capacity);
        try {
            m_readAhead = std::make_unique<ReadAhead>(m_file);
        } catch (const std::system_error&) {
            // No thread to be had: the file is read as it is asked for, which serves as well.
            m_spare = ReadBuffer(0);
        }
    }
}

TextReader::~TextReader() = default;

void TextReader::askReadAhead()
{
    m_readAhead->ask(m_spare.get() + m_headroom, m_capacity - m_headroom);
    m_aheadAsked = true;
}

void TextReader::collectReadAhead()
{
    if (m_aheadHeld) {
        return;
    }
    if (!m_aheadAsked) {
        askReadAhead();
    }
    // A read that failed moved nothing on: the next collection asks for the same bytes again,
    // as the next read would.
    m_aheadAsked = false;
    const std::size_t read = m_readAhead->collect();
    m_aheadBegin = m_headroom;
    m_aheadEnd = m_headroom + read;
    m_aheadHeld = true;
}

// The unconsumed rest of the buffer moves to its front and the read goes on after it, so that a
// line cut by the end of one fill stands whole in the next, ready to be copied as it stands.
bool TextReader::fill()
{
    while (!m_textEnded) {
        if (m_beforeEachFill) {
            m_beforeEachFill();
        }
        const std::size_t kept = m_end - m_begin;
        std::size_t added = 0;
        // The file's bytes are the text: what was read ahead can become the buffer.
        const bool takesReadAhead = m_readAhead && m_decoder.passesThrough() && m_decoded.empty();
        if (takesReadAhead) {
            collectReadAhead();
        }
        if (takesReadAhead && m_aheadEnd > m_aheadBegin && kept <= m_aheadBegin) {
            // The bytes read ahead stay where they are; only the tail moves, in front of them.
            char* const data = m_spare.get() + (m_aheadBegin - kept);
            if (kept > 0) {
                std::memcpy(data, m_data + m_begin, kept);
            }
            std::swap(m_buffer, m_spare);
            m_data = data;
            added = m_aheadEnd - m_aheadBegin;
            m_bytesRead += added;
            m_aheadHeld = false;
            // The buffer given up is the thread's now: its views died with this fill.
            askReadAhead();
        } else {
            char* const start = m_buffer.get();
            if (kept > 0 && m_data + m_begin != start) {
                std::memmove(start, m_data + m_begin, kept);
            }
            m_data = start;
        }
        m_textChecked = m_textChecked > m_begin ? m_textChecked - m_begin : 0;
        m_begin = 0;
        m_end = kept;
        if (added == 0) {
            added = readText(m_data + kept, m_capacity - kept);
        }
        m_textRead += added;
        if (added == 0) {
            m_textEnded = true;
            break;
        }
        m_end = kept + added;
        // Set only once everything before has been consumed, so nothing is kept then.
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (m_data[kept] == lineFeed) {
                m_begin = m_textChecked = kept + 1;
            }
        }
        if (m_end - m_begin > kept) {
            return true;
        }
    }
    return false;
}

// Almost every export passes through as it is, read straight into the buffer, its first piece
// too, which the decoder looks at where it stands; the others go through the decoder in pieces
// of half the buffer, so that the text it makes of one (at most twice as long, for an LF
// export) fills about one buffer. A small buffer reads small pieces, so that tests meet every
// cut a piece can make.
std::size_t TextReader::readText(char* to, std::size_t space)
{
    const std::size_t pieceSize = std::max<std::size_t>(m_capacity / 2, 1);
    for (;;) {
        if (m_decodedTaken < m_decoded.size()) {
            const std::size_t size = std::min(space, m_decoded.size() - m_decodedTaken);
            std::memcpy(to, m_decoded.data() + m_decodedTaken, size);
            m_decodedTaken += size;
            if (m_decodedTaken == m_decoded.size()) {
                m_decoded.clear();
                m_decodedTaken = 0;
            }
            return size;
        }
        if (m_decoder.passesThrough()) {
            return readFile(to, space);
        }
        if (m_fileEnded) {
            return 0;
        }
        if (m_decoder.inPlace()) {
            const std::size_t read = readFile(to, space);
            m_fileEnded = read == 0;
            if (const std::size_t text = m_decoder.decodeInPlace(to, read, m_fileEnded, m_decoded); text > 0) {
                return text;
            }
            continue;
        }
        if (!m_undecoded) {
            m_undecoded = std::make_unique_for_overwrite<char[]>(pieceSize);
        }
        const std::size_t read = readFile(m_undecoded.get(), pieceSize);
        m_fileEnded = read == 0;
        m_decoder.decode({m_undecoded.get(), read}, m_fileEnded, m_decoded);
    }
}

// Once the thread reads ahead it alone reads the file, so that the file's position is its own:
// the caller's thread takes the bytes it read, copied where they cannot stay where they are.
std::size_t TextReader::readFile(char* to, std::size_t space)
{
    if (!m_readAhead) {
        const std::size_t read = m_file.read(to, space);
        m_bytesRead += read;
        return read;
    }
    collectReadAhead();
    const std::size_t read = std::min(space, m_aheadEnd - m_aheadBegin);
    if (read > 0) {
        std::memcpy(to, m_spare.get() + m_aheadBegin, read);
        m_aheadBegin += read;
        m_bytesRead += read;
    }
    // At the end of the file too: a file that grows is read on, as a read would.
    if (m_aheadBegin == m_aheadEnd) {
        m_aheadHeld = false;
        if (read > 0) {
            askReadAhead();
        }
    }
    return read;
}

std::uint64_t TextReader::consumed() const noexcept
{
    const std::uint64_t text = m_textRead - (m_end - m_begin);
    const std::uint64_t made = m_textRead + (m_decoded.size() - m_decodedTaken);
    if (made == m_bytesRead) {
        return text; // the text is the file's bytes
    }
    return made == 0 ? 0
                     : static_cast<std::uint64_t>(static_cast<long double>(m_bytesRead) * static_cast<long double>(text)
                         / static_cast<long double>(made));
}

const ExportKind& TextReader::kind()
{
    if (!m_decoder.started() && m_begin == m_end && !m_textEnded) {
        fill();
    }
    return m_decoder.kind();
}

bool TextReader::atEnd()
{
    if (!m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    if (m_begin == m_end && !fill()) {
        return true;
    }
    // The text may end right here.
    endsTextBefore(m_begin + 1);
    return m_begin == m_end;
}

bool TextReader::endsTextBefore(std::size_t limit) noexcept
{
    limit = std::min(limit, m_end);
    if (limit <= m_textChecked) {
        return false;
    }
    const char* const data = m_data;
    if (const void* eot = std::memchr(data + m_textChecked, endOfText, limit - m_textChecked)) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(eot) - data);
        m_endOfText = EndOfText{m_textRead - m_end + at, m_end};
        m_end = m_textChecked = at;
        m_textEnded = true;
        return true;
    }
    m_textChecked = limit;
    return false;
}

const char* TextReader::nextCarriageReturn(std::size_t from)
{
    for (;;) {
        const char* const data = m_data;
        from = std::min(from, m_end);
        const auto* cr = static_cast<const char*>(std::memchr(data + from, carriageReturn, m_end - from));
        const std::size_t through = cr != nullptr ? static_cast<std::size_t>(cr - data) + lineEnd.size() : m_end;
        // A text that ends before that place is searched again, up to its new end.
        if (!endsTextBefore(through)) {
            return cr;
        }
    }
}

std::size_t TextReader::consumeThrough(const char* carriageReturnAt)
{
    const auto length = static_cast<std::size_t>(carriageReturnAt - (m_data + m_begin));
    m_begin += length + 1;
    skipLineFeedAfterCarriageReturn();
    return length;
}

void TextReader::skipLineFeedAfterCarriageReturn()
{
    if (m_begin < m_end) {
        if (m_data[m_begin] == lineFeed) {
            ++m_begin;
        }
    } else if (!m_textEnded) {
        m_skipLineFeed = true;
    }
}

std::string_view TextReader::readPiece()
{
    m_lineEndsInCrLf = false;
    if (m_lineContinues) {
        return readFurtherPiece();
    }
    if (atEnd()) {
        return {};
    }
    std::size_t searched = m_begin; // no CR stands before this place
    for (;;) {
        const char* const data = m_data;
        if (const char* cr = nextCarriageReturn(searched)) {
            const bool nextByteRead = cr + 1 < data + m_end;
            // A CR that ends the buffer may be half of a CR LF pair: read on, if there is room.
            if (nextByteRead || m_textEnded || m_end - m_begin == m_capacity) {
                m_lineEndsInCrLf = nextByteRead && cr[1] == lineFeed;
                return {data + m_begin, consumeThrough(cr)};
            }
            searched = static_cast<std::size_t>(cr - data);
        } else {
            searched = m_end;
        }
        if (m_textEnded) {
            const std::string_view line(data + m_begin, m_end - m_begin);
            m_begin = m_end;
            return line;
        }
        // A line longer than the buffer goes on in pieces of it.
        if (m_end - m_begin == m_capacity) {
            const std::string_view piece(data + m_begin, m_end - m_begin);
            m_begin = m_end;
            m_lineContinues = true;
            return piece;
        }
        const std::size_t moved = m_begin;
        fill();
        searched -= moved;
    }
}

// What the buffer holds is the line's next piece, up to its end if that stands in it.
std::string_view TextReader::readFurtherPiece()
{
    // Only once the fill is past: a fill stopped from beforeEachFill leaves the line going on.
    if (m_begin == m_end && !fill()) {
        m_lineContinues = false;
        return {};
    }
    m_lineContinues = false;
    const char* const start = m_data + m_begin;
    if (const char* cr = nextCarriageReturn(m_begin)) {
        return {start, consumeThrough(cr)};
    }
    const std::string_view piece(start, m_end - m_begin);
    m_begin = m_end;
    m_lineContinues = !m_textEnded;
    return piece;
}

std::string_view TextReader::readCrLfLinesUpTo(const StopSequences& stops) noexcept
{
    const char* const begin = m_data + m_begin;
    const CrLfLineScan scan = scanCrLfLines(begin, m_data + m_end, stops);
    // The scan stops at a 0x1A too: none stands before where it stopped. One that stands there
    // is for the next line read to find.
    m_textChecked = std::max(m_textChecked, static_cast<std::size_t>(scan.stop - m_data));
    if (scan.lastCr == nullptr) {
        return {};
    }
    const auto size = static_cast<std::size_t>(scan.lastCr + lineEnd.size() - begin);
    m_begin += size;
    return {begin, size};
}

std::optional<UnreadTail> TextReader::unreadTail(std::initializer_list<std::string_view> dateMarkers)
{
    if (!m_endOfText) {
        return std::nullopt;
    }
    const std::uint64_t endOfTextAt = m_decoder.fileOffsetOfEndOfText(m_endOfText->textOffset);
    std::size_t kept = 0; // a marker's length less one: what a seam between two reads can cut
    for (const std::string_view marker : dateMarkers) {
        kept = std::max(kept, marker.size() - 1);
    }
    bool holdsText = false;
    bool holdsDocuments = false;
    std::string seam; // the end of the text before
    const auto look = [&](std::string_view text) {
        holdsText = holdsText || text.find_first_not_of(endOfText) != std::string_view::npos;
        const std::string across = seam + std::string(text.substr(0, kept));
        for (const std::string_view marker : dateMarkers) {
            holdsDocuments = holdsDocuments || text.find(marker) != std::string_view::npos
                || across.find(marker) != std::string::npos;
        }
        if (text.size() >= kept) {
            seam.assign(text.substr(text.size() - kept));
        } else {
            seam.append(text);
            seam.erase(0, seam.size() - std::min(seam.size(), kept));
        }
    };
    // The text after the 0x1A as far as it stands in the buffer, then the rest through the
    // decoder, into memory of its own: the writer may still hold what it borrowed of the buffer.
    look({m_data + m_end + 1, m_endOfText->bufferEnd - m_end - 1});
    constexpr std::size_t pieceSize = 64 << 10;
    const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
    while (!(holdsText && holdsDocuments)) {
        const std::size_t read = readText(piece.get(), pieceSize);
        if (read == 0) {
            break;
        }
        look({piece.get(), read});
    }
    // What is left only needs counting.
    while (readFile(piece.get(), pieceSize) > 0) {
    }
    const std::uint64_t endOfTextSize = isUtf16(m_decoder.kind().encoding) ? 2 : 1;
    const std::uint64_t after = m_bytesRead - std::min(m_bytesRead, endOfTextAt + endOfTextSize);
    if (after == 0 || !holdsText) {
        return std::nullopt;
    }
    return UnreadTail{endOfTextAt, after, holdsDocuments};
}

void TextReader::close()
{
    m_readAhead.reset();
    m_aheadHeld = m_aheadAsked = false;
    m_begin = m_end = m_textChecked = 0;
    m_file.close();
}

TextWriter::TextWriter(std::size_t bufferSize)
    : m_buffer(std::make_unique_for_overwrite<char[]>(writerCapacity(bufferSize)))
    , m_capacity(writerCapacity(bufferSize))
{
}

void TextWriter::create(const platform::Directory& directory, const std::filesystem::path& name,
    const std::optional<platform::FileIdentity>& keep, int notRemoved)
{
    if (m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    opened(platform::createForWriting(directory, name, keep, notRemoved));
}

bool TextWriter::createNew(const platform::Directory& directory, const std::filesystem::path& name)
{
    if (m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    std::optional<platform::NativeFile> file = platform::createNew(directory, name);
    if (!file) {
        return false;
    }
    opened(std::move(*file));
    return true;
}

platform::UnnamedFile::Outcome TextWriter::createUnnamed(
    const platform::Directory& directory, const std::filesystem::path& name)
{
    if (m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    platform::UnnamedFile made = platform::createUnnamed(directory, name);
    if (made.outcome == platform::UnnamedFile::Outcome::made) {
        opened(std::move(made.file));
        m_unnamed = true;
    }
    return made.outcome;
}

void TextWriter::adoptUnnamed(platform::NativeFile file, const std::filesystem::path& name)
{
    if (m_file.isOpen() || !file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    file.nameAs(name);
    opened(std::move(file));
    m_unnamed = true;
}

void TextWriter::encodeAs(const ExportKind& kind)
{
    m_kind = &kind;
    m_encoder.emplace(kind);
    // The mark's size in the export's own form, the same for every file of the export.
    m_kindMarkSize = 0;
    if (kind.byteOrderMark) {
        m_kindMarkSize = byteOrderMarkText.size();
        if (!m_encoder->passesThrough()) {
            std::string mark;
            FragmentEncoder(kind).encode(byteOrderMarkText, mark);
            m_kindMarkSize = mark.size();
        }
    }
}

void TextWriter::opened(platform::NativeFile file)
{
    m_size = 0;
    m_borrowedSize = 0;
    m_unnamed = false;
    m_fileSize = 0;
    m_markSize = 0;
    m_file = std::move(file);
    if (m_encoder) {
        m_encoder->reset();
        if (m_kind->byteOrderMark) {
            // The mark as text, which the encoder writes in the export's own form.
            std::memcpy(m_buffer.get(), byteOrderMarkText.data(), byteOrderMarkText.size());
            m_size = byteOrderMarkText.size();
            m_markSize = m_kindMarkSize;
        }
    }
}

void TextWriter::writeBuffered()
{
    const std::size_t size = m_size;
    m_size = 0;
    write(m_buffer.get(), size);
}

void TextWriter::write(const char* data, std::size_t size)
{
    if (m_encoder && !m_encoder->passesThrough()) {
        m_encoded.clear();
        m_encoder->encode({data, size}, m_encoded);
        data = m_encoded.data();
        size = m_encoded.size();
    }
    m_file.write(data, size);
    m_fileSize += size;
}

void TextWriter::writeOutAll()
{
    if (m_size > 0) {
        writeBuffered();
    }
    const std::size_t size = m_borrowedSize;
    m_borrowedSize = 0;
    if (size > 0) {
        write(m_borrowed, size);
    }
}

void TextWriter::returnBorrowed()
{
    if (m_borrowedSize == 0) {
        return;
    }
    if (m_borrowedSize <= borrowedCopyLimit && m_borrowedSize <= m_capacity - m_size) {
        std::memcpy(m_buffer.get() + m_size, m_borrowed, m_borrowedSize);
        m_size += m_borrowedSize;
        m_borrowedSize = 0;
    } else {
        writeOutAll();
    }
}

void TextWriter::writeBorrowed(std::string_view bytes)
{
    if (!m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    if (m_borrowedSize > 0) {
        if (m_borrowed + m_borrowedSize == bytes.data()) {
            m_borrowedSize += bytes.size();
            return;
        }
        returnBorrowed();
    }
    m_borrowed = bytes.data();
    m_borrowedSize = bytes.size();
}

void TextWriter::flush()
{
    if (!m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    if (m_size > 0 || m_borrowedSize > 0) {
        try {
            // Borrowed bytes alone go out from where they stand; after buffered bytes they join
            // them when they are few.
            if (m_size > 0) {
                returnBorrowed();
            }
            writeOutAll();
        } catch (...) {
            if (!m_unnamed) {
                const platform::NativeFile released = std::move(m_file);
            }
            throw;
        }
    }
}

void TextWriter::writeLine(std::string_view line)
{
    if (!m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    returnBorrowed();
    if (line.size() + lineEnd.size() > m_capacity - m_size) {
        writeBuffered();
        if (line.size() + lineEnd.size() > m_capacity) {
            write(line.data(), line.size());
            line = {};
        }
    }
    if (!line.empty()) {
        std::memcpy(m_buffer.get() + m_size, line.data(), line.size());
        m_size += line.size();
    }
    std::memcpy(m_buffer.get() + m_size, lineEnd.data(), lineEnd.size());
    m_size += lineEnd.size();
}

void TextWriter::writeText(std::string_view text)
{
    if (!m_file.isOpen()) {
        throw IoError(Cause::misuse);
    }
    returnBorrowed();
    if (text.size() > m_capacity - m_size) {
        writeBuffered();
        if (text.size() > m_capacity) {
            write(text.data(), text.size());
            return;
        }
    }
    std::memcpy(m_buffer.get() + m_size, text.data(), text.size());
    m_size += text.size();
}

std::uint64_t TextWriter::flushedSize()
{
    flush();
    return m_fileSize;
}

bool TextWriter::holdsNoText() const noexcept
{
    // The mark stands in the buffer until the first write, in the file after it.
    const std::size_t markText = m_markSize != 0 ? byteOrderMarkText.size() : 0;
    return m_borrowedSize == 0
        && ((m_fileSize == 0 && m_size == markText) || (m_size == 0 && m_fileSize == m_markSize));
}

void TextWriter::copyTailTo(std::uint64_t from, TextWriter& next)
{
    // Written out without flush(), which lets go of a file whose write fails.
    writeOutAll();
    next.writeOutAll();
    // The bytes are the fragment's already, so they bypass the encoder; `next` holds nothing
    // in its buffer now, which serves to carry them.
    for (std::uint64_t at = from; at < m_fileSize;) {
        const std::size_t read = m_file.readAt(next.m_buffer.get(),
            static_cast<std::size_t>(std::min<std::uint64_t>(next.m_capacity, m_fileSize - at)), at);
        if (read == 0) {
            // The fragment lost what was written to it.
            throw IoError(Cause::fileShrank, 0, FileOperation::read, m_file.name());
        }
        next.m_file.write(next.m_buffer.get(), read);
        next.m_fileSize += read;
        at += read;
    }
}

void TextWriter::cutBack(std::uint64_t size)
{
    m_size = 0;
    m_borrowedSize = 0;
    // Even where the count says the file ends there: a write that failed midway may have left
    // some of its bytes.
    m_file.truncate(size);
    m_fileSize = size;
}

void TextWriter::abandon() noexcept
{
    m_size = 0;
    m_borrowedSize = 0;
    const platform::NativeFile released = std::move(m_file);
}

void TextWriter::close()
{
    flush();
    m_file.close();
}

} // namespace splitter
