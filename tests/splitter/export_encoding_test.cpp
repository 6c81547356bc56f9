/*
 * Checks how an export's encoding, byte order mark and line ends are found, and that fragments are
 * written back in the same kind. SourceDecoder turns the export's bytes into text with CR LF line
 * ends, in UTF-8 where the export is UTF-16, and FragmentEncoder turns such text back. The first
 * tests drive these two directly, cutting their input at many places to show that the cuts leave
 * no trace. The later ones run splitRun() on whole exports in a scratch directory and compare file
 * names, file bytes and the reported kind.
 */
#include "splitter/export_encoding.h"

#include "splitter/text.h"
#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "host_system.h"
#include "no_loss.h"
#include "scratch_dir.h"
#include "utf16_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace splitter {
namespace {

using testing::filesIn;
using testing::ReferenceKind;
using testing::here;
using testing::scratchPath;
using testing::ScratchDir;
using testing::writeFile;

// The decoder fed in pieces of every size, so that a mark, a unit, a surrogate pair or a CR LF
// pair is cut at every place.
struct Decoded {
    std::string text;
    ExportKind kind;
    bool passedThrough = false;
};

// In place, as the reader takes a piece while the decoder may still let it stand: the text
// left where it stands comes first, what changed after it.
void take(SourceDecoder& decoder, std::string_view piece, bool end, bool inPlace, std::string& text)
{
    if (inPlace && decoder.inPlace()) {
        // Decoding in place writes into its buffer, and the piece is a view of the caller's bytes,
        // so it works on a copy.
        std::string where(piece);
        std::string changed;
        where.resize(decoder.decodeInPlace(where.data(), where.size(), end, changed));
        text += where + changed;
    } else {
        decoder.decode(piece, end, text);
    }
}

// Feeds the bytes piece by piece and ends with an empty piece marked as the end. An empty input
// skips the loop, so that last call alone settles its result.
Decoded decodeInPieces(std::string_view bytes, std::size_t pieceSize, bool inPlace = false)
{
    SourceDecoder decoder;
    Decoded decoded;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        // Asked before each piece: once the decoder passes bytes through, the rest is appended as
        // it stands, and later pieces need not be fed.
        if (decoder.passesThrough()) {
            decoded.passedThrough = true;
            decoded.text.append(bytes.substr(at));
            break;
        }
        take(decoder, bytes.substr(at, pieceSize), false, inPlace, decoded.text);
    }
    // Bytes held back at a cut come out here. With "\xEF\xBB" the decoder learns only now that no
    // third byte follows to make a UTF-8 mark, so both are text.
    take(decoder, {}, true, inPlace, decoded.text);
    // Read after the end, since an input with neither mark nor marker may have its kind settled
    // only there.
    decoded.kind = decoder.kind();
    return decoded;
}

struct DecodeCase {
    // Also becomes part of the generated test's name, so it must be unique in its suite and made
    // of letters, digits or underscores.
    const char* name;
    std::string bytes;
    std::string text;
    ExportKind kind;
};

// GoogleTest finds this function by the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& decodeCase, std::ostream* out)
{
    *out << decodeCase.name;
}

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheSameTextAndKindInPiecesOfAnySize)
{
    for (const bool inPlace : {false, true}) {
        // Going one past the size gives the empty input a round as well. An input of 8 bytes is
        // fed in pieces of 1 to 9, in both ways of decoding.
        for (std::size_t pieceSize = 1; pieceSize <= GetParam().bytes.size() + 1; ++pieceSize) {
            const Decoded decoded = decodeInPieces(GetParam().bytes, pieceSize, inPlace);
            EXPECT_EQ(decoded.text, GetParam().text) << "pieces of " << pieceSize << (inPlace ? ", in place" : "");
            EXPECT_EQ(decoded.kind, GetParam().kind)
                << "pieces of " << pieceSize << (inPlace ? ", in place: " : ": ") << describe(decoded.kind);
        }
    }
}

