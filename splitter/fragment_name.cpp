#include "splitter/fragment_name.h"

#include "splitter/text.h"

#include <algorithm>
#include <array>
#include <limits>

namespace splitter {

namespace {

// Folding keeps the title at a few kilobytes at most however long it grows.
constexpr std::size_t foldThreshold = 4096;

// The final name's transformation without the suffix; returns how many characters it kept.
// The steps of the derivation, fused into one pass: every byte that becomes a space or an
// underscore joins a run that leaves one space behind, double quotes vanish before runs are
// joined, and once 150 characters stand nothing later can change them. The title is rewritten
// in place, which is safe because the output never overtakes the input. In UTF-8 the bytes
// after a sequence's first go with it: no byte the rule names can stand there.
std::size_t deriveBaseName(std::string& title, TextEncoding encoding)
{
    const bool utf8 = encoding == TextEncoding::utf8;
    constexpr auto separators = [] {
        std::array<bool, 256> table{};
        for (const char c : {'.', ':', '(', ')', '>', '<', '?', '/', ',', ' ', '_'}) {
            table[static_cast<unsigned char>(c)] = true;
        }
        return table;
    }();
    std::size_t out = 0;
    std::size_t characters = 0;
    bool inRun = false;
    for (std::size_t in = 0; in < title.size(); ++in) {
        const char c = title[in];
        const bool continuation = utf8 && isUtf8Continuation(static_cast<unsigned char>(c));
        if (!continuation && characters == maxBaseNameLength) {
            break;
        }
        if (c == '"') {
            continue;
        }
        if (separators[static_cast<unsigned char>(c)]) {
            if (!inRun) {
                title[out++] = ' ';
                ++characters;
                inRun = true;
            }
        } else {
            title[out++] = c;
            characters += continuation ? 0 : 1;
            inRun = false;
        }
    }
    title.resize(out);
    return characters;
}

} // namespace

void deriveFinalName(std::string& title, TextEncoding encoding)
{
    deriveBaseName(title, encoding);
    title += ".txt";
}

std::string workingName(std::int32_t fragmentNumber)
{
    return "output" + std::to_string(fragmentNumber) + ".txt";
}

bool isWorkingName(std::string_view fileName) noexcept
{
    constexpr std::string_view prefix = "output";
    constexpr std::string_view suffix = ".txt";
    if (fileName.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    const auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
        // ASCII letters folded by hand: std::tolower follows the locale, which the window takes
        // from the environment, and a Turkish one lowers 'I' to a dotless i.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
        });
    };
    const std::string_view digits
        = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    return equalsIgnoringCase(fileName.substr(0, prefix.size()), prefix)
        && equalsIgnoringCase(fileName.substr(fileName.size() - suffix.size()), suffix)
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int32_t> workingNumberOf(std::string_view fileName) noexcept
{
    if (!isWorkingName(fileName)) {
        return std::nullopt;
    }
    constexpr std::size_t prefixSize = 6; // "output"
    constexpr std::size_t suffixSize = 4; // ".txt"
    const std::string_view digits = fileName.substr(prefixSize, fileName.size() - prefixSize - suffixSize);
    // workingName() writes no leading zeros, so "output01.txt" is no fragment's name.
    if (digits.front() == '0' || digits.size() > 10) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
    }
    if (number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

void DocumentTitle::restart(std::int32_t fragmentNumber, TextEncoding encoding)
{
    m_text = std::to_string(fragmentNumber);
    m_encoding = encoding;
    m_saturated = false;
}

void DocumentTitle::append(std::string_view line)
{
    // Appending in slices keeps a single enormous title line from being copied whole.
    while (!line.empty() && !m_saturated) {
        std::size_t n = std::min(line.size(), foldThreshold);
        // A UTF-8 sequence is never cut, so that a fold never ends in half a character.
        while (m_encoding == TextEncoding::utf8 && n < line.size() && n > 1
            && isUtf8Continuation(static_cast<unsigned char>(line[n]))) {
            --n;
        }
        m_text.append(line.substr(0, n));
        line.remove_prefix(n);
        // A line that arrives in pieces may be cut inside a sequence: the fold waits for its rest.
        if (m_text.size() >= foldThreshold
            && !(m_encoding == TextEncoding::utf8 && lengthBeforeCutSequence(m_text) != m_text.size())) {
            fold();
        }
    }
}

void DocumentTitle::fold()
{
    m_saturated = deriveBaseName(m_text, m_encoding) == maxBaseNameLength;
}

const std::string& DocumentTitle::deriveFinalName()
{
    splitter::deriveFinalName(m_text, m_encoding);
    m_saturated = false;
    return m_text;
}

} // namespace splitter
