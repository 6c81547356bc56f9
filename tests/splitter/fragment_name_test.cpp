#include "splitter/fragment_name.h"

#include "splitter/text.h"

#include "cp1251_literals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace splitter {
namespace {

using testing::cp1251;

struct Derivation {
    const char* name;
    std::string title;
    std::string finalName;
};

class DeriveFinalName : public ::testing::TestWithParam<Derivation> {};

TEST_P(DeriveFinalName, GivesTheFinalNameInPlace)
{
    std::string title = GetParam().title;
    deriveFinalName(title);
    EXPECT_EQ(title, GetParam().finalName);
}

INSTANTIATE_TEST_SUITE_P(Titles, DeriveFinalName,
    ::testing::Values(
        Derivation{"Empty", "", ".txt"},
        Derivation{"NumberOnly", "7", "7.txt"},
        Derivation{"PunctuationBecomesSpaceAndRunsCollapse",
            cp1251("3О внесении изменений (проект)."), cp1251("3О внесении изменений проект .txt")},
        Derivation{"QuotesRemoved", cp1251("12\"Закон\" о __ налогах"), cp1251("12Закон о налогах.txt")},
        Derivation{"QuotesAroundSpacesCollapse", cp1251("12Закон о \" \" налогах"), cp1251("12Закон о налогах.txt")},
        Derivation{"UnderscoreBecomesSpace", "4a_b", "4a b.txt"},
        Derivation{"EveryReplacedCharacter", "1a.b:c(d)e>f<g?h/i,j", "1a b c d e f g h i j.txt"},
        Derivation{"MixedRunOfSpacesAndUnderscores", "2a _ __  _b", "2a b.txt"},
        Derivation{"LeadingAndTrailingSpacesStay", "  x  ", " x .txt"},
        Derivation{"OtherBytesPassThrough", "9\t\\*|-\xAB\xBB", "9\t\\*|-\xAB\xBB.txt"},
        Derivation{"ReusedFinalName", "5 X.txt", "5 X txt.txt"},
        Derivation{"CutToHundredFiftyBytes", std::string(200, '\xE0'), std::string(150, '\xE0') + ".txt"},
        Derivation{"CutAfterCollapsing", "1" + std::string(300, ' ') + std::string(200, 'x'),
            "1 " + std::string(148, 'x') + ".txt"},
        Derivation{"ExactlyHundredFifty", std::string(150, 'y'), std::string(150, 'y') + ".txt"}),
    [](const auto& info) { return info.param.name; });

// Replaces every occurrence of `character` in the title by a space: the step that the
// derivation told step by step takes for each replaced character.
void ReplaceWithSpace(std::string& title, char character)
{
    std::replace(title.begin(), title.end(), character, ' ');
}

// The derivation told step by step, one pass per step, as the reference that the derivation
// in one pass must agree with.
std::string deriveStepByStep(std::string title)
{
    for (char c : {'.', ':', '(', ')', '>', '<', '?', '/', ','}) {
        ReplaceWithSpace(title, c);
    }
    for (std::size_t quote; (quote = title.find('"')) != std::string::npos;) {
        title.erase(quote, 1);
    }
    std::replace(title.begin(), title.end(), ' ', '_');
    for (std::size_t pair; (pair = title.find("__")) != std::string::npos;) {
        title.erase(pair, 1);
    }
    ReplaceWithSpace(title, '_');
    return title.substr(0, 150) + ".txt";
}

TEST(DeriveFinalName, AgreesWithTheStepByStepDerivationOnRandomTitles)
{
    std::mt19937 random(7);
    const std::string alphabet = std::string(".:()><?/,\" _\t\\*|-ab") + cp1251("Яё«»");
    for (int round = 0; round < 3000; ++round) {
        std::string title;
        const std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            title += alphabet[random() % alphabet.size()];
        }
        const std::string expected = deriveStepByStep(title);
        deriveFinalName(title);
        ASSERT_EQ(title, expected) << "round " << round;
    }
}

// In UTF-8 a byte that begins no character is a character of its own, so that no title, however
// broken, escapes the cut at 150.
class DeriveUtf8FinalName : public ::testing::TestWithParam<Derivation> {};

TEST_P(DeriveUtf8FinalName, CountsEveryByteOfNoSequenceAsACharacter)
{
    std::string title = GetParam().title;
    deriveFinalName(title, TextEncoding::utf8);
    EXPECT_EQ(title, GetParam().finalName);

    DocumentTitle inPieces;
    inPieces.restart(2, TextEncoding::utf8);
    for (const char byte : GetParam().title.substr(1)) {
        inPieces.append(std::string_view(&byte, 1));
    }
    EXPECT_EQ(inPieces.deriveFinalName(), GetParam().finalName);
}