// The default kind is Windows-1251 with CR LF, which the cases below expect wherever the bytes
// give no sign of another.
constexpr ExportKind windows1251Crlf{};
constexpr ExportKind windows1251Lf{Encoding::windows1251, false, LineEnds::lf};
constexpr ExportKind utf8Bom{Encoding::utf8, true, LineEnds::crlf};
constexpr ExportKind utf16le{Encoding::utf16le, true, LineEnds::crlf};
constexpr ExportKind utf16leLf{Encoding::utf16le, true, LineEnds::lf};
constexpr ExportKind utf16be{Encoding::utf16be, true, LineEnds::crlf};

// The first line end decides for the whole text. "a\nb\r\nc\rd\n" begins with a bare LF, so each
// bare LF gains a CR while the CR LF and the lone CR stay; "a\r\nb\nc\rd" begins with CR LF and
// passes unchanged. An 0x1A before any line end leaves the default. Literals holding zero bytes
// need their length spelled out, or the string would stop at the first zero, and some are split in
// two because a hex escape would swallow a following letter such as "a" or "b".
INSTANTIATE_TEST_SUITE_P(Exports, Decoding,
    ::testing::Values(DecodeCase{"Empty", "", "", windows1251Crlf},
        DecodeCase{"CrLfPassesAsItIs", "a\r\nb\nc\rd", "a\r\nb\nc\rd", windows1251Crlf},
        DecodeCase{"LfLinesGetCrLf", "a\nb\r\nc\rd\n", "a\r\nb\r\nc\rd\r\n", windows1251Lf},
        DecodeCase{"EndOfTextBeforeAnyLineEndLeavesCrLf", "ab\x1A\ncd\n", "ab\x1A\ncd\n", windows1251Crlf},
        DecodeCase{"Utf8MarkIsNoText", "\xEF\xBB\xBF" "a\r\n", "a\r\n", utf8Bom},
        DecodeCase{"Utf8MarkAlone", "\xEF\xBB\xBF", "", utf8Bom},
        DecodeCase{"HalfAMarkIsText", "\xEF\xBB", "\xEF\xBB", windows1251Crlf},
        DecodeCase{"MarkLikeBytesLaterAreText", "a\xFF\xFE", "a\xFF\xFE", windows1251Crlf},
        DecodeCase{"Utf16LeMarkAlone", "\xFF\xFE", "", utf16le},
        // "К" is 1A 04: only the character U+001A ends the text, never its byte.
        DecodeCase{"Utf16LeK", std::string("\xFF\xFE\x1A\x04\r\0\n\0", 8), "\xD0\x9A\r\n", utf16le},
        DecodeCase{"Utf16LeLf", std::string("\xFF\xFE" "a\0\n\0b\0\r\0\n\0", 12), "a\r\nb\r\n", utf16leLf},
        DecodeCase{"Utf16Be", std::string("\xFE\xFF\x04\x10\0\r", 6), "\xD0\x90\r", utf16be},
        DecodeCase{"Utf16SurrogatesKeptEvenUnpaired",
            std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xDC\x3D\xD8", 10),
            "\xF0\x9F\x98\x80\xED\xB0\x80\xED\xA0\xBD", utf16le},
        DecodeCase{"Utf16HalfAUnitAtTheEnd", std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD", utf16le},
        // Without a mark the first marker tells; "К" holds the bytes 1A and 04, "Ѝ" 0D and 04.
        DecodeCase{"Utf16LeWithoutMarkByItsMarker", testing::utf16Bytes("К\r\nЍ Дата в Ми\r\n", Encoding::utf16le),
            "К\r\nЍ Дата в Ми\r\n", {Encoding::utf16le, false, LineEnds::crlf}},
        DecodeCase{"Utf16BeWithoutMarkByItsMarker", testing::utf16Bytes("К\nНазвание документа\n", Encoding::utf16be),
            "К\r\nНазвание документа\r\n", {Encoding::utf16be, false, LineEnds::lf}},
        DecodeCase{"Utf16WithoutAMarkerIsBytes", testing::utf16Bytes("К\r\n", Encoding::utf16le),
            std::string("\x1A\x04\r\0\n\0", 6), windows1251Crlf},
        DecodeCase{"AnEightBitMarkerFirstIsBytes", "Дата в Ми" + testing::utf16Bytes("Дата в Ми\r\n", Encoding::utf16le),
            "Дата в Ми" + testing::utf16Bytes("Дата в Ми\r\n", Encoding::utf16le), windows1251Crlf},
        DecodeCase{"AUtf16MarkerAtAnOddPlaceIsNone", "x" + testing::utf16Bytes("Дата в Ми\r\n", Encoding::utf16le),
            "x" + testing::utf16Bytes("Дата в Ми\r\n", Encoding::utf16le), windows1251Crlf}),
    [](const auto& info) { return info.param.name; });

// Without a mark the first marker is looked for in the first MiB only, so that memory stays
// bounded: one that ends within it tells UTF-16, one that ends after it does not.
TEST(SourceDecoder, LooksForTheFirstMarkerWithinTheLookaheadOnly)
{
    const std::string marker = testing::utf16Bytes("Дата в Ми\r\n", Encoding::utf16le);
    // Nine characters are left, 18 bytes; the CR and LF take two bytes each.
    const std::size_t markerBytes = marker.size() - 4; // less its line end
    // The odd size cuts through the middle of two-byte units, and the large one hands over the
    // whole input in one piece.
    for (const std::size_t pieceSize : {std::size_t{4093}, SourceDecoder::kindLookahead + 64}) {
        for (const bool within : {true, false}) {
            // The marker ends exactly at the lookahead's last byte, or two bytes past it. A step
            // of two keeps it at an even place, so that the distance alone, not a misplaced unit,
            // makes the decoder pass it over.
            const std::size_t before = SourceDecoder::kindLookahead - markerBytes + (within ? 0 : 2);
            const std::string bytes = std::string(before, 'a') + marker;
            EXPECT_EQ(decodeInPieces(bytes, pieceSize, true).kind.encoding,
                within ? Encoding::utf16le : Encoding::windows1251)
                << (within ? "within" : "beyond") << ", pieces of " << pieceSize;
        }
    }
}

// What the decoder made of a UTF-16 export, the encoder gives back byte for byte, cut anywhere.
TEST(FragmentEncoder, GivesUtf16BackAsItWasWhereverTheTextIsCut)
{
    // Nine units: "К", "a", CR LF, the pair D83D DE00 (U+1F600), a low surrogate alone, a bare LF,
    // and a high surrogate alone at the end. CR LF comes first, so the bare LF must come back
    // without a CR.
    const std::string units = std::string("\x1A\x04" "a\0\r\0\n\0\x3D\xD8\x00\xDE\x00\xDC\n\0\x3D\xD8", 18);
    for (const Encoding encoding : {Encoding::utf16le, Encoding::utf16be}) {
        std::string bytes = encoding == Encoding::utf16le ? "\xFF\xFE" : "\xFE\xFF";
        for (std::size_t i = 0; i < units.size(); i += 2) {
            // For big-endian the two bytes of each unit change places: 1A 04 becomes 04 1A.
            bytes += encoding == Encoding::utf16le ? units.substr(i, 2) : std::string{units[i + 1], units[i]};
        }
        const Decoded decoded = decodeInPieces(bytes, bytes.size());
        // The text is 16 bytes long, so there are 17 cuts, the first and last leaving one part
        // empty. Many fall inside a character, whose first bytes the encoder must then keep until
        // the next call.
        for (std::size_t cut = 0; cut <= decoded.text.size(); ++cut) {
            FragmentEncoder encoder(decoded.kind);
            // The mark is put in by hand, since the encoder gives back the text alone.
            std::string out = bytes.substr(0, 2);
            encoder.encode(std::string_view(decoded.text).substr(0, cut), out);
            encoder.encode(std::string_view(decoded.text).substr(cut), out);
            EXPECT_EQ(out, bytes) << "cut at " << cut;
        }
    }
}

TEST(FragmentEncoder, DropsTheCrOfEveryLineEndOfAnLfExport)
{
    FragmentEncoder bytes(windows1251Lf);
    std::string out;
    bytes.encode("a\r\n\r\nb\nc\r\n", out);
    EXPECT_EQ(out, "a\n\nb\nc\n");
    EXPECT_FALSE(bytes.passesThrough());
    // With CR LF in an eight-bit encoding or UTF-8 the text already is what the file holds. A mark
    // changes nothing here, as it is no part of the text.
    EXPECT_TRUE(FragmentEncoder(windows1251Crlf).passesThrough());
    EXPECT_TRUE(FragmentEncoder(utf8Bom).passesThrough());
}

// The same small export saved as each kind: the same names as its Windows-1251 twin, each
// fragment the twin's in that kind, and the kind reported.
struct KindCase {
    const char* name;
    ExportKind kind;
};

void PrintTo(const KindCase& kindCase, std::ostream* out)
{
    *out << kindCase.name;
}

class EveryKind : public ::testing::TestWithParam<KindCase> {
protected:
    // GoogleTest builds the fixture anew for each case, so no case meets the fragments of another.
    ScratchDir dir;
};

// In UTF-8; "К" is the letter whose UTF-16 form holds the byte 0x1A.
const std::vector<std::vector<std::string>> twinDocuments = {
    {"Выгрузка от 01.02.2003"},
    {"01.02.2003 Дата в Минюсте", "Название документа:", "Приказ «О К» (проект).", "Источник публикации: газета",
        "Текст приказа."},
    {"02.02.2003 Дата в Минюсте", "Название документа:", "Закон \"О связи\"", "Источник публикации", "Конец"},
};

// Joins the groups into one export; the first group is the line before the first marker and
// becomes fragment 1.
std::vector<std::string> utf8Lines()
{
    std::vector<std::string> lines;
    for (const auto& document : twinDocuments) {
        lines.insert(lines.end(), document.begin(), document.end());
    }
    return lines;
}

std::string inWindows1251(const std::vector<std::string>& lines)
{
    // Each line is converted before the line ends are added; the lambda is called on the spot to
    // supply the converted list.
    return testing::crlf([&] {
        std::vector<std::string> converted;
        for (const std::string& line : lines) {
            converted.push_back(testing::cp1251(line));
        }
        return converted;
    }());
}

// Gives the bytes of a file with these lines in the given kind. It builds both the export and the
// expected fragments, so a fragment must equal its own lines saved alone.
std::string savedAs(const std::vector<std::string>& lines, const ExportKind& kind)
{
    if (kind.encoding == Encoding::windows1251) {
        std::string text = inWindows1251(lines);
        if (kind.lineEnds == LineEnds::lf) {
            // Dropping every CR is enough, because the lines hold none of their own.
            std::erase(text, '\r');
        }
        return text;
    }
    return testing::referenceFileBytes(lines, ReferenceKind{kind.encoding, kind.byteOrderMark, kind.lineEnds == LineEnds::lf});
}

TEST_P(EveryKind, GivesTheNamesOfTheWindows1251TwinAndFragmentsOfItsOwnKind)
{
    const ExportKind kind = GetParam().kind;
    writeFile("export.txt", savedAs(utf8Lines(), kind));
    std::vector<std::string> notices;
    const SplitSummary summary
        = splitRun(scratchPath("export.txt"), here(),
            {.notice = [&](const RenameFailure& failure) { notices.emplace_back(failure.shownName); }});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(summary.kind, kind) << describe(summary.kind);
    EXPECT_EQ(summary.fragments, 3);

    // A name is the fragment's number followed by the lines after the title marker, up to and
    // including the source line. Straight quotes, brackets and the colon are gone, while « and »
    // stay. Fragment 1 has no title and gets the bare ".txt".
    std::map<std::string, std::string> expected = {
        {".txt", savedAs(twinDocuments[0], kind)},
        {"2Приказ «О К» проект Источник публикации газета.txt", savedAs(twinDocuments[1], kind)},
        {"3Закон О связиИсточник публикации.txt", savedAs(twinDocuments[2], kind)},
    };
    std::map<std::string, std::string> files = filesIn();
    // The export lies among its fragments. With it taken out, the whole map is compared, so a
    // working file left behind would fail the test.
    files.erase("export.txt");
    EXPECT_EQ(files, expected);
}

// All 14 kinds: UTF-8 and both UTF-16 orders, each with and without a mark and with either line
// end, and Windows-1251, which has no mark, with either line end.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind,
    ::testing::Values(KindCase{"Windows1251CrLf", windows1251Crlf}, KindCase{"Windows1251Lf", windows1251Lf},
        KindCase{"Utf8", {Encoding::utf8, false, LineEnds::crlf}}, KindCase{"Utf8Lf", {Encoding::utf8, false, LineEnds::lf}},
        KindCase{"Utf8Bom", utf8Bom}, KindCase{"Utf8BomLf", {Encoding::utf8, true, LineEnds::lf}},
        KindCase{"Utf16Le", utf16le}, KindCase{"Utf16LeLf", utf16leLf}, KindCase{"Utf16Be", utf16be},
        KindCase{"Utf16BeLf", {Encoding::utf16be, true, LineEnds::lf}},
        KindCase{"Utf16LeWithoutMark", {Encoding::utf16le, false, LineEnds::crlf}},
        KindCase{"Utf16LeLfWithoutMark", {Encoding::utf16le, false, LineEnds::lf}},
        KindCase{"Utf16BeWithoutMark", {Encoding::utf16be, false, LineEnds::crlf}},
        KindCase{"Utf16BeLfWithoutMark", {Encoding::utf16be, false, LineEnds::lf}}),
    [](const auto& info) { return info.param.name; });

