#pragma once

// The kinds of text an export comes in, and the conversion between an export's bytes and the
// text the run works on. The run reads and writes one form only, so that its line model,
// markers and names stay one piece of code: an export in Windows-1251 or UTF-8 is worked on in
// its own bytes, one in UTF-16 as UTF-8, and every line ends in CR LF (or a lone CR). The
// decoder turns an export into that form as it is read, the encoder turns a fragment back
// into the export's kind as it is written; the UTF-16 round trip keeps every unit, unpaired
// surrogates too (as three-byte sequences, the way WTF-8 writes them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

enum class Encoding { windows1251, utf8, utf16le, utf16be };

constexpr bool isUtf16(Encoding encoding) noexcept
{
    return encoding == Encoding::utf16le || encoding == Encoding::utf16be;
}

// How the lines of an export end. CR LF stands for a lone CR too, as it always has.
enum class LineEnds { crlf, lf };

// What an export was found to be, which every fragment of it is written as.
struct ExportKind {
    Encoding encoding = Encoding::windows1251;
    bool byteOrderMark = false;
    LineEnds lineEnds = LineEnds::crlf;
    friend bool operator==(const ExportKind&, const ExportKind&) = default;
};

// Where the text of an export ended at a 0x1A byte (in UTF-16 the character U+001A) that is
// not the end of its file: the bytes after it are in no fragment.
struct UnreadTail {
    std::uint64_t endOfTextAt; // the place of that byte or character in the file
    std::uint64_t bytes;       // how many bytes of the file follow it
    bool holdsDocuments;       // a date-marker line stands among them
    friend bool operator==(const UnreadTail&, const UnreadTail&) = default;
};

// For people: "Windows-1251, CR LF", "UTF-8 with BOM, LF", "UTF-16 LE, CR LF",
// "UTF-16 BE without BOM, LF".
std::string describe(const ExportKind& kind);

// The encoding of the text the run works on: Windows-1251 for a Windows-1251 export, UTF-8
// for every other.
enum class TextEncoding { windows1251, utf8 };

constexpr TextEncoding textEncodingOf(Encoding encoding) noexcept
{
    return encoding == Encoding::windows1251 ? TextEncoding::windows1251 : TextEncoding::utf8;
}

// What "U+FEFF" is in the text the run works on, for a fragment that begins with one.
inline constexpr std::string_view byteOrderMarkText = "\xEF\xBB\xBF";

// UTF-8 text of text in the run's encoding, for what people read (names in messages).
std::string toUtf8(std::string_view text, TextEncoding encoding);

// Turns an export's bytes into the text the run works on, piece by piece as they are read.
// The export's kind is recognised as its first bytes go by: a byte order mark (UTF-8, UTF-16
// LE or BE) tells the encoding. Without one, the first marker within the first bytes
// (kindLookahead) tells UTF-16 LE or BE from the others, which are Windows-1251 until the run
// tells otherwise: a UTF-16 text holds the bytes 0x0D and 0x1A inside its characters, so no
// line may be cut before that is known. The first line end tells the line ends; until it has
// been seen the bytes pass as they are.
class SourceDecoder {
public:
    // How far into an export without a byte order mark its first marker is looked for.
    static constexpr std::size_t kindLookahead = 1 << 20;

    // Appends the text that the next piece of the export gives; `end` marks the export's end,
    // after which nothing more comes (a piece may then be empty).
    void decode(std::string_view piece, bool end, std::string& out);

    // For the first pieces of an export, read where the text is wanted: decodes the `size`
    // bytes at `data` in place as far as they stay as they are (less a byte order mark) and
    // returns how many bytes of text stand there then; the text from where the bytes begin to
    // change is appended to `changed`. Meant while inPlace() holds.
    std::size_t decodeInPlace(char* data, std::size_t size, bool end, std::string& changed);

    // True while the export may still turn out to pass as it stands: so almost every export's
    // first piece is read straight into its place.
    bool inPlace() const noexcept
    {
        return m_state == State::start
            || (!m_lineEndsKnown && m_kind.encoding != Encoding::utf16le && m_kind.encoding != Encoding::utf16be);
    }

    // True once the rest of the export passes as it stands, so that the caller may read it
    // straight into its own memory instead of through decode().
    bool passesThrough() const noexcept { return m_state == State::passing; }

    // True once the export's first bytes have told its encoding, or all that they can.
    bool started() const noexcept { return m_state != State::start; }

    // Where in the export's bytes the character stands that ends the text: the first 0x1A of
    // the text, found by the reader at the place `textOffset` of the text.
    std::uint64_t fileOffsetOfEndOfText(std::uint64_t textOffset) const noexcept;

    const ExportKind& kind() const noexcept { return m_kind; }

    // For an export without a byte order mark, whose bytes alone cannot tell Windows-1251 from
    // UTF-8: the run decides by the markers it finds.
    void settleEncoding(Encoding encoding) noexcept { m_kind.encoding = encoding; }

private:
    enum class State { start, decoding, passing };

    // True once the first bytes tell the export's encoding: `head` is all of them so far.
    bool headTellsKind(std::string_view head, bool end);
    void begin(std::string_view& piece);
    void decodeBytes(std::string_view piece, std::string& out);
    void decodeUtf16(std::string_view piece, bool end, std::string& out);
    // The line-end rule, on one character of the export.
    void put(char32_t codePoint, std::string& out);

    ExportKind m_kind;
    State m_state = State::start;
    std::string m_head;          // the first bytes, until they tell the encoding
    std::size_t m_headSearched = 0; // the head's bytes looked at for markers so far
    std::size_t m_firstMarkerAt = 0;
    std::optional<Encoding> m_firstMarkerIn; // the encoding of the first marker found in the head
    std::uint64_t m_bytesIn = 0; // the place in the export of the next byte to be decoded
    std::optional<std::uint64_t> m_endOfTextAt; // the first end-of-text character decoded
    bool m_lineEndsKnown = false;
    bool m_lastWasCr = false;    // the character before was a CR, so an LF after it is its pair
    int m_oddByte = -1;          // UTF-16: the first byte of a unit whose second has not come
    char16_t m_highSurrogate = 0; // UTF-16: a high surrogate waiting for its low one
};

// Turns the text the run works on back into an export's kind, for a fragment: UTF-16 in the
// export's byte order, LF line ends for an LF export. The text written to it holds a CR only in
// its line ends, which is what an LF export's fragment drops.
class FragmentEncoder {
public:
    explicit FragmentEncoder(const ExportKind& kind) noexcept : m_kind(kind) {}

    // True when the text is already the fragment's bytes.
    bool passesThrough() const noexcept
    {
        return m_kind.lineEnds == LineEnds::crlf
            && (m_kind.encoding == Encoding::windows1251 || m_kind.encoding == Encoding::utf8);
    }

    // Appends the fragment's bytes of the next piece of text. A sequence that a piece cuts is
    // completed by the next one.
    void encode(std::string_view text, std::string& out);

    // Forgets a sequence left incomplete, for the next fragment.
    void reset() noexcept { m_pending.clear(); }

private:
    void putUnit(char16_t unit, std::string& out) const;

    const ExportKind& m_kind;
    std::string m_pending; // the start of a sequence that the last piece cut
};

} // namespace splitter