std::string repeated(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Titles, DeriveUtf8FinalName,
    ::testing::Values(
        Derivation{"CyrillicLettersCountWhole", "2" + repeated("Ж", 200), "2" + repeated("Ж", 149) + ".txt"},
        Derivation{"StrayContinuationBytes", "2" + std::string(200, '\x80'), "2" + std::string(149, '\x80') + ".txt"},
        Derivation{"SequencesCutShort", "2" + repeated("\xE0\xA0x", 100),
            "2" + repeated("\xE0\xA0x", 49) + "\xE0\xA0.txt"},
        Derivation{"CutShortAtTheEnd", "2ab\xF0\x9F\x98", "2ab\xF0\x9F\x98.txt"},
        Derivation{"OverlongTwoBytes", "2" + repeated("\xC0\xAF", 100), "2" + repeated("\xC0\xAF", 74) + "\xC0.txt"},
        Derivation{"OverlongThreeBytes", "2" + repeated("\xE0\x80\xAF", 60),
            "2" + repeated("\xE0\x80\xAF", 49) + "\xE0\x80.txt"},
        Derivation{"BeyondUnicode", "2" + repeated("\xF4\x90\x80\x80", 40),
            "2" + repeated("\xF4\x90\x80\x80", 37) + "\xF4.txt"},
        Derivation{"BytesThatBeginNothing", "2" + std::string(200, '\xFF'), "2" + std::string(149, '\xFF') + ".txt"},
        // How the run's text of a UTF-16 export carries an unpaired surrogate: one character.
        Derivation{"SurrogateInThreeBytes", "2" + repeated("\xED\xA0\x80", 200),
            "2" + repeated("\xED\xA0\x80", 149) + ".txt"},
        Derivation{"BrokenBytesBetweenSeparators", "2\x80 . \x80\"\x80__\x80", "2\x80 \x80\x80 \x80.txt"},
        // A quote between a first byte and its continuation bytes does not join them.
        Derivation{"QuoteInsideASequence", "2" + repeated("\xE0\"\xA0\x80", 60),
            "2" + repeated("\xE0\xA0\x80", 49) + "\xE0\xA0.txt"}),
    [](const auto& info) { return info.param.name; });

// The reference for UTF-8: the title read as characters first, each sequence of WTF-8 one and
// each byte of none one, then the rules told step by step on those characters.
std::string deriveUtf8StepByStep(std::string_view title)
{
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < title.size();) {
        const Utf8Sequence sequence = leadingWtf8Sequence(title.substr(at));
        const std::size_t length = sequence.valid() ? sequence.length : 1;
        characters.emplace_back(title.substr(at, length));
        at += length;
    }
    for (std::string& c : characters) {
        if (c.size() == 1 && std::string_view(".:()><?/,").find(c[0]) != std::string_view::npos) {
            c = " ";
        }
    }
    std::erase(characters, "\"");
    std::replace(characters.begin(), characters.end(), std::string(" "), std::string("_"));
    characters.erase(std::unique(characters.begin(), characters.end(),
                         [](const std::string& a, const std::string& b) { return a == "_" && b == "_"; }),
        characters.end());
    std::replace(characters.begin(), characters.end(), std::string("_"), std::string(" "));
    std::string name;
    for (std::size_t i = 0; i < std::min<std::size_t>(characters.size(), 150); ++i) {
        name += characters[i];
    }
    return name + ".txt";
}

TEST(DeriveFinalName, Utf8AgreesWithTheStepByStepDerivationOnRandomTitles)
{
    std::mt19937 random(27);
    const std::vector<std::string> alphabet
        = {".", "\"", " ", "_", "a", "Ж", "€", "😀", "\x80", "\xBF", "\xC0", "\xC3", "\xE0", "\xE2\x82", "\xED",
            "\xED\xA0\x80", "\xF0\x9F", "\xF4\x90", "\xFF"};
    for (int round = 0; round < 3000; ++round) {
        std::string title;
        const std::size_t length = random() % 300;
        for (std::size_t i = 0; i < length; ++i) {
            title += alphabet[random() % alphabet.size()];
        }
        const std::string expected = deriveUtf8StepByStep(title);

        // The same title in pieces cut anywhere, inside sequences too.
        DocumentTitle inPieces;
        inPieces.restart(1, TextEncoding::utf8);
        std::string whole = "1";
        for (std::size_t at = 0; at < title.size();) {
            const std::size_t size = std::min<std::size_t>(title.size() - at, random() % 5);
            inPieces.append(std::string_view(title).substr(at, size));
            at += size;
        }
        whole += title;
        ASSERT_EQ(inPieces.deriveFinalName(), deriveUtf8StepByStep(whole)) << "round " << round;

        deriveFinalName(title, TextEncoding::utf8);
        ASSERT_EQ(title, expected) << "round " << round;
    }
}

TEST(ReplaceWithSpace, ReplacesEveryOccurrenceAndNothingElse)
{
    std::string title = "a.b..c";
    ReplaceWithSpace(title, '.');
    EXPECT_EQ(title, "a b  c");
}

