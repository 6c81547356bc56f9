#pragma once

#include "splitter/export_encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

// A final name keeps at most this many characters of the transformed title before ".txt":
// bytes in Windows-1251; in UTF-8 whole sequences, and each byte that begins none (a stray
// continuation byte, a sequence cut short, an overlong form) as a character of its own.
inline constexpr std::size_t maxBaseNameLength = 150;

// Turns a document title, in place, into the fragment's final name: the characters that a
// file name cannot hold become spaces, double quotes go, every run of spaces and underscores
// becomes one space, the result is cut to 150 characters and ".txt" is appended. The
// characters that the rule names are ASCII, so a UTF-8 title gets the name of its Windows-1251
// twin.
void deriveFinalName(std::string& title, TextEncoding encoding = TextEncoding::windows1251);

// "output" + N + ".txt": the name a fragment is written under until it is renamed.
std::string workingName(std::int32_t fragmentNumber);

// True for names of the form "output" + digits + ".txt", letter case ignored, as the
// target file system compares names.
bool isWorkingName(std::string_view fileName) noexcept;

// The fragment number whose working name the file name is, letter case ignored (as a
// directory that folds case finds it); nothing for any other name.
std::optional<std::int32_t> workingNumberOf(std::string_view fileName) noexcept;

// The title of the document being copied. Titles arrive line by line and may, in a damaged
// export, run on to the end of a huge file; only the first 150 characters of the transformed
// title can ever reach a name, so each byte goes through the name rules as it arrives and only
// their result is kept. The rules are a left-to-right filter, so the name is byte for byte the
// one that the whole title would give, and each byte costs the same however the title looks.
class DocumentTitle {
public:
    // A title-marker line starts the title afresh with the fragment number; the encoding is
    // that of the lines that follow.
    void restart(std::int32_t fragmentNumber, TextEncoding encoding = TextEncoding::windows1251);
    void append(std::string_view line);

    // Derives the final name: the title holds the final name afterwards, so that a document
    // without a title of its own is named after it once more.
    const std::string& deriveFinalName();

    // The title as the name rules have made it so far: at most 150 characters.
    const std::string& text() const noexcept { return m_text; }

    // True once nothing appended can change the name any more.
    bool saturated() const noexcept { return m_characters == maxBaseNameLength; }

private:
    friend void deriveFinalName(std::string& title, TextEncoding encoding);

    void clear(TextEncoding encoding);
    void takeByte(char byte);
    void takeSequence(std::string_view sequence);
    void takeCutBytes();

    std::string m_text;
    // The start of a UTF-8 sequence that the last piece cut, until its rest shows what it is.
    std::string m_cut;
    std::size_t m_cutLength = 0; // the bytes the sequence's first byte announces
    std::size_t m_characters = 0;
    bool m_inRun = false; // the text ends in the space of a run of separators
    TextEncoding m_encoding = TextEncoding::windows1251;
    std::string m_finalName;
};

} // namespace splitter
