#include "splitter/fragment_name.h"

#include <algorithm>
#include <array>

namespace splitter {

namespace {

// Folding keeps the title at a few kilobytes at most however long it grows.
constexpr std::size_t foldThreshold = 4096;

} // namespace

void ReplaceWithSpace(std::string& title, char character)
{
    std::replace(title.begin(), title.end(), character, ' ');
}

// The steps of the derivation, fused into one pass: every byte that becomes a space or an
// underscore joins a run that leaves one space behind, double quotes vanish before runs are
// joined, and once 150 bytes stand nothing later can change them. The title is rewritten in
// place, which is safe because the output never overtakes the input.
void deriveBaseName(std::string& title)
{
    constexpr auto separators = [] {
        std::array<bool, 256> table{};
        for (const char c : {'.', ':', '(', ')', '>', '<', '?', '/', ',', ' ', '_'}) {
            table[static_cast<unsigned char>(c)] = true;
        }
        return table;
    }();
    std::size_t out = 0;
    bool inRun = false;
    for (std::size_t in = 0; in < title.size() && out < maxBaseNameLength; ++in) {
        const char c = title[in];
        if (c == '"') {
            continue;
        }
        if (separators[static_cast<unsigned char>(c)]) {
            if (!inRun) {
                title[out++] = ' ';
                inRun = true;
            }
        } else {
            title[out++] = c;
            inRun = false;
        }
    }
    title.resize(out);
}

void deriveFinalName(std::string& title)
{
    deriveBaseName(title);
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

void DocumentTitle::restart(std::int32_t fragmentNumber)
{
    m_text = std::to_string(fragmentNumber);
    m_saturated = false;
}

void DocumentTitle::append(std::string_view line)
{
    // Appending in slices keeps a single enormous title line from being copied whole.
    while (!line.empty() && !m_saturated) {
        const std::size_t n = std::min(line.size(), foldThreshold);
        m_text.append(line.substr(0, n));
        line.remove_prefix(n);
        if (m_text.size() >= foldThreshold) {
            fold();
        }
    }
}

void DocumentTitle::fold()
{
    deriveBaseName(m_text);
    m_saturated = m_text.size() == maxBaseNameLength;
}

const std::string& DocumentTitle::deriveFinalName()
{
    splitter::deriveFinalName(m_text);
    m_saturated = false;
    return m_text;
}

} // namespace splitter
