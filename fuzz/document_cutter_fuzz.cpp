// The document cutter on its own, with no file: the same lines given whole to one cutter and,
// where they are long enough, in random pieces to another must get the same roles, the same
// fragment numbers and the same names. A line the reader may hand over unseen (no byte where a
// marker can begin) must also be one that no rule acts on.

#include "fuzz/fuzz_support.h"
#include "splitter/document_cutter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using splitter::fuzz::require;

namespace {

// The lines of the text the run works on: each ends at a CR, whose LF goes with it.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\r'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(text.size(), end + 1));
        if (!text.empty() && text.front() == '\n') {
            text.remove_prefix(1);
        }
    }
    return lines;
}

// True when a byte where one of the markers may begin stands in the line.
bool mayHoldAMarker(std::string_view line, splitter::Encoding encoding)
{
    using namespace splitter::markers;
    const bool windows1251 = encoding == splitter::Encoding::windows1251;
    for (const std::string_view marker : {windows1251 ? windows1251Date : utf8Date,
             windows1251 ? windows1251Title : utf8Title, windows1251 ? windows1251Source : utf8Source}) {
        if (line.find(marker.substr(0, splitter::StopSequences::length)) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool mark = input.ConsumeBool();
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t& piece : pieces) {
        piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    }
    const std::string text = input.ConsumeRemainingBytesAsString();
    const splitter::ExportKind kind{mark ? splitter::Encoding::utf8 : splitter::Encoding::windows1251, mark,
        splitter::LineEnds::crlf};

    splitter::DocumentCutter whole(kind);
    splitter::DocumentCutter inPieces(kind);
    std::size_t next = 0;
    for (const std::string_view line : linesOf(text)) {
        const bool unseen = whole.plainLineStops() != nullptr;
        const std::optional<splitter::Encoding> before = whole.markerEncoding();
        const splitter::Cut expected = whole.line(line);
        // In a title that can take no more, such a line is a title line that changes nothing.
        if (unseen && !mayHoldAMarker(line, *before)) {
            require(expected.role == splitter::LineRole::text || expected.role == splitter::LineRole::titleLine,
                "a line the reader hands over unseen has a role");
            require(!expected.titleComplete && !expected.encodingSettled, "a line the reader hands over unseen changed the cut");
        }
        const std::size_t pieceSize = pieces[next++ % pieces.size()];
        splitter::Cut got;
        if (line.size() <= pieceSize) {
            got = inPieces.line(line);
        } else {
            std::size_t at = 0;
            for (; line.size() - at >= pieceSize; at += pieceSize) {
                inPieces.piece(line.substr(at, pieceSize), false);
            }
            got = inPieces.piece(line.substr(at), true);
        }
        require(got == expected, "a line in pieces got another role than whole");
        require(inPieces.fragmentNumber() == whole.fragmentNumber(), "the fragment numbers differ");
        require(inPieces.markerEncoding() == whole.markerEncoding(), "the markers' encodings differ");
        require((inPieces.plainLineStops() == nullptr) == (whole.plainLineStops() == nullptr),
            "one cutter lets lines go unseen, the other not");
        if (expected.role == splitter::LineRole::documentBegins) {
            require(inPieces.finalName() == whole.finalName(), "a fragment's name differs");
        }
    }
    require(inPieces.finalName() == whole.finalName(), "the last fragment's name differs");
    return 0;
}
