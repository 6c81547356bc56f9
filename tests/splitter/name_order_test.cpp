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

    std::vector<std::string> sortedAsExplorerLists(const std::vector<std::string>& names)
    {
        std::vector<std::filesystem::path> paths;
        for (const std::string& name : names) {
            paths.push_back(std::filesystem::path(std::u8string(name.begin(), name.end())));
        }
        sortAsExplorerLists(paths);
        std::vector<std::string> sorted;
        for (const auto& path : paths) {
            const std::u8string utf8 = path.u8string();
            sorted.emplace_back(utf8.begin(), utf8.end());
        }
        return sorted;
    }

    struct OrderCase {
        const char* name;
        std::vector<std::string> expected; // in the order Explorer lists them
        std::vector<std::string> given = {}; // an order a file system returns them in, besides the shuffles
    };

    void PrintTo(const OrderCase& orderCase, std::ostream* out)
    {
        *out << orderCase.name;
    }

    class ExplorerOrder : public ::testing::TestWithParam<OrderCase> { };

    // Each list, given in every order, comes out as expected: on Windows by the system's own
    // comparison, elsewhere by the program's.
    TEST_P(ExplorerOrder, SortsEveryShuffleTheSameWay)
    {
        const OrderCase& orderCase = GetParam();
#ifdef _WIN32
        if (std::string_view(orderCase.name) == "InvalidUtf8AfterTheLetters") {
            GTEST_SKIP() << "Windows names are UTF-16: no path holds bytes that are no UTF-8";
        }
#endif
        if (!orderCase.given.empty()) {
            EXPECT_EQ(sortedAsExplorerLists(orderCase.given), orderCase.expected) << "from the order given";
        }
        std::vector<std::string> names = orderCase.expected;
        std::reverse(names.begin(), names.end());
        EXPECT_EQ(sortedAsExplorerLists(names), orderCase.expected) << "from the reversed order";
        std::mt19937 random(12);
        for (int round = 0; round < 20; ++round) {
            std::shuffle(names.begin(), names.end(), random);
            ASSERT_EQ(sortedAsExplorerLists(names), orderCase.expected) << "round " << round;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Names, ExplorerOrder,
        ::testing::Values(OrderCase { "LatinCaseIgnored", { "a.txt", "B.txt", "c.txt", "Dd.txt", "dE.txt" } },
            OrderCase { "CyrillicCaseIgnored",
                { "Арбуз.txt", "бублик.txt", "Вишня.txt", "эхо.txt", "Юла.txt", "яблоко.txt" } },
            // Ё is a letter of its own between Е and Ж, not U+0401 before А.
            OrderCase { "YoAfterYe",
                { "абв.txt", "ежевика.txt", "Ель.txt", "ёж.txt", "Ёлка.txt", "Жук.txt" } },
            // A run of digits counts as its number, wherever it stands in the name.
            OrderCase { "DigitsAsNumbers",
                { "1.txt", "2.txt", "9.txt", "10.txt", "99.txt", "100.txt", "1000000.txt",
                    "x2y.txt", "x10y.txt", "файл2.txt", "файл10.txt", "файл10а.txt", "файл10б.txt" } },
            // Punctuation before letters, Latin before Cyrillic.
            OrderCase { "UnderscoreBeforeTheLetters",
                { "_under.txt", "a_b.txt", "ab.txt", "alpha.txt", "Zeta.txt", "Юла.txt", "яма.txt" } },
            // The order of creation, as a FAT32 or exFAT flash drive returns a folder.
            OrderCase { "FatOrderFedIn",
                { "9.txt", "10.txt", "Арбитраж.txt", "Ёлка.txt", "файл2.txt", "файл10.txt" },
                { "файл10.txt", "Ёлка.txt", "10.txt", "файл2.txt", "Арбитраж.txt", "9.txt" } },
            // Linux holds names that differ only in case side by side; their code units decide.
            OrderCase { "TiesByCodeUnits",
                { "A.txt", "a.txt", "Ab.txt", "aB.txt", "ab.txt", "Ё.txt", "ё.txt", "Я.txt", "я.txt" } },
            // Invalid UTF-8 counts as U+FFFD, after every letter and after the characters beyond
            // U+FFFF; among themselves by their bytes.
            OrderCase { "InvalidUtf8AfterTheLetters",
                { "я.txt", "\xF0\x9F\x98\x80.txt", "\xC4.txt", "\xD0.txt", "\xFF.txt", "\xC0\xAF.txt",
                    "\xED\xA0\x80.txt", "\xC4\xE0\xF2\xE0.txt" } }),
        [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

    // The file list comes in Explorer's order, whatever order the file system keeps (under Wine
    // a Linux one, unsorted, as a flash drive's would be).
    TEST(ListTextFiles, ListsInExplorersOrder)
    {
        const testing::ScratchDir dir;
        std::vector<std::string> expected
            = { "1.TXT", "9.txt", "10.txt", "a.txt", "B.txt", "Zeta.Txt", "Арбуз.txt", "бублик.txt",
                  "Ель.txt", "ёлка.txt", "файл2.txt", "файл10.txt", "яма.TXT" };
#ifndef _WIN32
        expected.push_back("\xC4\xE0\xF2\xE0.txt");
#endif
        std::vector<std::string> created = expected;
        std::shuffle(created.begin(), created.end(), std::mt19937(7));
        for (const std::string& name : created) {
            testing::writeFile(std::filesystem::path(std::u8string(name.begin(), name.end())), "text");
        }
        testing::writeFile("notes.doc", "not listed");
        std::vector<std::string> listed;
        for (const std::filesystem::path& name : platform::listTextFiles(testing::here())) {
            const std::u8string utf8 = name.u8string();
            listed.emplace_back(utf8.begin(), utf8.end());
        }
        EXPECT_EQ(listed, expected);
    }

} // namespace
} // namespace splitter
