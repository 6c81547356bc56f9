// The conversions of text that every part of the program goes through.

#include "splitter/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace splitter {
namespace {

    // The system's own decoding of one Windows-1251 byte, or nothing where it knows none.
    std::optional<char32_t> systemCp1251CodePoint(unsigned char byte)
    {
        const char in = static_cast<char>(byte);
#ifdef _WIN32
        wchar_t out = 0;
        if (::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) {
            return std::nullopt;
        }
        return static_cast<char32_t>(out);
#else
        const iconv_t converter = ::iconv_open("UTF-32LE", "CP1251");
        if (converter == reinterpret_cast<iconv_t>(-1)) {
            ADD_FAILURE() << "the system has no converter for Windows-1251";
            return std::nullopt;
        }
        char inBuffer[1] = {in};
        unsigned char outBuffer[4] = {};
        char* from = inBuffer;
        char* to = reinterpret_cast<char*>(outBuffer);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof outBuffer;
        const std::size_t result = ::iconv(converter, &from, &inLeft, &to, &outLeft);
        ::iconv_close(converter);
        if (result == static_cast<std::size_t>(-1) || outLeft != 0) {
            return std::nullopt;
        }
        return static_cast<char32_t>(outBuffer[0] | (outBuffer[1] << 8) | (outBuffer[2] << 16) | (outBuffer[3] << 24));
#endif
    }

    // The table is the one place a Cyrillic name is decoded on either system, so a slip in it
    // would be a wrong letter in every name that holds that byte.
    TEST(Windows1251, DecodesEveryByteAsTheSystemDoes)
    {
        for (int byte = 0; byte < 256; ++byte) {
            const std::optional<char32_t> expected = systemCp1251CodePoint(static_cast<unsigned char>(byte));
            if (expected) {
                EXPECT_EQ(cp1251CodePoint(static_cast<unsigned char>(byte)), *expected) << "byte " << byte;
            } else {
                EXPECT_EQ(byte, 0x98) << "the system knows no character for byte " << byte;
            }
        }
        // Unassigned, and decoded as the WHATWG standard does, so that every byte round-trips.
        EXPECT_EQ(cp1251CodePoint(0x98), U'\u0098');
    }

} // namespace

// The window's error box and the command line's messages both end in this period.
TEST(WithTerminalPeriod, AddsAPeriodOnlyAfterBytesAbovePeriod)
{
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"", ""},
        {"Done.", "Done."},
        {"Stopped.", "Stopped."},
        {"Done!", "Done!"},                           // '!' is below '.'
        {"a-", "a-"},                                 // '-' is below '.'
        {"ends in a comma,", "ends in a comma,"},     // ',' is below '.'
        {"a/", "a/."},                                // '/' is above '.'
        {"ends in a slash/", "ends in a slash/."},
        {"\xD0\x96", "\xD0\x96."},                    // a UTF-8 letter ends in a high byte
        {"Нет файла", "Нет файла."},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(withTerminalPeriod(message), shown) << message;
    }
}

} // namespace splitter
