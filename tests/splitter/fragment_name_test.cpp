#include "splitter/fragment_name.h"

#include "cp1251_literals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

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

} // namespace
} // namespace splitter
