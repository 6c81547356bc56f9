#include "splitter/fragment_name.h"

#include "splitter/text.h"

#include <algorithm>
#include <array>
#include <limits>

namespace splitter {

namespace {

constexpr auto separators = [] {
    std::array<bool, 256> table{};
    for (const char c : {'.', ':', '(', ')', '>', '<', '?', '/', ',', ' ', '_'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

// The bytes a UTF-8 sequence takes by its first byte; 0 for a byte that begins none.
constexpr std::size_t announcedLength(unsigned char lead) noexcept
{
    return lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

} // namespace

void deriveFinalName(std::string& title, TextEncoding encoding)
{
    DocumentTitle whole;
    whole.clear(encoding);
    whole.append(title);
    whole.takeCutBytes();
    title = whole.m_text + ".txt";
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

void DocumentTitle::clear(TextEncoding encoding)
{
    m_text.clear();
    m_cut.clear();
    m_characters = 0;
    m_inRun = false;
    m_encoding = encoding;
}

void DocumentTitle::restart(std::int32_t fragmentNumber, TextEncoding encoding)
{
    clear(encoding);
    append(std::to_string(fragmentNumber));
}

// The derivation's steps fused into one pass: every byte that becomes a space or an underscore
// joins a run that leaves one space behind, double quotes vanish before runs are joined, and
// once 150 characters stand nothing later can change them.
void DocumentTitle::takeByte(char byte)
{
    if (saturated() || byte == '"') {
        return;
    }
    if (separators[static_cast<unsigned char>(byte)]) {
        if (m_inRun) {
            return;
        }
        byte = ' ';
        m_inRun = true;
    } else {
        m_inRun = false;
    }
    m_text += byte;
    ++m_characters;
}

// No byte that the rules name stands in a sequence of more than one byte.
void DocumentTitle::takeSequence(std::string_view sequence)
{
    if (saturated()) {
        return;
    }
    m_text.append(sequence);
    m_inRun = false;
    ++m_characters;
}

// A sequence whose rest did not come: its first byte begins no character, and the bytes after
// it are continuation bytes that begin none either.
void DocumentTitle::takeCutBytes()
{
    for (const char byte : m_cut) {
        takeByte(byte);
    }
    m_cut.clear();
}

void DocumentTitle::append(std::string_view line)
{
    if (m_encoding == TextEncoding::windows1251) {
        for (std::size_t at = 0; at < line.size() && !saturated(); ++at) {
            takeByte(line[at]);
        }
        return;
    }
    for (std::size_t at = 0; at < line.size() && !saturated(); ++at) {
        const char byte = line[at];
        const auto value = static_cast<unsigned char>(byte);
        if (!m_cut.empty()) {
            if (!isUtf8Continuation(value)) {
                takeCutBytes();
            } else {
                m_cut += byte;
                if (m_cut.size() == m_cutLength) {
                    // Overlong forms and what lies beyond Unicode are bytes of no character.
                    if (leadingWtf8Sequence(m_cut).valid()) {
                        takeSequence(m_cut);
                        m_cut.clear();
                    } else {
                        takeCutBytes();
                    }
                }
                continue;
            }
        }
        if (value < 0x80) {
            takeByte(byte);
            continue;
        }
        const std::size_t length = announcedLength(value);
        if (length == 0) {
            takeByte(byte);
        } else if (at + length <= line.size()) {
            // The common case: the whole sequence stands in the line.
            const std::string_view sequence = line.substr(at, length);
            if (leadingWtf8Sequence(sequence).valid()) {
                takeSequence(sequence);
                at += length - 1;
            } else {
                takeByte(byte);
            }
        } else {
            m_cut.assign(1, byte);
            m_cutLength = length;
        }
    }
}

const std::string& DocumentTitle::deriveFinalName()
{
    takeCutBytes();
    m_finalName = m_text + ".txt";
    // What follows without a title-marker line is named after this name.
    clear(m_encoding);
    append(m_finalName);
    return m_finalName;
}

} // namespace splitter
