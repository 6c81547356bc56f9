#pragma once

#include "splitter/export_encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splitter {

// A final name keeps at most this many characters of the transformed title before ".txt":
// bytes in Windows-1251, whole UTF-8 sequences in UTF-8.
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
// title can ever reach a name, so the raw text is folded into its transformed form whenever
// it grows large. The transformation is a left-to-right filter whose emitted bytes are fixed
// points of itself, so folding early gives byte for byte the name that the whole title would.
class DocumentTitle {
public:
    // A title-marker line starts the title afresh with the fragment number; the encoding is
    // that of the lines that follow.
    void restart(std::int32_t fragmentNumber, TextEncoding encoding = TextEncoding::windows1251);
    void append(std::string_view line);

    // Derives the final name in place: the title holds the final name afterwards, so that
    // a document without a title of its own is named after it once more.
    const std::string& deriveFinalName();

    const std::string& text() const noexcept { return m_text; }

    // True once nothing appended can change the name any more.
    bool saturated() const noexcept { return m_saturated; }

private:
    void fold();

    std::string m_text;
    TextEncoding m_encoding = TextEncoding::windows1251;
    bool m_saturated = false; // the folded text already holds all 150 characters a name can use
};

} // namespace splitter
