#include "splitter/document_cutter.h"

#include <algorithm>

namespace splitter {

namespace {

using namespace markers;

const MarkerSet windows1251Markers{windows1251Date, windows1251Title, windows1251Source, Encoding::windows1251};
const MarkerSet utf8Markers{utf8Date, utf8Title, utf8Source, Encoding::utf8};

} // namespace

// An export with a byte order mark, or in UTF-16, is read as UTF-8 text from its first line.
DocumentCutter::DocumentCutter(const ExportKind& kind)
    : m_markers(kind.byteOrderMark || isUtf16(kind.encoding) ? &utf8Markers : nullptr)
{
}

Cut DocumentCutter::line(std::string_view line)
{
    // Each marker is looked for only when the rules ask for it, for these are the lines that
    // the reader could not hand over in runs.
    const Cut cut = classify([line](const MarkerSet& set, Mark mark) {
        const Marker& marker = mark == Mark::date ? set.date : mark == Mark::title ? set.title : set.source;
        return marker.foundIn(line);
    });
    if (cut.role == LineRole::titleLine) {
        m_title.append(line);
    }
    return cut;
}

// The pieces go to the title as they come, so that a title line of any length costs no memory;
// what the line is becomes known at its end.
Cut DocumentCutter::piece(std::string_view piece, bool last)
{
    if (!m_inLongLine) {
        m_inLongLine = true;
        m_longLineInTitle = m_inTitle;
        m_seam.clear();
        m_windows1251 = {};
        m_utf8 = {};
        if (m_inTitle) {
            m_titleBefore = m_title;
        }
    }
    if (m_markers != &utf8Markers) {
        m_windows1251.lookIn(windows1251Markers, m_seam, piece);
    }
    if (m_markers != &windows1251Markers) {
        m_utf8.lookIn(utf8Markers, m_seam, piece);
    }
    if (m_longLineInTitle) {
        m_title.append(piece);
    }
    if (!last) {
        m_seam.after(piece);
        Cut sofar;
        const bool dateSeen = m_markers == &windows1251Markers ? m_windows1251.date
            : m_markers == &utf8Markers                        ? m_utf8.date
                                                               : m_windows1251.date || m_utf8.date;
        if (dateSeen && !m_longLineInTitle) {
            sofar.role = LineRole::documentBegins;
        }
        return sofar;
    }
    m_inLongLine = false;
    const Cut cut = classify([this](const MarkerSet& set, Mark mark) {
        return (&set == &windows1251Markers ? m_windows1251 : m_utf8).has(mark);
    });
    // The date-marker line is the next document's first, as a whole line is, and none of its title.
    if (m_longLineInTitle && cut.role == LineRole::documentBegins) {
        m_title = m_titleBefore;
    }
    return cut;
}

// The rules, on whether the line holds each marker of a set.
template <typename Holds>
Cut DocumentCutter::classify(const Holds& holds)
{
    Cut cut;
    if (m_markers == nullptr) {
        for (const MarkerSet* set : {&windows1251Markers, &utf8Markers}) {
            if (holds(*set, Mark::date) || holds(*set, Mark::title) || holds(*set, Mark::source)) {
                m_markers = set;
                break;
            }
        }
        if (m_markers == nullptr) {
            return cut;
        }
        cut.encodingSettled = true;
    }
    // A date-marker line ends a title too: a document whose source line is missing must not
    // take the next one into its fragment.
    if (holds(*m_markers, Mark::date)) {
        m_inTitle = false;
        ++m_fragmentNumber;
        cut.role = LineRole::documentBegins;
        return cut;
    }
    if (m_inTitle) {
        cut.role = LineRole::titleLine;
    } else if (holds(*m_markers, Mark::title)) {
        m_title.restart(static_cast<std::int32_t>(m_fragmentNumber), textEncodingOf(m_markers->encoding));
        cut.role = LineRole::titleMarker;
    } else {
        return cut;
    }
    cut.titleComplete = holds(*m_markers, Mark::source);
    m_inTitle = !cut.titleComplete;
    return cut;
}

// True when the marker stands in the piece, or across the seam between it and the bytes before.
bool DocumentCutter::Seam::holds(const Marker& marker, std::string_view piece) const
{
    if (marker.foundIn(piece)) {
        return true;
    }
    const std::size_t before = std::min(m_bytes.size(), marker.size() - 1);
    std::string across(m_bytes, m_bytes.size() - before);
    across.append(piece.substr(0, marker.size() - 1));
    return marker.foundIn(across);
}

void DocumentCutter::Seam::after(std::string_view piece)
{
    m_bytes.append(piece.substr(piece.size() - std::min(piece.size(), kept)));
    if (m_bytes.size() > kept) {
        m_bytes.erase(0, m_bytes.size() - kept);
    }
}

void DocumentCutter::MarksFound::lookIn(const MarkerSet& set, const Seam& seam, std::string_view piece)
{
    date = date || seam.holds(set.date, piece);
    title = title || seam.holds(set.title, piece);
    source = source || seam.holds(set.source, piece);
}

} // namespace splitter
