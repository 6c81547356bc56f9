#pragma once

#include "splitter/crlf_line_scan.h"
#include "splitter/export_encoding.h"
#include "splitter/platform.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

// The reader's buffer: plain memory that starts on a page boundary, so that it shares no page
// with other data and a read of whole pages fills whole pages of it. Move-only; std::bad_alloc
// when there is no memory.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size);

    char* get() const noexcept { return m_data.get(); }

    static constexpr std::size_t pageSize = 4096;

private:
    struct Release {
        void operator()(char* data) const noexcept;
    };
    std::unique_ptr<char[], Release> m_data;
};

// Reads an export line by line, as the text the run works on (SourceDecoder): a line ends at
// CR LF or at a lone CR, and in an export whose lines end in LF at a lone LF too; otherwise a
// lone LF is an ordinary byte. The byte 0x1A (in UTF-16 the character U+001A) ends the text
// like the end of the file: nothing after it is read as text (unreadTail() tells what it
// left). Lines have no length limit.
//
// Its views of lines point into its buffer, which a fill overwrites; a fill comes only in a
// call that says it may read, and beforeEachFill() tells of it first. That lets a writer take
// lines that already end in CR LF from where they stand (TextWriter::writeBorrowed), with no
// copy, and give them back before the fill.
//
// Asked to read ahead, it reads a file on disk on a thread of its own: while the caller works
// through one buffer, the thread fills a second one with the bytes that follow, and a fill then
// puts the unconsumed tail in front of them and hands that buffer over, so that reading the
// source and writing the fragments overlap. The caller sees the same lines, errors included,
// each raised at the fill that would have read the bytes it stands for; only where the pieces
// of a line longer than the buffer are cut may differ. A pipe, a terminal or a device is read
// on the caller's thread, as the caller asks for it.
class TextReader {
public:
    explicit TextReader(const std::filesystem::path& name,
        std::size_t bufferSize = defaultBufferSize, bool readAhead = false);

    // Reads a file that is open already (the standard input), under the name it has.
    explicit TextReader(
        platform::NativeFile file, std::size_t bufferSize = defaultBufferSize, bool readAhead = false);

    // The thread that reads ahead holds the file and the buffers where they stand.
    TextReader(TextReader&&) = delete;
    TextReader& operator=(TextReader&&) = delete;
    ~TextReader();

    // Reads the standard input, which errors call `name`.
    static TextReader standardInput(const std::filesystem::path& name, std::size_t bufferSize = defaultBufferSize)
    {
        return TextReader(platform::standardInput(name), bufferSize);
    }

    // True when no further byte of text can be read. May read ahead, which ends the life of
    // the view that readPiece() returned last.
    bool atEnd();

    // The next line, or where the line is longer than the buffer, its next piece of at most the
    // buffer's size: lineContinues() then tells that the line goes on in the next piece. The
    // line's terminator ends its last piece (which may be empty), and is not part of it; where
    // the text ends inside the line, that empty last piece comes after atEnd() turned true.
    std::string_view readPiece();
    bool lineContinues() const noexcept { return m_lineContinues; }

    // Consumes, in one piece, the lines from the next one on that end in CR LF and lie wholly
    // in the buffer, up to the first line that ends otherwise or in which one of the stop
    // sequences begins; returns them with their line ends, or nothing. Never reads from the
    // file: the view lives until the next fill.
    std::string_view readCrLfLinesUpTo(const StopSequences& stops) noexcept;

    // The line that readPiece() returned last, given back, with the CR LF that follows it in
    // the buffer; empty where none follows it there: for a line longer than the buffer, one that
    // ends in a lone CR or ends the text without a line end, and one whose CR LF pair the end of
    // a full buffer cuts. Lives until the next fill.
    std::string_view withCrLf(std::string_view line) const noexcept
    {
        return m_lineEndsInCrLf ? std::string_view(line.data(), line.size() + 2) : std::string_view();
    }

    // Called before each fill overwrites the buffer, which comes every buffer's size of text:
    // for a writer to give back what it borrowed of the buffer (TextWriter::returnBorrowed), and
    // for a caller to report how far it has got, or to leave. An exception from it leaves the
    // reader as it was.
    void beforeEachFill(std::function<void()> call) { m_beforeEachFill = std::move(call); }

    // Ends the thread that reads ahead, if there is one, and closes the file.
    void close();

    std::optional<platform::FileIdentity> identity() const { return m_file.identity(); }

    // Whether the bytes of the file are read on a thread of their own.
    bool readsAhead() const noexcept { return m_readAhead != nullptr; }

    // What the export was found to be. Its encoding and byte order mark are known from the
    // first bytes (as far as they need to be read, SourceDecoder), which this reads if nothing
    // has been read yet; its line ends once the first line end has been read, and until then
    // the guess is CR LF.
    const ExportKind& kind();

