// The letter case of the window's list.

#include "window/LetterCase.h"

#include <gtest/gtest.h>

#include <string>

namespace window {
namespace {

    // One row of the table. The name becomes part of the test's name, so it has to be unique and
    // made of ASCII letters, digits or underscores.
    struct CapitalCase {
        const char* name;
        const char* text; // UTF-8
        std::u16string capitalised;
    };

    // GoogleTest finds this by the argument's namespace and prints the short name in its messages
    // instead of the raw bytes of the struct.
    void PrintTo(const CapitalCase& capitalCase, std::ostream* out)
    {
        *out << capitalCase.name;
    }

    class Capitals : public ::testing::TestWithParam<CapitalCase> { };

    TEST_P(Capitals, SmallLettersBecomeTheirCapitalsAndNothingElseChanges)
    {
        EXPECT_EQ(capitalisedUtf16(GetParam().text), GetParam().capitalised);
    }

    // The odd ones are those without a one-to-one partner nearby: ÿ goes to Ÿ, outside Latin-1,
    // both σ and ς go to Σ, while ß, µ, ı, ĸ and ſ stay. For bad input the count matters:
    // CutAfterALetter reads D0 B1 as б, giving Б, and the lone D0 gives one U+FFFD.
    INSTANTIATE_TEST_SUITE_P(Alphabets, Capitals,
        ::testing::Values(CapitalCase { "Ascii", "azAZ09_.~", u"AZAZ09_.~" },
            CapitalCase { "Latin1", "àéþÿ÷ßµ", u"ÀÉÞŸ÷ßµ" },
            CapitalCase { "LatinExtendedA", "āčĳķıĸľňŋŷźžſ", u"ĀČĲĶıĸĽŇŊŶŹŽſ" },
            CapitalCase { "Greek", "αωςσάέίόύώ", u"ΑΩΣΣΆΈΊΌΎΏ" },
            CapitalCase { "RussianAlphabet", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ" },
            CapitalCase { "CyrillicBeforeA", "ѐђєіїјљњћќѝўџ", u"ЀЂЄІЇЈЉЊЋЌЍЎЏ" },
            CapitalCase { "CyrillicPairs", "ѣѳґҗүһӂӏӑӹԯ", u"ѢѲҐҖҮҺӁӀӐӸԮ" },
            CapitalCase { "CapitalsStay", "АЁЯ ΑΩ", u"АЁЯ ΑΩ" },
            // Beyond U+FFFF: a surrogate pair, unchanged. Invalid bytes: one U+FFFD each.
            CapitalCase { "BeyondTheBmp", "\xF0\x9F\x98\x80", u"\xD83D\xDE00" },
            CapitalCase { "InvalidBytes", "a\xC4\xE0z", u"A\xFFFD\xFFFDZ" },
            CapitalCase { "CutSequence", "\xD0", u"\xFFFD" },
            CapitalCase { "CutAfterALetter", "\xD0\xB1\xD0", u"Б\xFFFD" },
            CapitalCase { "Overlong", "\xC0\xAF\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD" },
            CapitalCase { "Surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD" },
            CapitalCase { "BeyondUnicode", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD" }),
        [](const ::testing::TestParamInfo<CapitalCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace window
