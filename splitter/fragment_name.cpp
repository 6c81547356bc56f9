#include "splitter/fragment_name.h"

#include <algorithm>
#include <cctype>

namespace splitter {

namespace {

// Folding keeps the title at a few kilobytes at most however long it grows.
constexpr std::size_t foldThreshold = 4096;

} // namespace

void ReplaceWithSpace(std::string& title, char character)
{
    std::replace(title.begin(), title.end(), character, ' ');
}

void deriveBaseName(std::string& title)
{
    for (char c : {'.', ':', '(', ')', '>', '<', '?', '/', ','}) {
        ReplaceWithSpace(title, c);
    }
    std::erase(title, '"');
    std::replace(title.begin(), title.end(), ' ', '_');
    const auto end = std::unique(title.begin(), title.end(),
        [](char a, char b) { return a == '_' && b == '_'; });
    title.erase(end, title.end());
    ReplaceWithSpace(title, '_');
    if (title.size() > maxBaseNameLength) {
        title.resize(maxBaseNameLength);
    }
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
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == y;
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
