#include "splitter/document_cutter.h"

#include "cp1251_literals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace splitter {
namespace {

using testing::cp1251;

// One word per line, as a run would act on it: t text, M title marker, L title line, D a
// document begins (with the name the fragment before takes); + the title is complete, ! the
// markers' encoding settled. "end" gives the last fragment's name. Names in UTF-8.
std::string eventsOf(const std::vector<std::string>& lines, const ExportKind& kind, std::size_t pieceSize)
{
    DocumentCutter cutter(kind);
    const auto nameOf = [&cutter] {
        const std::string& name = cutter.finalName();
        return toUtf8(name, textEncodingOf(cutter.markerEncoding().value_or(Encoding::windows1251)));
    };
    std::string events;
    for (const std::string& line : lines) {
        Cut cut;
        if (pieceSize == 0 || line.size() <= pieceSize) {
            cut = cutter.line(line);
        } else {
            // As the reader gives a line longer than its buffer: full pieces, then the rest,
            // which may be empty.
            std::size_t at = 0;
            for (; line.size() - at >= pieceSize; at += pieceSize) {
                cutter.piece(std::string_view(line).substr(at, pieceSize), false);
            }
            cut = cutter.piece(std::string_view(line).substr(at), true);
        }
        events += "tMLD"[static_cast<int>(cut.role)];
        events += cut.titleComplete ? "+" : "";
        events += cut.encodingSettled ? "!" : "";
        events += cut.role == LineRole::documentBegins ? ":" + nameOf() : "";
        events += ' ';
    }
    return events + "end:" + nameOf();
}

struct CutCase {
    const char* name;
    std::vector<std::string> lines; // in UTF-8
    bool windows1251;               // the lines go in as Windows-1251
    ExportKind kind;
    std::string events;
};

class CutterRules : public ::testing::TestWithParam<CutCase> {};

// Whole, and in pieces of every size from one byte on, a line must get the same role and give
// the title the same text: the rules are one, however the reader hands the line over.
TEST_P(CutterRules, CutsTheSameWholeAndInPieces)
{
    std::vector<std::string> lines = GetParam().lines;
    if (GetParam().windows1251) {
        for (std::string& line : lines) {
            line = cp1251(line);
        }
    }
    for (const std::size_t pieceSize : {0, 1, 2, 3, 4, 7, 16}) {
        EXPECT_EQ(eventsOf(lines, GetParam().kind, pieceSize), GetParam().events) << "pieces of " << pieceSize;
    }
}

const ExportKind plain{};
const ExportKind utf8WithMark{Encoding::utf8, true, LineEnds::crlf};

INSTANTIATE_TEST_SUITE_P(Exports, CutterRules,
    ::testing::Values(
        CutCase{"NoMarkers", {"один", "", "два"}, true, plain, "t t t end:.txt"},
        CutCase{"OneDocument",
            {"пролог", "Дата в Ми 01.02.2003", "Название документа", "Закон о", "земле",
                "Источник публикации: газета", "текст"},
            true, plain, "t D!:.txt M L L L+ t end:2Закон оземлеИсточник публикации газета.txt"},
        CutCase{"ExportBeginsWithADocument", {"Дата в Ми", "Название документа", "Закон", "Источник публикации"},
            true, plain, "D!:.txt M L L+ end:2ЗаконИсточник публикации.txt"},
        // A document whose source line is missing must not take the next one into its title.
        CutCase{"DateLineEndsATitle",
            {"Дата в Ми", "Название документа", "Заголовок", "Дата в Ми", "Название документа", "Второй",
                "Источник публикации"},
            true, plain, "D!:.txt M L D:2Заголовок.txt M L L+ end:3ВторойИсточник публикации.txt"},
        CutCase{"MarkerAndSourceOnOneLine", {"Дата в Ми", "Название документа Источник публикации", "текст"}, true,
            plain, "D!:.txt M+ t end:2.txt"},
        // Without a title of its own a document is named after the one before.
        CutCase{"DocumentWithoutATitle",
            {"Дата в Ми", "Название документа", "Закон", "Источник публикации", "Дата в Ми", "текст"}, true,
            plain, "D!:.txt M L L+ D:2ЗаконИсточник публикации.txt t end:2ЗаконИсточник публикации txt.txt"},
        CutCase{"TitleMarkerAmongTitleLines",
            {"Дата в Ми", "Название документа", "Название документа", "Источник публикации"}, true, plain,
            "D!:.txt M L L+ end:2Название документаИсточник публикации.txt"},
        CutCase{"TitleMarkerBeforeAnyDocument", {"Название документа", "Закон", "Источник публикации", "Дата в Ми"},
            true, plain, "M! L L+ D:1ЗаконИсточник публикации.txt end:1ЗаконИсточник публикации txt.txt"},
        CutCase{"Utf8WithoutAMark", {"пролог", "Дата в Ми", "Название документа", "Закон", "Источник публикации"},
            false, plain, "t D!:.txt M L L+ end:2ЗаконИсточник публикации.txt"},
        CutCase{"Utf8WithAMark", {"Дата в Ми", "Название документа", "Закон", "Источник публикации"}, false,
            utf8WithMark, "D:.txt M L L+ end:2ЗаконИсточник публикации.txt"},
        // Once the markers showed Windows-1251, the UTF-8 ones are text.
        CutCase{"OtherEncodingAfterSettling",
            {cp1251("Дата в Ми"), "Дата в Ми", "Название документа", cp1251("Название документа")}, false, plain,
            "D!:.txt t t M end:2.txt"}),
    [](const auto& info) { return info.param.name; });

// A run that ends inside a long date line takes the line back from the fragment before, so it
// must be told before the line's end; in a title it is told at the end only, as the run has
// always done.
TEST(CutterPieces, TellTheDateMarkerBeforeTheLineEndsOutsideATitle)
{
    const std::string date = cp1251("Дата в Ми");
    DocumentCutter cutter(plain);
    EXPECT_EQ(cutter.line(date).role, LineRole::documentBegins);
    EXPECT_EQ(cutter.piece("x" + date.substr(0, 4), false).role, LineRole::text);
    EXPECT_EQ(cutter.piece(date.substr(4), false).role, LineRole::documentBegins); // across the seam
    EXPECT_EQ(cutter.piece("y", true).role, LineRole::documentBegins);
    EXPECT_EQ(cutter.fragmentNumber(), 3);

    EXPECT_EQ(cutter.line(cp1251("Название документа")).role, LineRole::titleMarker);
    EXPECT_EQ(cutter.piece(date, false).role, LineRole::text);
    EXPECT_EQ(cutter.piece("", true).role, LineRole::documentBegins);
    EXPECT_EQ(cutter.fragmentNumber(), 4);
}

// The reader may hand over lines unseen only where no rule can act on them.
TEST(CutterPieces, LetLinesGoUnseenOnlyWhereNoRuleActs)
{
    DocumentCutter cutter(plain);
    EXPECT_EQ(cutter.plainLineStops(), nullptr); // the encoding is still to be found
    cutter.line(cp1251("Дата в Ми"));
    EXPECT_NE(cutter.plainLineStops(), nullptr);
    cutter.line(cp1251("Название документа"));
    EXPECT_EQ(cutter.plainLineStops(), nullptr); // each title line counts
    cutter.line(std::string(200, 'x'));           // until the name can take no more
    EXPECT_NE(cutter.plainLineStops(), nullptr);
    cutter.line(cp1251("Источник публикации"));
    EXPECT_NE(cutter.plainLineStops(), nullptr);
    EXPECT_EQ(DocumentCutter(utf8WithMark).plainLineStops() != nullptr, true);
}

} // namespace
} // namespace splitter