    // Once atEnd() has turned true: where a 0x1A ended the text before the end of the file, and
    // whether a date marker (given in the text's encoding) stands after it; nothing when the
    // text ended with the file, or only end-of-text bytes follow (as editors of old put one or
    // a run of them at the end). Reads the rest of the file to tell; before close().
    std::optional<UnreadTail> unreadTail(std::initializer_list<std::string_view> dateMarkers);

    // For an export without a byte order mark: the encoding that its markers showed.
    void settleEncoding(Encoding encoding) noexcept { m_decoder.settleEncoding(encoding); }

    // The bytes of the file consumed so far: read and handed out, or skipped. For an export
    // whose text differs from its bytes (UTF-16, LF lines) the share of the text consumed, in
    // bytes of the file.
    std::uint64_t consumed() const noexcept;

    // Large enough that a fill costs little beside the bytes it brings.
    static constexpr std::size_t defaultBufferSize = 2 << 20;

private:
    class ReadAhead;

    bool fill();
    // The next bytes of the file, read ahead into the spare buffer, once the thread has them:
    // raises what their read raised, as a read of them would.
    void collectReadAhead();
    void askReadAhead();
    // Up to `space` bytes of text, 0 only at the end of the file.
    std::size_t readText(char* to, std::size_t space);
    std::size_t readFile(char* to, std::size_t space);
    std::string_view readFurtherPiece();
    // Consumes the rest of a line up to the CR at the given place in the buffer, and the CR
    // with its LF; returns the length of what stood before the CR.
    std::size_t consumeThrough(const char* carriageReturnAt);
    void skipLineFeedAfterCarriageReturn();
    // The first CR from the place `from` on, or nullptr; the bytes up to the one after it (to
    // the end of the buffer when there is none) have then been searched for 0x1A.
    const char* nextCarriageReturn(std::size_t from);
    // Searches the bytes before the place `limit` that no search has seen yet for 0x1A, and
    // ends the text there if it is found; true then.
    bool endsTextBefore(std::size_t limit) noexcept;

    platform::NativeFile m_file;
    ReadBuffer m_buffer;
    std::size_t m_capacity;
    // Where the text in the buffer begins, which the places below count from: the buffer's
    // start, or, after a fill that took over what was read ahead, where the tail carried over
    // was put in front of those bytes.
    char* m_data;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // No 0x1A stands before this place. The bytes after it are searched as they are consumed,
    // most of them in the same pass that finds their line ends.
    std::size_t m_textChecked = 0;
    std::uint64_t m_bytesRead = 0; // of the file, before decoding
    std::uint64_t m_textRead = 0;  // of the text that the decoder made of it, into the buffer
    SourceDecoder m_decoder;
    // The file's bytes on their way through the decoder, and the text it made of them that has
    // not found room in the buffer yet; both unused once the export passes through as it is.
    std::unique_ptr<char[]> m_undecoded;
    std::string m_decoded;
    std::size_t m_decodedTaken = 0;
    bool m_fileEnded = false;
    bool m_textEnded = false;  // end of file or 0x1A seen: nothing more is read
    // Where a 0x1A ended the text: its place in the text, and where the text read into the
    // buffer ended, which the bytes after the 0x1A are kept up to.
    struct EndOfText {
        std::uint64_t textOffset;
        std::size_t bufferEnd;
    };
    std::optional<EndOfText> m_endOfText;
    bool m_skipLineFeed = false; // the last buffer ended in a CR, so a leading LF belongs to it
    bool m_lineContinues = false; // the last piece read was not the end of its line
    bool m_lineEndsInCrLf = false; // the line readPiece() gave last is followed by CR LF
    std::function<void()> m_beforeEachFill;
    // Reading ahead: the buffer the thread reads into, behind a headroom that the tail of the
    // current buffer is copied into; the bytes it read, from m_aheadBegin to m_aheadEnd in
    // it, once collected (m_aheadHeld); and whether a read of the thread is under way or done
    // and not collected yet (m_aheadAsked).
    ReadBuffer m_spare{0};
    std::size_t m_headroom = 0;
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
    bool m_aheadHeld = false;
    bool m_aheadAsked = false;
    // Last, so that the thread is stopped before anything it uses goes.
    std::unique_ptr<ReadAhead> m_readAhead;
};

// Writes lines, each followed by CR LF, through a large buffer. One writer serves every
// fragment of a run in turn, so that the buffer is allocated once. Lines that already stand
// with their CR LF in the caller's memory (a reader's buffer) can be lent to it instead
// (writeBorrowed): borrowed bytes that follow each other there are joined and written from
// where they stand, without a copy, at the latest when the caller asks for them back.
class TextWriter {
public:
    explicit TextWriter(std::size_t bufferSize = defaultBufferSize);

