#include "splitter/error.h"

#include <gtest/gtest.h>

namespace splitter {
namespace {

TEST(IoError, CarriesTheCodeAndTheKnownMessage)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {103, "I/O error 103"},
    };
    for (const auto& [code, message] : cases) {
        const IoError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(WithTerminalPeriod, AddsAPeriodOnlyAfterBytesAbovePeriod)
{
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"", ""},
        {"Done.", "Done."},
        {"Done!", "Done!"},     // '!' is below '.'
        {"a-", "a-"},          // '-' is below '.'
        {"a/", "a/."},         // '/' is above '.'
        {"\xD0\x96", "\xD0\x96."}, // a UTF-8 letter ends in a high byte
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(withTerminalPeriod(message), shown) << message;
    }
}

} // namespace
} // namespace splitter