class SplitKinds : public ::testing::Test {
protected:
    // Splits the given bytes and returns every file left except the export, by name. The summary
    // is handed out only to a caller that passes a place for it. Fragments stay in the directory,
    // so a second split needs a directory of its own.
    std::map<std::string, std::string> split(const std::string& source, SplitSummary* summary = nullptr)
    {
        writeFile("export.txt", source);
        const SplitSummary result = splitRun(scratchPath("export.txt"), here(), SplitOptions{});
        if (summary != nullptr) {
            *summary = result;
        }
        std::map<std::string, std::string> files = filesIn();
        files.erase("export.txt");
        return files;
    }

    ScratchDir dir;
};

// Bytes before the first marker that happen to be valid UTF-8 decide nothing; the marker's
// encoding does.
TEST_F(SplitKinds, ValidUtf8BeforeAWindows1251MarkerIsWindows1251)
{
    // "Рџ" and "СЂ" in Windows-1251 are the UTF-8 of "П" and "р".
    const std::string preamble = testing::cp1251("Рџ СЂ");
    // Makes sure that the bytes are D0 9F 20 D1 80 as intended; had the conversion lost a letter,
    // they might not be valid UTF-8 and the test would show nothing.
    ASSERT_EQ(cp1251ToUtf8(preamble), "Рџ СЂ");
    SplitSummary summary;
    const auto files = split(inWindows1251({"x"}) + preamble + "\r\n"
            + inWindows1251({"01.02.2003 Дата в Ми", "Название документа", "А Источник публикации"}),
        &summary);
    EXPECT_EQ(summary.kind, windows1251Crlf);
    EXPECT_EQ(files.count("2А Источник публикации.txt"), 1U);
    // Fragment 1 keeps the misleading bytes exactly as they were.
    EXPECT_EQ(files.at(".txt"), "x\r\n" + preamble + "\r\n");
}