    // Creates the file for writing, emptying an existing one unless it is `keep`, has other
    // names or could not be removed (platform::createForWriting).
    void create(const platform::Directory& directory, const std::filesystem::path& name,
        const std::optional<platform::FileIdentity>& keep = std::nullopt, int notRemoved = 0);

    // Creates the file only when its name is free (platform::createNew); false when not.
    bool createNew(const platform::Directory& directory, const std::filesystem::path& name);

    // Creates a file without a name (platform::createUnnamed), which errors call `name`, the
    // name it is to stand under should it stop incomplete; the writer holds it when made.
    // Such a file stays open when a flush fails, for it is lost once closed: the caller names
    // it before it lets go of it.
    platform::UnnamedFile::Outcome createUnnamed(const platform::Directory& directory, const std::filesystem::path& name);

    // Takes a file without a name that was made ahead (platform::createUnnamed), which errors
    // call `name` from now on, as createUnnamed would have made it.
    void adoptUnnamed(platform::NativeFile file, const std::filesystem::path& name);

    // Writes every file from the next one created on in the kind of that export
    // (FragmentEncoder), beginning with a byte order mark where the export has one. The kind
    // must outlive the writer's use of it; it is looked at as each piece is written, so that
    // line ends found late still count.
    void encodeAs(const ExportKind& kind);

    void writeLine(std::string_view line);

    // Text of a line that goes on in the next piece: written as it is, with no line end.
    void writeText(std::string_view text);

    // Passes everything written so far to the system, keeping the file open, and tells how many
    // bytes the file holds then.
    std::uint64_t flushedSize();

    // True while nothing but what each file of the export's kind begins with, its byte order
    // mark, has been written to the file.
    bool holdsNoText() const noexcept;

    // Copies what the file holds from the place `from` on to the end of the file that `next`
    // writes: a line that turned out to begin the next fragment goes there, read back from
    // disk, whatever its length. Both must be open, `next` in the same kind of export; the bytes
    // go as they are. Both files stay open when it fails, so that the tail can still be cut back.
    void copyTailTo(std::uint64_t from, TextWriter& next);

    // Takes back everything written from the place `size` on, buffered or passed to the system,
    // so that the file ends there.
    void cutBack(std::uint64_t size);

    // Bytes that already end in CR LF, written as they are after everything written before,
    // from where they stand: the caller keeps them there unchanged until returnBorrowed(),
    // flush() or close(). Bytes that begin where the borrowed ones end are joined to them.
    void writeBorrowed(std::string_view bytes);

    // Writes out what is borrowed, or copies it into the buffer, so that the memory it lies in
    // is the caller's again.
    void returnBorrowed();

    // Passes the buffered and the borrowed bytes to the system, keeping the file open.
    // When that fails the handle is released (but for a file without a name), the bytes not written are lost and the error
    // raised, as by close().
    void flush();

    // The open file, for what is done to it as a whole (a rename by handle).
    const platform::NativeFile& file() const noexcept { return m_file; }
    // The same, to be closed by what finishes it, once flush() has written everything out.
    platform::NativeFile& flushedFile() noexcept { return m_file; }

    // Lets go of the file without writing what is buffered, for a fragment given up.
    void abandon() noexcept;

    // flush(), then closes. The handle is released even when the final write fails; the bytes
    // not written are then lost and the error raised.
    void close();

    bool isOpen() const noexcept { return m_file.isOpen(); }

    // Whether the open file still has no name; named() tells the writer it has one now.
    bool unnamed() const noexcept { return m_unnamed; }
    void named() noexcept { m_unnamed = false; }

    // The name the open file was created under or is to stand under.
    const std::filesystem::path& name() const noexcept { return m_file.name(); }

    std::optional<platform::FileIdentity> identity() const { return m_file.identity(); }

    static constexpr std::size_t defaultBufferSize = 1 << 20;

private:
    void writeBuffered();
    void writeOutAll();
    void write(const char* data, std::size_t size);
    void opened(platform::NativeFile file);

    platform::NativeFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
    std::uint64_t m_fileSize = 0; // the bytes passed to the system for the file open now
    std::uint64_t m_markSize = 0; // the bytes of its byte order mark
    std::uint64_t m_kindMarkSize = 0; // what a mark takes in every file of the export's kind
    // The borrowed bytes, which come after the buffered ones.
    const char* m_borrowed = nullptr;
    std::size_t m_borrowedSize = 0;
    const ExportKind* m_kind = nullptr;
    bool m_unnamed = false; // the open file has no name yet
    std::optional<FragmentEncoder> m_encoder;
    std::string m_encoded; // the bytes of one write, where they differ from the text
};

} // namespace splitter
