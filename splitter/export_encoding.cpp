#include "splitter/export_encoding.h"

#include "splitter/marker.h"
#include "splitter/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace splitter {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char32_t endOfText = 0x1A;
constexpr char endOfTextByte = '\x1A';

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

// A marker as an export without a byte order mark may hold it, and the encoding that tells.
struct MarkerForm {
    std::string bytes;
    Encoding encoding;
};

const std::vector<MarkerForm>& markerForms()
{
    static const std::vector<MarkerForm> forms = [] {
        // Windows-1251 first: found early in most exports, it bounds the search for the others.
        std::vector<MarkerForm> all;
        for (const std::string_view marker : {markers::windows1251Date, markers::windows1251Title,
                 markers::windows1251Source}) {
            all.push_back({std::string(marker), Encoding::windows1251});
        }
        for (const std::string_view marker : {markers::utf8Date, markers::utf8Title, markers::utf8Source}) {
            std::string le;
            std::string be;
            for (std::size_t at = 0; at < marker.size();) {
                forEachUtf16Unit(nextCodePoint(marker, at), [&](char16_t unit) {
                    const auto low = static_cast<char>(unit & 0xFF);
                    const auto high = static_cast<char>(unit >> 8);
                    le += {low, high};
                    be += {high, low};
                });
            }
            all.push_back({std::string(marker), Encoding::utf8});
            all.push_back({std::move(le), Encoding::utf16le});
            all.push_back({std::move(be), Encoding::utf16be});
        }
        return all;
    }();
    return forms;
}

std::size_t longestMarkerForm()
{
    static const std::size_t longest = std::max_element(markerForms().begin(), markerForms().end(),
        [](const MarkerForm& a, const MarkerForm& b) { return a.bytes.size() < b.bytes.size(); })->bytes.size();
    return longest;
}

// The first place at or after `from` where the form stands wholly in the text; in UTF-16 only
// where a unit begins.
std::optional<std::size_t> placeOf(const MarkerForm& form, std::string_view text, std::size_t from)
{
    const Marker marker(form.bytes);
    while (from < text.size()) {
        const char* found = marker.find(text.substr(from));
        if (found == nullptr) {
            return std::nullopt;
        }
        const auto place = static_cast<std::size_t>(found - text.data());
        if (!isUtf16(form.encoding) || place % 2 == 0) {
            return place;
        }
        from = place + 1;
    }
    return std::nullopt;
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
        text = kind.byteOrderMark ? "UTF-16 LE" : "UTF-16 LE without BOM";
        break;
    case Encoding::utf16be:
        text = kind.byteOrderMark ? "UTF-16 BE" : "UTF-16 BE without BOM";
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
    std::string head;
    if (m_state == State::start) {
        m_head.append(piece);
        if (!headTellsKind(m_head, end)) {
            return;
        }
        head = std::move(m_head);
        m_head.clear();
        piece = head;
        begin(piece);
    }
    if (isUtf16(m_kind.encoding)) {
        decodeUtf16(piece, end, out);
    } else {
        decodeBytes(piece, out);
    }
}

std::size_t SourceDecoder::decodeInPlace(char* data, std::size_t size, bool end, std::string& changed)
{
    std::string_view piece(data, size);
    if (m_state == State::start) {
        // A piece that does not tell the encoding yet, or follows one that did not, is rare: it
        // goes the plain way.
        if (!m_head.empty() || !headTellsKind(piece, end)) {
            decode(piece, end, changed);
            return 0;
        }
        std::string_view text = piece;
        begin(text);
        if (isUtf16(m_kind.encoding)) {
            decodeUtf16(text, end, changed);
            return 0;
        }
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
        m_bytesIn += piece.size();
        return piece.size();
    }
    m_lineEndsKnown = true;
    if (piece[lineEnd] != lineFeed) {
        m_state = State::passing;
        m_bytesIn += piece.size();
        return piece.size();
    }
    m_kind.lineEnds = LineEnds::lf;
    m_bytesIn += lineEnd;
    decodeBytes(piece.substr(lineEnd), changed);
    return lineEnd;
}

std::uint64_t SourceDecoder::fileOffsetOfEndOfText(std::uint64_t textOffset) const noexcept
{
    // Text that passes as it stands is the export's bytes less a UTF-8 mark.
    if (m_endOfTextAt) {
        return *m_endOfTextAt;
    }
    return textOffset + (m_kind.byteOrderMark && m_kind.encoding == Encoding::utf8 ? utf8Mark.size() : 0);
}