TEST_F(SplitKinds, AUtf8TitleKeepsCharactersThatWindows1251Lacks)
{
    const auto files = split("Дата в Ми\r\nНазвание документа\r\n≥ 5 ✓ café Источник публикации\r\n");
    // Nothing stands before the marker, yet the document is still number 2.
    EXPECT_EQ(files.count("2≥ 5 ✓ café Источник публикации.txt"), 1U);
}

// 150 characters, not bytes, as the Windows-1251 twin keeps; Linux then cuts the name to the
// 255 bytes a name holds there, at a character, and the notice names what is on disk.
TEST_F(SplitKinds, AUtf8TitleIsCutAt150CharactersAndTheNoticeNamesTheFileTried)
{
    std::string letters;
    for (int i = 0; i < 200; ++i) {
        letters += "Ж";
    }
    std::string title = "1" + letters;
    deriveFinalName(title, TextEncoding::utf8);
    // The number counts as a character, so 149 letters of two bytes each remain. The ending comes
    // on top of the 150, which makes 303 bytes in all.
    EXPECT_EQ(title, "1" + letters.substr(0, 2 * 149) + ".txt");

    // The title runs to the end of the export and names fragment 1; the rerun's notice names the
    // file that is there, in either encoding.
    const std::string utf8Source = "Название документа\r\n" + letters + "\r\n";
    for (const std::string& source : {utf8Source, testing::cp1251(utf8Source)}) {
        // Without a fresh directory the second encoding's first run would already find the name
        // taken.
        const ScratchDir own;
        writeFile("export.txt", source);
        splitRun(scratchPath("export.txt"), here(), SplitOptions{});
        std::vector<std::string> shown;
        // The first run took the name, so this one must report a failed rename exactly once.
        splitRun(scratchPath("export.txt"), here(), {.notice = [&](const RenameFailure& failure) {
            shown.emplace_back(failure.shownName);
            // finalName is in the encoding of the export and still has all 150 characters;
            // shownName is the shorter name found on disk.
            EXPECT_EQ(toUtf8(failure.finalName, source == utf8Source ? TextEncoding::utf8 : TextEncoding::windows1251),
                title);
            EXPECT_EQ(failure.cause, Cause::nameTaken);
        }});
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_TRUE(std::filesystem::exists(scratchPath(testing::utf8Path(shown[0])))) << shown[0];
#ifndef _WIN32
        // One digit, 125 letters of two bytes and the four bytes of ".txt" make exactly 255. The
        // Windows-1251 export gives the same name, since the limit applies to the name as it
        // stands on disk.
        EXPECT_EQ(shown[0], "1" + letters.substr(0, 2 * 125) + ".txt");
#endif
    }
}

