/*
 * Brings the bytes of an export, arriving piece by piece, to Windows-1251 or UTF-8 text in which
 * an LF export's lines end in CR LF, and brings such text back to the export's encoding and line
 * ends. SourceDecoder settles the encoding by the byte order mark, then the line ends by the first
 * CR, LF or 0x1A. Both classes carry over what a piece boundary cuts, so pieces must come in
 * order, and the decoder needs `end` with the last one.
 */
#include "splitter/export_encoding.h"

#include "splitter/text.h"

#include <cstring>

namespace splitter {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char32_t endOfText = 0x1A;

constexpr std::string_view utf8Mark = byteOrderMarkText;
constexpr std::string_view utf16LeMark = "\xFF\xFE";
constexpr std::string_view utf16BeMark = "\xFE\xFF";

// True while `head` may still grow into a byte order mark longer than itself.
bool mayBecomeMark(std::string_view head) noexcept
{
    // An empty head may still become a mark, and so may a lone FF; FF FE is already whole and need
    // not wait.
    for (const std::string_view mark : {utf8Mark, utf16LeMark, utf16BeMark}) {
        if (head.size() < mark.size() && mark.starts_with(head)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string describe(const ExportKind& kind)
{
    std::string text;
    switch (kind.encoding) {
    case Encoding::windows1251:
        text = "Windows-1251";
        break;
    case Encoding::utf8:
        text = kind.byteOrderMark ? "UTF-8 with BOM" : "UTF-8";
        break;
    case Encoding::utf16le:
        text = "UTF-16 LE";
        break;
    case Encoding::utf16be:
        text = "UTF-16 BE";
        break;
    }
    return text + (kind.lineEnds == LineEnds::crlf ? ", CR LF" : ", LF");
}

std::string toUtf8(std::string_view text, TextEncoding encoding)
{
    return encoding == TextEncoding::windows1251 ? cp1251ToUtf8(text) : std::string(text);
}

void SourceDecoder::decode(std::string_view piece, bool end, std::string& out)
{
    // Declared outside the block because `piece` comes to view it and is read until the end of the
    // call.
    std::string head;
    if (m_state == State::start) {
        m_head.append(piece);
        // At the end of the source nothing more can complete a mark, so a partial one is decoded
        // as text.
        if (!end && mayBecomeMark(m_head)) {
            return;
        }
        head = std::move(m_head);
        piece = head;
        begin(piece);
    }
    if (m_kind.encoding == Encoding::utf16le || m_kind.encoding == Encoding::utf16be) {
        decodeUtf16(piece, end, out);
    } else {
        decodeBytes(piece, out);
    }
}

// Returns how many bytes at the front of `data` stand as decoded text; whatever could not stay in
// place is appended to `changed` and follows them. An undecided "a\nb" returns 1 and leaves
// "\r\nb" in `changed`.
std::size_t SourceDecoder::decodeInPlace(char* data, std::size_t size, bool end, std::string& changed)
{
    std::string_view piece(data, size);
    if (m_state == State::start) {
        // A piece that cuts a mark, or follows one that did, is rare: it goes the plain way.
        if (!m_head.empty() || (!end && mayBecomeMark(piece))) {
            decode(piece, end, changed);
            return 0;
        }
        std::string_view text = piece;
        begin(text);
        if (m_kind.encoding == Encoding::utf16le || m_kind.encoding == Encoding::utf16be) {
            decodeUtf16(text, end, changed);
            return 0;
        }
        // The caller counts the kept bytes from `data`, so the text moves down over a mark that
        // was taken off. Source and target overlap, which memcpy would not allow.
        std::memmove(data, text.data(), text.size());
        piece = {data, text.size()};
    }
    if (m_lineEndsKnown) {
        decode(piece, end, changed);
        return 0;
    }
    // The same decision as decodeBytes() makes, without copying what stays.
    const std::size_t lineEnd = piece.find_first_of("\r\n\x1A");
    if (lineEnd == std::string_view::npos) {
        return piece.size();
    }
    m_lineEndsKnown = true;
    // A CR or 0x1A came first, so the text is not an LF export and the piece stays whole.
    if (piece[lineEnd] != lineFeed) {
        m_state = State::passing;
        return piece.size();
    }
    m_kind.lineEnds = LineEnds::lf;
    // The line ends are already set to LF here, so decodeBytes() skips its own search and starts
    // with this LF.
    decodeBytes(piece.substr(lineEnd), changed);
    return lineEnd;
}

// Shortens the caller's view by the mark. Without a mark the kind stays as it was; with one, CR LF
// is only assumed until a first LF shows otherwise.
void SourceDecoder::begin(std::string_view& piece)
{
    m_state = State::decoding;
    if (piece.starts_with(utf8Mark)) {
        m_kind = {.encoding = Encoding::utf8, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        piece.remove_prefix(utf8Mark.size());
    } else if (piece.starts_with(utf16LeMark)) {
        m_kind = {.encoding = Encoding::utf16le, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        piece.remove_prefix(utf16LeMark.size());
    } else if (piece.starts_with(utf16BeMark)) {
        m_kind = {.encoding = Encoding::utf16be, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        piece.remove_prefix(utf16BeMark.size());
    }
}

// Windows-1251 and UTF-8 are worked on as they stand; only an LF export's line ends change,
// each lone LF becoming CR LF.
void SourceDecoder::decodeBytes(std::string_view piece, std::string& out)
{
    // An empty piece must leave m_lastWasCr alone, and back() below needs at least one byte.
    if (piece.empty()) {
        return;
    }
    std::size_t at = 0;
    if (!m_lineEndsKnown) {
        // The text may end before any line end, and then nothing after it counts.
        const std::size_t lineEnd = piece.find_first_of("\r\n\x1A");
        if (lineEnd == std::string_view::npos) {
            // No line end yet: the text goes out unchanged and the question stays open for the
            // next piece.
            out.append(piece);
            return;
        }
        m_lineEndsKnown = true;
        if (piece[lineEnd] != lineFeed) {
            m_state = State::passing;
            out.append(piece);
            return;
        }
        m_kind.lineEnds = LineEnds::lf;
        out.append(piece.substr(0, lineEnd));
        at = lineEnd;
    }
    if (m_kind.lineEnds == LineEnds::crlf) {
        m_state = State::passing;
        out.append(piece.substr(at));
        return;
    }
    while (at < piece.size()) {
        const std::size_t lf = piece.find(lineFeed, at);
        if (lf == std::string_view::npos) {
            out.append(piece.substr(at));
            break;
        }
        out.append(piece.substr(at, lf - at));
        // An LF at the start of a piece has its predecessor in the piece before. "a\r" followed by
        // "\nb" must give one CR, not two.
        const bool paired = lf > 0 ? piece[lf - 1] == carriageReturn : m_lastWasCr;
        if (!paired) {
            out += carriageReturn;
        }
        out += lineFeed;
        at = lf + 1;
    }
    m_lastWasCr = piece.back() == carriageReturn;
}

void SourceDecoder::decodeUtf16(std::string_view piece, bool end, std::string& out)
{
    const bool littleEndian = m_kind.encoding == Encoding::utf16le;
    const auto take = [&](unsigned char first, unsigned char second) {
        // Little-endian 3F 04 and big-endian 04 3F both give 0x043F.
        const char32_t unit = littleEndian ? first | (second << 8) : (first << 8) | second;
        if (m_highSurrogate != 0) {
            const char32_t high = m_highSurrogate;
            // Cleared before the test, because a unit that does not complete the pair is then
            // taken afresh and may itself be a high surrogate to keep. D83D followed by DE00 makes
            // U+1F600.
            m_highSurrogate = 0;
            if (isLowSurrogate(unit)) {
                put(codePointOfSurrogatePair(high, unit), out);
                return;
            }
            put(high, out);
        }
        if (isHighSurrogate(unit)) {
            m_highSurrogate = static_cast<char16_t>(unit);
        } else {
            put(unit, out);
        }
    };
    std::size_t at = 0;
    // A negative value means that no byte is held, since 0 is a valid half of a unit. The held
    // byte comes first in its unit, so it is joined before the loop takes pairs.
    if (m_oddByte >= 0 && !piece.empty()) {
        take(static_cast<unsigned char>(m_oddByte), static_cast<unsigned char>(piece[0]));
        m_oddByte = -1;
        at = 1;
    }
    for (; at + 1 < piece.size(); at += 2) {
        take(static_cast<unsigned char>(piece[at]), static_cast<unsigned char>(piece[at + 1]));
    }
    if (at < piece.size()) {
        m_oddByte = static_cast<unsigned char>(piece[at]);
    }
    if (end) {
        // The waiting surrogate precedes the odd byte in the source, so it is written first.
        if (m_highSurrogate != 0) {
            put(m_highSurrogate, out);
            m_highSurrogate = 0;
        }
        // Half a unit is no character: it stands for one that was cut off.
        if (m_oddByte >= 0) {
            put(replacementCharacter, out);
            m_oddByte = -1;
        }
    }
}

// Decides the line ends as decodeBytes() does, but one character at a time, since UTF-16 has to be
// converted throughout and cannot switch to passing.
void SourceDecoder::put(char32_t codePoint, std::string& out)
{
    // From here on an LF no longer decides the line ends, so they stay as begin() assumed them.
    if (codePoint == endOfText) {
        m_lineEndsKnown = true;
    }
    if (codePoint == static_cast<unsigned char>(carriageReturn)) {
        m_lineEndsKnown = true;
        m_lastWasCr = true;
        out += carriageReturn;
        return;
    }
    if (codePoint == static_cast<unsigned char>(lineFeed)) {
        if (!m_lineEndsKnown) {
            m_lineEndsKnown = true;
            m_kind.lineEnds = LineEnds::lf;
        }
        // Only an LF export gets a CR added, and only where the character before was not one
        // already.
        if (m_kind.lineEnds == LineEnds::lf && !m_lastWasCr) {
            out += carriageReturn;
        }
        m_lastWasCr = false;
        out += lineFeed;
        return;
    }
    m_lastWasCr = false;
    appendUtf8(out, codePoint);
}

void FragmentEncoder::encode(std::string_view text, std::string& out)
{
    const bool lfLines = m_kind.lineEnds == LineEnds::lf;
    if (m_kind.encoding == Encoding::windows1251 || m_kind.encoding == Encoding::utf8) {
        // The text passes as it is, but for the CR of each line end of an LF export.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t cr = lfLines ? text.find(carriageReturn, at) : std::string_view::npos;
            // When no CR is left, npos serves as the count and takes the rest of the text. For an
            // LF export "a\r\nb" becomes "a\nb".
            out.append(text.substr(at, cr == std::string_view::npos ? cr : cr - at));
            if (cr == std::string_view::npos) {
                break;
            }
            at = cr + 1;
        }
        return;
    }
    // Lives to the end of the call, because `text` views it once held bytes are put in front.
    std::string joined;
    if (!m_pending.empty()) {
        joined = std::move(m_pending) + std::string(text);
        m_pending.clear();
        text = joined;
    }
    // A sequence that the piece cuts waits for the rest.
    const std::size_t complete = lengthBeforeCutSequence(text);
    // A piece ending in D0, the first byte of a two-byte character, keeps it here until the next
    // call brings the second.
    m_pending.assign(text.substr(complete));
    for (std::size_t at = 0; at < complete;) {
        // The view ends at `complete`, so the decoding cannot reach into the bytes held back.
        const char32_t codePoint = nextCodePoint(text.substr(0, complete), at);
        if (lfLines && codePoint == static_cast<unsigned char>(carriageReturn)) {
            continue;
        }
        // A code point above U+FFFF gives two units, each written in the export's byte order.
        forEachUtf16Unit(codePoint, [&](char16_t unit) { putUnit(unit, out); });
    }
}

// Unit 0x043F goes out as 3F 04 in little-endian and as 04 3F otherwise; encode() has returned
// before this for the byte encodings.
void FragmentEncoder::putUnit(char16_t unit, std::string& out) const
{
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    if (m_kind.encoding == Encoding::utf16le) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

} // namespace splitter
