#pragma once

#include "splitter/crlf_line_scan.h"
#include "splitter/export_encoding.h"
#include "splitter/fragment_name.h"
#include "splitter/marker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

// The three markers, "Дата в Ми", "Название документа" and "Источник публикации", in one of the
// encodings the run works in. `stops` are the bytes where one of them may begin, so that the
// reader hands over the other lines in runs, without looking at each.
struct MarkerSet {
    MarkerSet(std::string_view dateText, std::string_view titleText, std::string_view sourceText, Encoding textEncoding)
        : dateMarker(dateText)
        , date(dateText)
        , title(titleText)
        , source(sourceText)
        , stops{dateText, titleText, sourceText}
        , encoding(textEncoding)
    {
    }

    std::string_view dateMarker; // the text of `date`
    Marker date;
    Marker title;
    Marker source;
    StopSequences stops;
    Encoding encoding;
};

// What a line of the export is to its fragments, told once the line has ended.
enum class LineRole : std::uint8_t {
    text,           // a line of the current fragment
    titleMarker,    // a line of the current fragment; its title is the lines after it
    titleLine,      // a line of the current fragment and of its title
    documentBegins, // the current fragment ends before this line, which is the next one's first
};

struct Cut {
    LineRole role = LineRole::text;
    // With this line the title is complete: the lines after it are text again.
    bool titleComplete = false;
    // This line showed the encoding of the markers (markerEncoding()), which an export without a
    // byte order mark cannot tell otherwise.
    bool encodingSettled = false;
    friend bool operator==(const Cut&, const Cut&) = default;
};

// The document rules on the text of an export, with no file behind it: a line with the date
// marker begins a document (also among title lines), a line with the title marker begins the
// title, and the lines after it up to the one with the source marker are the title, which
// names the fragment. Lines come whole, or, where they are longer than the read buffer, in
// pieces; either way the same rules decide, here and nowhere else.
class DocumentCutter {
public:
    // The export's kind tells whether the markers' encoding is known from the start (a byte
    // order mark, UTF-16) or is to be found from the first line that holds one.
    explicit DocumentCutter(const ExportKind& kind);

    Cut line(std::string_view line);

    // A piece of a line longer than the read buffer; `last` for the piece that ends it. Only the
    // last piece's answer is the line's role. Before it, documentBegins tells that the line
    // holds the date marker so far outside a title, so that a run that ends mid-line can take
    // back what the next fragment was to get.
    Cut piece(std::string_view piece, bool last);

    // Where the lines that no rule can touch may go by unseen: the bytes that can begin a
    // marker. Nothing while each line has to be looked at (the markers' encoding is unknown, or a
    // title still takes its lines).
    const StopSequences* plainLineStops() const noexcept
    {
        if (m_markers == nullptr || (m_inTitle && !m_title.saturated())) {
            return nullptr;
        }
        return &m_markers->stops;
    }

    // The fragment the lines now go to: 1 before the first document. Wider than a fragment
    // number, so that the caller can refuse the one too many.
    std::int64_t fragmentNumber() const noexcept { return m_fragmentNumber; }

    // The final name of the fragment that ends now, derived once per fragment: a document with
    // no title of its own is named after the one before (DocumentTitle::deriveFinalName).
    const std::string& finalName() { return m_title.deriveFinalName(); }

    // The encoding the markers were found in; nothing while unknown.
    std::optional<Encoding> markerEncoding() const noexcept
    {
        return m_markers != nullptr ? std::optional(m_markers->encoding) : std::nullopt;
    }

private:
    enum class Mark { date, title, source };
    template <typename Holds>
    Cut classify(const Holds& holds);

    // The bytes before a piece, as many as a marker that a piece boundary cuts can have there.
    class Seam {
    public:
        bool holds(const Marker& marker, std::string_view piece) const;
        void after(std::string_view piece);
        void clear() noexcept { m_bytes.clear(); }

    private:
        static constexpr std::size_t kept = 64; // the UTF-8 source marker has 37 bytes
        std::string m_bytes;
    };

    // Which markers of one set the pieces of a line have held so far.
    struct MarksFound {
        bool date = false;
        bool title = false;
        bool source = false;
        void lookIn(const MarkerSet& set, const Seam& seam, std::string_view piece);
        bool has(Mark mark) const noexcept
        {
            return mark == Mark::date ? date : mark == Mark::title ? title : source;
        }
    };

    const MarkerSet* m_markers = nullptr;
    bool m_inTitle = false;
    std::int64_t m_fragmentNumber = 1;
    DocumentTitle m_title;
    // Of the long line under way.
    bool m_inLongLine = false;
    bool m_longLineInTitle = false;
    Seam m_seam;
    MarksFound m_windows1251;
    MarksFound m_utf8;
    DocumentTitle m_titleBefore; // what a long title line that turns out to begin a document gives back
};

} // namespace splitter
