#include "splitter/name_order.h"

#include "splitter/platform.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace splitter {
namespace {

    std::vector<std::string> sortedAsNtfsLists(std::vector<std::string> names)
    {
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : names) {
            paths.push_back(std::filesystem::path(std::u8string(name.begin(), name.end())));
        }
        sortAsNtfsLists(paths);
        std::vector<std::string> sorted;
        for (const auto& path : paths) {
            const std::u8string utf8 = path.u8string();
            sorted.emplace_back(utf8.begin(), utf8.end());
        }
        return sorted;
    }

    struct OrderCase {
        const char* name;
        std::vector<std::string> expected; // in the order an NTFS directory lists them
    };

    void PrintTo(const OrderCase& orderCase, std::ostream* out)
    {
        *out << orderCase.name;
    }

    class NtfsOrder : public ::testing::TestWithParam<OrderCase> { };

    // Each list, given in every order, comes out as expected.
    TEST_P(NtfsOrder, SortsEveryShuffleTheSameWay)
    {
        const OrderCase& orderCase = GetParam();
#ifdef _WIN32
    if (std::string_view(orderCase.name) == "InvalidUtf8AfterTheLetters") {
        GTEST_SKIP() << "Windows names are UTF-16: no path holds bytes that are no UTF-8";
    }
#endif
        std::vector<std::string> names = orderCase.expected;
        std::reverse(names.begin(), names.end());
        EXPECT_EQ(sortedAsNtfsLists(names), orderCase.expected) << "from the reversed order";
        std::mt19937 random(12);
        for (int round = 0; round < 20; ++round) {
            std::shuffle(names.begin(), names.end(), random);
            ASSERT_EQ(sortedAsNtfsLists(names), orderCase.expected) << "round " << round;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Names, NtfsOrder,
        ::testing::Values(OrderCase { "LatinCaseIgnored", { "a.txt", "B.txt", "c.txt", "Dd.txt", "dE.txt" } },
            OrderCase { "CyrillicCaseIgnored",
                { "Арбуз.txt", "бублик.txt", "Вишня.txt", "эхо.txt", "Юла.txt", "яблоко.txt" } },
            // Ё is U+0401, before А (U+0410) and Е (U+0415): an NTFS directory lists it first.
            OrderCase { "YoBeforeTheAlphabet",
                { "ёж.txt", "Ёлка.txt", "абв.txt", "ежевика.txt", "Ель.txt", "Жук.txt" } },
            // Small letters compare as capitals, so "_" (after "Z") comes after every Latin letter.
            OrderCase { "PunctuationDigitsLatinCyrillic",
                { ".hidden.txt", "1.txt", "10.txt", "2.txt", "Zebra.txt", "zz.txt", "_x.txt", "Юла.txt",
                    "яма.txt" } },
            // Linux holds names that differ only in case side by side; their bytes decide.
            OrderCase { "TiesByBytes",
                { "A.txt", "a.txt", "Ab.txt", "aB.txt", "ab.txt", "Ё.txt", "ё.txt", "Я.txt", "я.txt" } },
            // Invalid UTF-8 counts as U+FFFD, after every letter and after the surrogates that
            // stand for a character beyond U+FFFF; among themselves by their bytes.
            OrderCase { "InvalidUtf8AfterTheLetters",
                { "я.txt", "\xF0\x9F\x98\x80.txt", "\xC4.txt", "\xD0.txt", "\xFF.txt", "\xC0\xAF.txt",
                    "\xED\xA0\x80.txt", "\xC4\xE0\xF2\xE0.txt" } }),
        [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
    // The file list of the POSIX backend comes in this order, whatever order the file system keeps.
    TEST(ListTextFiles, ListsInTheOrderOfAnNtfsDirectory)
    {
        const testing::ScratchDir dir;
        const std::vector<std::string> expected = { "1.TXT", "a.txt", "B.txt", "Zeta.Txt", "ёлка.txt",
            "Арбуз.txt", "бублик.txt", "Ель.txt", "яма.TXT", "\xC4\xE0\xF2\xE0.txt" };
        std::vector<std::string> created = expected;
        std::shuffle(created.begin(), created.end(), std::mt19937(7));
        for (const std::string& name : created) {
            testing::writeFile(std::filesystem::path(name), "text");
        }
        testing::writeFile("notes.doc", "not listed");
        std::vector<std::string> listed;
        for (const std::filesystem::path& name : platform::listTextFiles()) {
            listed.push_back(name.native());
        }
        EXPECT_EQ(listed, expected);
    }
#endif

} // namespace
} // namespace splitter