TEST_F(SplitKinds, EmptyAndMarkOnlyExports)
{
    for (const auto& [bytes, kind] : std::vector<std::pair<std::string, ExportKind>>{
             {"", windows1251Crlf}, {"\xFF\xFE", utf16le}, {"\xFE\xFF", utf16be}, {"\xEF\xBB\xBF", utf8Bom}}) {
        // Each round expects ".txt" to be the only file, so it must not see the one before it.
        const ScratchDir own;
        SplitSummary summary;
        // Even an export without text gives one fragment, which holds the mark if there was one
        // and is empty otherwise.
        EXPECT_EQ(split(bytes, &summary), (std::map<std::string, std::string>{{".txt", bytes}})) << describe(kind);
        EXPECT_EQ(summary.kind, kind) << describe(summary.kind);
    }
}

// The mark is mentioned where UTF-8 has one and where UTF-16 lacks one; UTF-16 with its mark is
// described without a word about it.
TEST(ExportKind, IsDescribedForPeople)
{
    EXPECT_EQ(describe(windows1251Crlf), "Windows-1251, CR LF");
    EXPECT_EQ(describe(utf16leLf), "UTF-16 LE, LF");
    EXPECT_EQ(describe(utf8Bom), "UTF-8 with BOM, CR LF");
    EXPECT_EQ(describe(utf16be), "UTF-16 BE, CR LF");
    EXPECT_EQ(describe({Encoding::utf16le, false, LineEnds::lf}), "UTF-16 LE without BOM, LF");
}

} // namespace
} // namespace splitter