TEST(WorkingName, IsOutputNumberTxt)
{
    EXPECT_EQ(workingName(1), "output1.txt");
    EXPECT_EQ(workingName(2147483647), "output2147483647.txt");
}

TEST(WorkingName, RecognisesTheFormIgnoringCase)
{
    for (const char* name : {"output1.txt", "OUTPUT3.TXT", "Output12.Txt", "output007.txt"}) {
        EXPECT_TRUE(isWorkingName(name)) << name;
    }
    for (const char* name : {"output.txt", "output1.txt.bak", "output-1.txt", "xoutput1.txt", "output1a.txt",
             "output1.tx", "outpu1.txt", ""}) {
        EXPECT_FALSE(isWorkingName(name)) << name;
    }
}

// A title built line by line in a DocumentTitle must name its fragment exactly as deriving the
// whole title at once would, however long it grows and however its lines are cut.
TEST(DocumentTitle, BoundedTitleNamesLikeTheWholeTitle)
{
    std::mt19937 random(20261222);
    const std::string alphabet = std::string(" _.:()<>?/,\"\"\"  __aZ9\t\\") + cp1251("Жёя«»");
    for (int round = 0; round < 2000; ++round) {
        const std::int32_t number = static_cast<std::int32_t>(random() % 100000);
        std::string whole = std::to_string(number);
        DocumentTitle title;
        title.restart(number);
        // Long titles exercise the folding; runs of one byte exercise collapse across lines.
        const int lines = static_cast<int>(random() % 6);
        for (int l = 0; l < lines; ++l) {
            const std::size_t length = random() % 4 == 0 ? random() % 20000 : random() % 200;
            const bool runOfOne = random() % 5 == 0;
            const char repeated = alphabet[random() % alphabet.size()];
            std::string line;
            for (std::size_t i = 0; i < length; ++i) {
                line += runOfOne ? repeated : alphabet[random() % alphabet.size()];
            }
            whole += line;
            title.append(line);
        }
        deriveFinalName(whole);
        ASSERT_EQ(title.deriveFinalName(), whole) << "round " << round;
        EXPECT_LE(whole.size(), maxBaseNameLength + 4);

        // The final name stays in the title and is derived once more for a following document
        // that brings no title of its own.
        deriveFinalName(whole);
        ASSERT_EQ(title.deriveFinalName(), whole) << "round " << round;
    }
}

// A title whose source marker never comes runs on through every following line, so it
// crosses the folding point at line boundaries, many times over, with lines of every length.
// Sparse letters keep the folded name short of 150 bytes through many foldings.
TEST(DocumentTitle, TitleOfManyLinesNamesLikeTheWholeTitle)
{
    std::mt19937 random(4);
    const std::string separators = " _.\"";
    const std::string letters = std::string("ab") + cp1251("ДЯ");
    for (const std::size_t lineLength : {1U, 2U, 60U, 120U, 4095U, 4096U, 4097U}) {
        for (const unsigned sparsity : {4U, 64U, 2048U}) {
            std::string whole = "12";
            DocumentTitle title;
            title.restart(12);
            while (whole.size() < 6 * 4096) {
                std::string line;
                for (std::size_t i = 0; i < lineLength; ++i) {
                    line += random() % sparsity == 0 ? letters[random() % letters.size()]
                                                     : separators[random() % separators.size()];
                }
                whole += line;
                title.append(line);
            }
            deriveFinalName(whole);
            ASSERT_EQ(title.deriveFinalName(), whole) << "lines of " << lineLength << ", sparsity " << sparsity;
        }
    }
}

TEST(DocumentTitle, StaysSmallWhateverTheTitleLength)
{
    DocumentTitle title;
    title.restart(1);
    const std::string line(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) {
        title.append(line);
    }
    EXPECT_LE(title.text().size(), 8192U);
    EXPECT_EQ(title.deriveFinalName(), "1" + std::string(149, 'x') + ".txt");
}

// A title of bytes that begin no character (which any export author can write) fills its 150
// characters as fast as letters do: from then on nothing more is kept or looked at, so a huge
// one costs what an ordinary line of its length costs.
TEST(DocumentTitle, BrokenUtf8FillsTheNameAndKeepsNothingMore)
{
    for (const std::size_t pieceSize : {1U, 3U, 4095U, 4096U, 1U << 20}) {
        DocumentTitle title;
        title.restart(2, TextEncoding::utf8);
        title.append(std::string(148, '\x80'));
        EXPECT_FALSE(title.saturated());
        title.append("\x80");
        EXPECT_TRUE(title.saturated()) << "pieces of " << pieceSize;

        const std::string piece(pieceSize, '\x80');
        for (std::size_t appended = 0; appended < (1U << 20); appended += pieceSize) {
            title.append(piece);
            ASSERT_EQ(title.text().size(), 150U) << "pieces of " << pieceSize;
        }
        EXPECT_EQ(title.deriveFinalName(), "2" + std::string(149, '\x80') + ".txt");
    }
}

} // namespace
} // namespace splitter
