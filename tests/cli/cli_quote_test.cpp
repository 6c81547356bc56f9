// How the command line quotes a name for the terminal.

#include "cli/quote.h"

#include "tests/splitter/shell_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace splitter::cli {
namespace {

using namespace std::string_literals;
using testing::freeOfControls;
using testing::readShellWord;

TEST(ShellQuote, QuotesAlwaysAndEscapesWhatATerminalWouldObey)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"output2.txt", "'output2.txt'"},
        {"2Закон о налогах.txt", "'2Закон о налогах.txt'"},
        {"a b$`\"\\*", "'a b$`\"\\*'"},
        {"it's", "'it'\\''s'"},
        {"'", "''\\'''"},
        {"a\nb", "'a'$'\\n''b'"},
        {"a\t\r", "'a'$'\\t\\r'"},
        {"\x1b[31mred", "$'\\033''[31mred'"},
        {"a\0b"s, "'a'$'\\000''b'"},
        {"\x7f", "$'\\177'"},
        {"\a\b\v\f\x01\x1f", "$'\\a\\b\\v\\f\\001\\037'"},
        {"\xC2\x9B" "2J", "$'\\302\\233''2J'"},  // the C1 control CSI, in UTF-8
        {"\xC2\xA0", "'\xC2\xA0'"},                 // no-break space prints
        {"\xFF.txt", "$'\\377''.txt'"},
        {"\xD0", "$'\\320'"},                        // a lead byte at the end
        {"\xD0" "a", "$'\\320''a'"},                 // a lead byte before ASCII
        {"\xC0\xAF", "$'\\300\\257'"},               // an overlong '/'
        {"\xED\xA0\x80", "$'\\355\\240\\200'"},      // a surrogate
        {"\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"}, // beyond U+10FFFF
        {"\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"},  // a valid four-byte letter
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(shellQuote(name), quoted) << quoted;
    }
}

// Whatever the bytes, the quoted form is one line free of controls and gives the bytes back.
TEST(ShellQuote, GivesEveryNameBackWhole)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> length(0, 12);
    // Bytes drawn mostly from those that matter: controls, quotes, UTF-8 leads and tails.
    const std::string interesting = "\0\x01\n\t\x1b\x7f'\\$a \xC2\x9B\xD0\x97\xE2\x82\xAC\xED\xA0\xF0\x9F\x98\x80\xFF\xC0"s;
    std::uniform_int_distribution<std::size_t> pick(0, interesting.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        for (int i = length(random); i > 0; --i) {
            name += interesting[pick(random)];
        }
        const std::string quoted = shellQuote(name);
        ASSERT_TRUE(freeOfControls(quoted)) << quoted;
        ASSERT_EQ(readShellWord(quoted), name) << quoted;
    }
}

} // namespace
} // namespace splitter::cli