// The first marker within the lookahead decides, so that the same export is read the same
// way however its bytes come in pieces. No form of a marker can begin inside another form in
// another encoding (the bytes they begin with stand in none of the others, and UTF-16 forms
// begin only where a unit does), so the first one that stands whole in the head is the first
// there is: a pipe that brings a document at a time is split as it comes. Each piece adds to
// the search only what it can change: a marker that began before the bytes searched so far.
bool SourceDecoder::headTellsKind(std::string_view head, bool end)
{
    if (!end && mayBecomeMark(head)) {
        return false;
    }
    if (head.starts_with(utf8Mark) || head.starts_with(utf16LeMark) || head.starts_with(utf16BeMark)) {
        return true;
    }
    const std::string_view window = head.substr(0, kindLookahead);
    const std::size_t longest = longestMarkerForm();
    const std::size_t from = m_headSearched >= longest ? m_headSearched - longest + 1 : 0;
    for (const MarkerForm& form : markerForms()) {
        // Only a marker that begins before the first one found can change the answer.
        const std::size_t bound = m_firstMarkerIn
            ? std::min(window.size(), m_firstMarkerAt + form.bytes.size() - 1)
            : window.size();
        if (const std::optional<std::size_t> place = placeOf(form, window.substr(0, bound), from);
            place && (!m_firstMarkerIn || *place < m_firstMarkerAt)) {
            m_firstMarkerAt = *place;
            m_firstMarkerIn = form.encoding;
        }
    }
    m_headSearched = std::max(m_headSearched, window.size());
    return m_firstMarkerIn || end || head.size() >= kindLookahead;
}

void SourceDecoder::begin(std::string_view& piece)
{
    m_state = State::decoding;
    std::size_t mark = 0;
    if (piece.starts_with(utf8Mark)) {
        m_kind = {.encoding = Encoding::utf8, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        mark = utf8Mark.size();
    } else if (piece.starts_with(utf16LeMark)) {
        m_kind = {.encoding = Encoding::utf16le, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        mark = utf16LeMark.size();
    } else if (piece.starts_with(utf16BeMark)) {
        m_kind = {.encoding = Encoding::utf16be, .byteOrderMark = true, .lineEnds = LineEnds::crlf};
        mark = utf16BeMark.size();
    } else if (m_firstMarkerIn && isUtf16(*m_firstMarkerIn)) {
        m_kind = {.encoding = *m_firstMarkerIn, .byteOrderMark = false, .lineEnds = LineEnds::crlf};
    }
    piece.remove_prefix(mark);
    m_bytesIn = mark;
}

// Windows-1251 and UTF-8 are worked on as they stand; only an LF export's line ends change,
// each lone LF becoming CR LF.
void SourceDecoder::decodeBytes(std::string_view piece, std::string& out)
{
    if (piece.empty()) {
        return;
    }
    const std::uint64_t pieceAt = m_bytesIn;
    m_bytesIn += piece.size();
    std::size_t at = 0;
    if (!m_lineEndsKnown) {
        // The text may end before any line end, and then nothing after it counts.
        const std::size_t lineEnd = piece.find_first_of("\r\n\x1A");
        if (lineEnd == std::string_view::npos) {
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
    // Here the text is no longer the export's bytes, so where it ends is noted.
    if (!m_endOfTextAt) {
        if (const std::size_t end = piece.find(endOfTextByte, at); end != std::string_view::npos) {
            m_endOfTextAt = pieceAt + end;
        }
    }
    while (at < piece.size()) {
        const std::size_t lf = piece.find(lineFeed, at);
        if (lf == std::string_view::npos) {
            out.append(piece.substr(at));
            break;
        }
        out.append(piece.substr(at, lf - at));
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
    const std::uint64_t pieceAt = m_bytesIn;
    m_bytesIn += piece.size();
    const auto take = [&](unsigned char first, unsigned char second, std::uint64_t unitAt) {
        const char32_t unit = littleEndian ? first | (second << 8) : (first << 8) | second;
        if (unit == endOfText && !m_endOfTextAt) {
            m_endOfTextAt = unitAt;
        }
        if (m_highSurrogate != 0) {
            const char32_t high = m_highSurrogate;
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
    if (m_oddByte >= 0 && !piece.empty()) {
        take(static_cast<unsigned char>(m_oddByte), static_cast<unsigned char>(piece[0]), pieceAt - 1);
        m_oddByte = -1;
        at = 1;
    }
    for (; at + 1 < piece.size(); at += 2) {
        take(static_cast<unsigned char>(piece[at]), static_cast<unsigned char>(piece[at + 1]), pieceAt + at);
    }
    if (at < piece.size()) {
        m_oddByte = static_cast<unsigned char>(piece[at]);
    }
    if (end) {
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
