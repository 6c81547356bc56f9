#pragma once

// The no-loss invariant of a split run, checked on the current directory after the run:
// what the fragments hold, under the names the run reported, against the source's bytes, and
// that nothing that was there before the run changed behind its back. Shared by the tests and
// the fuzz targets, so it depends on the standard library and the splitter only.

#include "splitter/fragment_name.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include "scratch_path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace splitter::testing {

// "Дата в Ми" in Windows-1251: the line that starts every document but the first fragment.
inline constexpr std::string_view noLossDateMarker = "\xC4\xE0\xF2\xE0\x20\xE2\x20\xCC\xE8";
// "Название документа" and "Источник публикации": where a title starts, and its last line.
inline constexpr std::string_view noLossTitleMarker
    = "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\x20\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0";
inline constexpr std::string_view noLossSourceMarker
    = "\xC8\xF1\xF2\xEE\xF7\xED\xE8\xEA\x20\xEF\xF3\xE1\xEB\xE8\xEA\xE0\xF6\xE8\xE8";
// The same three in UTF-8.
inline constexpr std::string_view noLossUtf8DateMarker = "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0 \xD0\xB2 \xD0\x9C\xD0\xB8";
inline constexpr std::string_view noLossUtf8TitleMarker
    = "\xD0\x9D\xD0\xB0\xD0\xB7\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 "
      "\xD0\xB4\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0";
inline constexpr std::string_view noLossUtf8SourceMarker
    = "\xD0\x98\xD1\x81\xD1\x82\xD0\xBE\xD1\x87\xD0\xBD\xD0\xB8\xD0\xBA "
      "\xD0\xBF\xD1\x83\xD0\xB1\xD0\xBB\xD0\xB8\xD0\xBA\xD0\xB0\xD1\x86\xD0\xB8\xD0\xB8";

// What an export is, by the plain rules: a byte order mark tells UTF-8 or UTF-16; without one
// the first marker in the first MiB tells UTF-16 LE or BE from the others, and then the first
// line holding a marker in either encoding tells; the first line end tells the lines.
struct ReferenceKind {
    Encoding encoding = Encoding::windows1251;
    bool byteOrderMark = false;
    bool lfLines = false;
};

namespace detail {

inline void appendReferenceUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
}

inline bool isUtf16(Encoding encoding)
{
    return encoding == Encoding::utf16le || encoding == Encoding::utf16be;
}

} // namespace detail

// Bytes of that kind as the run works on them: without the byte order mark, UTF-16 as UTF-8
// (an unpaired surrogate in three bytes, half a unit at the end as U+FFFD), lines as they stand.
inline std::string referenceDecoded(std::string_view bytes, const ReferenceKind& kind)
{
    if (kind.byteOrderMark) {
        bytes.remove_prefix(kind.encoding == Encoding::utf8 ? 3 : 2);
    }
    if (!detail::isUtf16(kind.encoding)) {
        return std::string(bytes);
    }
    std::string text;
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(kind.encoding == Encoding::utf16le ? a | b << 8 : a << 8 | b);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            detail::appendReferenceUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            detail::appendReferenceUtf8(text, u);
        }
    }
    if (bytes.size() % 2 != 0) {
        detail::appendReferenceUtf8(text, 0xFFFD);
    }
    return text;
}

namespace detail {

inline std::string referenceUtf16(std::string_view utf8, bool littleEndian)
{
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3; // the markers' letters
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Without a mark: the encoding of the marker that begins first in the first MiB, UTF-16 ones
// only at an even place.
inline Encoding referenceEncodingWithoutMark(std::string_view source)
{
    const std::string_view head = source.substr(0, std::size_t{1} << 20);
    std::size_t first = std::string_view::npos;
    Encoding encoding = Encoding::windows1251;
    for (const std::string_view marker : {noLossUtf8DateMarker, noLossUtf8TitleMarker, noLossUtf8SourceMarker}) {
        for (const bool littleEndian : {true, false}) {
            const std::string form = referenceUtf16(marker, littleEndian);
            for (std::size_t at = head.find(form); at != std::string_view::npos; at = head.find(form, at + 1)) {
                if (at % 2 == 0) {
                    if (at < first) {
                        first = at;
                        encoding = littleEndian ? Encoding::utf16le : Encoding::utf16be;
                    }
                    break;
                }
            }
        }
    }
    for (const std::string_view marker : {noLossDateMarker, noLossTitleMarker, noLossSourceMarker,
             noLossUtf8DateMarker, noLossUtf8TitleMarker, noLossUtf8SourceMarker}) {
        if (const std::size_t at = head.find(marker); at < first) {
            first = at;
            encoding = Encoding::windows1251;
        }
    }
    return encoding;
}

} // namespace detail

// The export as the run works on it, and what kind it is.
inline std::string referenceWorkingText(std::string_view source, ReferenceKind& kind)
{
    kind = {};
    if (source.starts_with("\xEF\xBB\xBF")) {
        kind = {Encoding::utf8, true, false};
    } else if (source.starts_with("\xFF\xFE") || source.starts_with("\xFE\xFF")) {
        kind = {source[0] == '\xFF' ? Encoding::utf16le : Encoding::utf16be, true, false};
    } else {
        kind.encoding = detail::referenceEncodingWithoutMark(source);
    }
    const std::string text = referenceDecoded(source, kind);
    const std::size_t firstEnd = text.find_first_of("\r\n\x1A");
    kind.lfLines = firstEnd != std::string::npos && text[firstEnd] == '\n';
    return text;
}

namespace detail {

inline std::vector<std::string> splitLines(std::string_view all, bool lfLines)
{
    const std::string_view text = all.substr(0, all.find('\x1A'));
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || (c == '\n' && lfLines)) {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace detail

inline std::vector<std::string> referenceLines(std::string_view source, ReferenceKind& kind)
{
    const std::string text = referenceWorkingText(source, kind);
    return detail::splitLines(text, kind.lfLines);
}

inline std::vector<std::string> referenceLines(std::string_view source)
{
    ReferenceKind kind;
    return referenceLines(source, kind);
}

// The lines each followed by CR LF: what the run writes before a fragment takes its kind.
inline std::string referenceText(std::string_view source)
{
    std::string text;
    for (const std::string& line : referenceLines(source)) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// The bytes of a fragment of that kind that holds these lines: the byte order mark first where
// the export has one, each line ended as the export's lines end, UTF-16 in its byte order.
inline std::string referenceFileBytes(const std::vector<std::string>& lines, const ReferenceKind& kind)
{
    std::string text = kind.byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines) {
        text += line;
        text += kind.lfLines ? "\n" : "\r\n";
    }
    if (!detail::isUtf16(kind.encoding)) {
        return text;
    }
    std::string bytes;
    const auto put = [&](std::uint32_t unit) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += kind.encoding == Encoding::utf16le ? std::string{low, high} : std::string{high, low};
    };
    // The text came from the reference decoder, so every sequence in it is whole and shortest.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (c < 0x10000) {
            put(c);
        } else {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

namespace detail {

// The bytes of the UTF-8 character at the start of the text, by the table of well-formed
// sequences (with the three-byte surrogates that carry a UTF-16 export's unpaired ones); 1 for
// a byte that begins none, which is a character of its own.
inline std::size_t referenceCharacterLength(std::string_view text)
{
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const auto in = [](unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; };
    const unsigned lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF && in(at(1), 0x80, 0xBF)) {
        return 2;
    }
    const bool three = (lead == 0xE0 && in(at(1), 0xA0, 0xBF)) || (in(lead, 0xE1, 0xEF) && in(at(1), 0x80, 0xBF));
    if (three && in(at(2), 0x80, 0xBF)) {
        return 3;
    }
    const bool four = (lead == 0xF0 && in(at(1), 0x90, 0xBF)) || (in(lead, 0xF1, 0xF3) && in(at(1), 0x80, 0xBF))
        || (lead == 0xF4 && in(at(1), 0x80, 0x8F));
    if (four && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF)) {
        return 4;
    }
    return 1;
}

} // namespace detail

// A title's final name as the rule reads: the characters a name cannot hold become spaces,
// quotes go, underscores become spaces, runs of spaces become one, 150 characters are kept
// (in UTF-8 whole sequences, and each byte that begins none), ".txt" follows. Each
// character's fate depends on those before it only, so the first 150 are final once they stand.
inline std::string referenceFinalName(std::string_view title, bool utf8 = false)
{
    std::string name;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < title.size() && characters < 150;) {
        const std::size_t length = utf8 ? detail::referenceCharacterLength(title.substr(i)) : 1;
        const std::string_view character = title.substr(i, length);
        i += length;
        const bool separator = length == 1 && std::string_view(".:()><?/,_ ").find(character[0]) != std::string_view::npos;
        if (character == "\"" || (separator && !name.empty() && name.back() == ' ')) {
            continue;
        }
        name += separator ? std::string_view(" ") : character;
        ++characters;
    }
    return name + ".txt";
}

// What one fragment must hold (its file's bytes), and the final name it is due (in the
// encoding the run works in for that export).
struct ReferenceFragment {
    std::string text;
    std::string finalName;
    // Fragment 1 without a line, before the first document: no file holds it.
    bool removed = false;
};

// The split the plain way, line by line over the reference lines, with none of the run's
// shortcuts (markers searched in the read-ahead buffer, titles folded as they grow), so that
// those must agree with it: a date-marker line starts a fragment; a title-marker line restarts
// the title with the fragment's number, and the lines after it up to the one with the source
// marker, or up to the next date-marker line, are the title, never tested for the title marker;
// a document without a title is named after the name before it. The markers are those of the
// export's encoding.
inline std::vector<ReferenceFragment> referenceSplit(std::string_view source, ReferenceKind& kind)
{
    const std::vector<std::string> lines = referenceLines(source, kind);
    const auto holds = [](std::string_view line, std::string_view marker) {
        return line.find(marker) != std::string_view::npos;
    };
    const auto holdsAny = [&](std::string_view line, bool utf8) {
        return utf8 ? holds(line, noLossUtf8DateMarker) || holds(line, noLossUtf8TitleMarker)
                || holds(line, noLossUtf8SourceMarker)
                    : holds(line, noLossDateMarker) || holds(line, noLossTitleMarker) || holds(line, noLossSourceMarker);
    };
    bool utf8 = kind.byteOrderMark || detail::isUtf16(kind.encoding);
    if (!utf8) {
        for (const std::string& line : lines) {
            if (holdsAny(line, false)) {
                break;
            }
            if (holdsAny(line, true)) {
                utf8 = true;
                kind.encoding = Encoding::utf8;
                break;
            }
        }
    }
    const std::string_view dateMarker = utf8 ? noLossUtf8DateMarker : noLossDateMarker;
    const std::string_view titleMarker = utf8 ? noLossUtf8TitleMarker : noLossTitleMarker;
    const std::string_view sourceMarker = utf8 ? noLossUtf8SourceMarker : noLossSourceMarker;
    std::vector<std::vector<std::string>> fragmentLines(1);
    std::vector<std::string> finalNames;
    std::string title;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (holds(lines[i], dateMarker)) {
            title = referenceFinalName(title, utf8);
            finalNames.push_back(title);
            fragmentLines.emplace_back();
            fragmentLines.back().push_back(lines[i]);
        } else if (holds(lines[i], titleMarker)) {
            title = std::to_string(fragmentLines.size());
            fragmentLines.back().push_back(lines[i]);
            bool complete = holds(lines[i], sourceMarker);
            while (!complete && i + 1 < lines.size() && !holds(lines[i + 1], dateMarker)) {
                ++i;
                fragmentLines.back().push_back(lines[i]);
                title.append(lines[i]);
                complete = holds(lines[i], sourceMarker);
            }
        } else {
            fragmentLines.back().push_back(lines[i]);
        }
    }
    finalNames.push_back(referenceFinalName(title, utf8));
    std::vector<ReferenceFragment> fragments;
    for (std::size_t i = 0; i < fragmentLines.size(); ++i) {
        fragments.push_back({referenceFileBytes(fragmentLines[i], kind), finalNames[i]});
    }
    fragments.front().removed = fragmentLines.size() > 1 && fragmentLines.front().empty();
    return fragments;
}

inline std::vector<ReferenceFragment> referenceSplit(std::string_view source)
{
    ReferenceKind kind;
    return referenceSplit(source, kind);
}

// One directory entry as a user would notice a change: kind, bytes or link target, mode.
struct EntryState {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::string content;
    std::filesystem::perms perms = std::filesystem::perms::unknown;
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Entry names as UTF-8 bytes, which every system's names convert to without loss.
using Snapshot = std::map<std::string, EntryState>;

inline std::string nameOf(const std::filesystem::path& name)
{
    const std::u8string utf8 = name.u8string();
    return {utf8.begin(), utf8.end()};
}

inline std::string fileBytes(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The entries of a directory, not below it; links are recorded as links, never followed.
inline Snapshot snapshot(const std::filesystem::path& dir = ".")
{
    Snapshot entries;
    for (const auto& entry : std::filesystem::directory_iterator(scratchPath(dir))) {
        const auto status = entry.symlink_status();
        EntryState state{status.type(), {}, status.permissions()};
        if (status.type() == std::filesystem::file_type::regular) {
            state.content = fileBytes(entry.path());
        } else if (status.type() == std::filesystem::file_type::symlink) {
            state.content = nameOf(std::filesystem::read_symlink(entry.path()));
        }
        entries.emplace(nameOf(entry.path().filename()), std::move(state));
    }
    return entries;
}

inline int openDescriptorCount()
{
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/self/fd", error);
    // The iterator holds one descriptor of its own while it counts.
    return error ? -1 : static_cast<int>(std::distance(fds, {})) - 1;
}

// What a run reported: every finished fragment and every failed rename, in order.
class RunRecord {
public:
    struct Fragment {
        std::int32_t number;
        std::string workingName;
        std::filesystem::path name;
    };

    FragmentObserver observer()
    {
        return [this](const FinishedFragment& fragment) {
            fragments.push_back({fragment.number, std::string(fragment.workingName), fragment.name});
        };
    }
    RenameFailureNotice notice()
    {
        return [this](const RenameFailure& failure) { notices.emplace_back(failure.finalName); };
    }

    std::vector<Fragment> fragments;
    std::vector<std::string> notices;
};

namespace detail {

// A fragment's lines are read as those of its export: on its own, a CR LF fragment whose first
// line holds an LF would pass for an LF one, and one that begins with the bytes FF FE for UTF-16.
inline bool startsWithDateLine(std::string_view fragment, const ReferenceKind& kind)
{
    const std::string text = referenceDecoded(fragment, kind);
    const std::vector<std::string> lines = splitLines(text, kind.lfLines);
    const std::string_view marker = kind.encoding == Encoding::windows1251 ? noLossDateMarker : noLossUtf8DateMarker;
    return !lines.empty() && lines.front().find(marker) != std::string::npos;
}

// A fragment's first line with its line end, in the bytes of its export but without the byte
// order mark that each fragment of such an export begins with: what a line left behind in the
// fragment before holds.
inline std::string_view firstLineOf(std::string_view fragment, const ReferenceKind& kind)
{
    if (kind.byteOrderMark) {
        fragment.remove_prefix(std::min<std::size_t>(fragment.size(), kind.encoding == Encoding::utf8 ? 3 : 2));
    }
    const std::size_t unit = detail::isUtf16(kind.encoding) ? 2 : 1;
    const auto isUnit = [&](std::size_t at, char c) {
        if (unit == 1) {
            return fragment[at] == c;
        }
        const bool le = kind.encoding == Encoding::utf16le;
        return fragment[at + (le ? 0 : 1)] == c && fragment[at + (le ? 1 : 0)] == '\0';
    };
    for (std::size_t at = 0; at + unit <= fragment.size(); at += unit) {
        if (isUnit(at, '\n') && (kind.lfLines || (at >= unit && isUnit(at - unit, '\r')))) {
            return fragment.substr(0, at + unit);
        }
    }
    return fragment;
}

inline std::string joinedTexts(const std::vector<ReferenceFragment>& fragments)
{
    std::string joined;
    for (const ReferenceFragment& fragment : fragments) {
        if (!fragment.removed) {
            joined += fragment.text;
        }
    }
    return joined;
}

// The number of the first fragment a run reports: 2 where fragment 1 holds no line and went,
// 1 where it holds lines, or where its working name could not be removed and stays, empty.
inline std::int32_t firstReported(const std::vector<ReferenceFragment>& fragments, const RunRecord& record)
{
    const bool kept = !record.fragments.empty() && record.fragments.front().number == 1;
    return !fragments.empty() && fragments.front().removed && !kept ? 2 : 1;
}

// Fragment 1 without a line that stayed under its working name, as it does where that cannot be
// removed; it has no name of its own to be due.
inline bool isEmptyFirstKept(const RunRecord::Fragment& fragment, const std::vector<ReferenceFragment>& expected)
{
    return fragment.number == 1 && !expected.empty() && expected.front().removed
        && fragment.name == fragment.workingName;
}

// Each reported fragment against the reference split: the same lines (so no cut missed or
// made up), and the name due, or the notice of that name when it kept its working name.
inline std::string checkAgainstReference(const std::vector<ReferenceFragment>& expected, const ReferenceKind& kind,
    const RunRecord& record, const Snapshot& after)
{
    std::size_t notice = 0;
    for (const RunRecord::Fragment& fragment : record.fragments) {
        const std::string number = std::to_string(fragment.number);
        const auto index = static_cast<std::size_t>(fragment.number - 1);
        if (index >= expected.size()) {
            return "fragment " + number + " was made, but the source holds " + std::to_string(expected.size());
        }
        const auto found = after.find(nameOf(fragment.name));
        if (found == after.end() || found->second.content != expected[index].text) {
            return "fragment " + number + " does not hold its document's lines";
        }
        if (isEmptyFirstKept(fragment, expected)) {
            continue;
        }
        if (fragment.name == fragment.workingName) {
            if (notice >= record.notices.size() || record.notices[notice] != expected[index].finalName) {
                return "fragment " + number + " kept its working name without a notice of its final name";
            }
            ++notice;
        } else {
            std::filesystem::path due;
            try {
                due = platform::nativeFileName(expected[index].finalName, textEncodingOf(kind.encoding));
            } catch (const std::exception&) {
                return "fragment " + number + " took a name that cannot be a file name";
            }
            if (fragment.name != due) {
                return "fragment " + number + " was renamed to " + nameOf(fragment.name) + " instead of " + nameOf(due);
            }
        }
    }
    return {};
}

// Checks what finished and stopped runs share, and gives the fragments' bytes joined in order.
inline std::string checkCommon(const std::vector<ReferenceFragment>& reference, const ReferenceKind& kind,
    const Snapshot& before, const RunRecord& record, std::int32_t recreatedUpTo, std::string& joined,
    const std::filesystem::path& dir)
{
    std::set<std::string> recreated;
    for (std::int32_t n = 1; n <= recreatedUpTo; ++n) {
        recreated.insert(workingName(n));
    }
    const Snapshot after = snapshot(dir);
    std::set<std::string> reported;
    for (std::size_t i = 0; i < record.fragments.size(); ++i) {
        const RunRecord::Fragment& fragment = record.fragments[i];
        const std::string name = nameOf(fragment.name);
        if (fragment.number != static_cast<std::int32_t>(i) + firstReported(reference, record)) {
            return "fragment " + std::to_string(fragment.number) + " was reported in place "
                + std::to_string(i + 1);
        }
        if (fragment.workingName != workingName(fragment.number)) {
            return "fragment " + std::to_string(fragment.number) + " reported the working name "
                + fragment.workingName;
        }
        const auto found = after.find(name);
        if (found == after.end() || found->second.type != std::filesystem::file_type::regular) {
            return "fragment " + std::to_string(fragment.number) + " is not a file under " + name;
        }
        if (!reported.insert(name).second) {
            return "two fragments were reported under " + name;
        }
        // What stands under the working name of a renamed fragment is a fault when it is the
        // fragment under a second name, or the older file that the run should have removed; a
        // file that another program put there during the run, which a fragment written
        // without a name never needed, stays.
        if (const auto left = after.find(fragment.workingName);
            name != fragment.workingName && left != after.end()) {
            std::error_code unrelated;
            const auto older = before.find(fragment.workingName);
            if (std::filesystem::equivalent(fragment.name, fragment.workingName, unrelated)
                || (older != before.end() && older->second == left->second)) {
                return "fragment " + std::to_string(fragment.number) + " was renamed but "
                    + fragment.workingName + " is still there";
            }
        }
        if (fragment.number > 1 && !startsWithDateLine(found->second.content, kind)) {
            return "fragment " + std::to_string(fragment.number) + " does not begin with a date-marker line";
        }
        joined += found->second.content;
    }
    std::size_t keptWorkingNames = 0;
    for (const RunRecord::Fragment& fragment : record.fragments) {
        keptWorkingNames += fragment.name == fragment.workingName && !isEmptyFirstKept(fragment, reference) ? 1 : 0;
    }
    if (record.notices.size() != keptWorkingNames) {
        return std::to_string(record.notices.size()) + " rename failures were reported for "
            + std::to_string(keptWorkingNames) + " fragments under their working names";
    }
    if (std::string problem = checkAgainstReference(reference, kind, record, after); !problem.empty()) {
        return problem;
    }
    for (const auto& [name, state] : before) {
        if (recreated.count(name) != 0) {
            continue;
        }
        const auto found = after.find(name);
        if (found == after.end()) {
            return name + ", there before the run, is gone";
        }
        if (!(found->second == state)) {
            return name + ", there before the run, has changed";
        }
    }
    for (const auto& [name, state] : after) {
        if (before.count(name) == 0 && reported.count(name) == 0 && recreated.count(name) == 0) {
            return name + " was left behind but never reported";
        }
    }
    return {};
}

} // namespace detail

// After a run that returned: the fragments 1..N, in order, hold exactly the source's lines up to
// its text end, each fragment in the export's kind. An empty result means the invariant holds;
// otherwise it tells the first violation found.
inline std::string checkFinishedRun(std::string_view source, const Snapshot& before, const RunRecord& record,
    const SplitSummary& summary, const std::filesystem::path& dir = ".")
{
    const std::int32_t removed = summary.firstFragmentRemoved ? 1 : 0;
    if (summary.fragments != static_cast<std::int32_t>(record.fragments.size()) + removed) {
        return "the run counted " + std::to_string(summary.fragments) + " fragments but reported "
            + std::to_string(record.fragments.size()) + (removed != 0 ? " and the first removed" : "");
    }
    if (summary.failedRenames != static_cast<std::int32_t>(record.notices.size())) {
        return "the run counted " + std::to_string(summary.failedRenames) + " failed renames but reported "
            + std::to_string(record.notices.size());
    }
    std::string joined;
    ReferenceKind kind;
    const std::vector<ReferenceFragment> reference = referenceSplit(source, kind);
    if (std::string problem = detail::checkCommon(reference, kind, before, record, summary.fragments, joined, dir);
        !problem.empty()) {
        return problem;
    }
    const std::string expected = detail::joinedTexts(reference);
    const ExportKind due{kind.encoding, kind.byteOrderMark, kind.lfLines ? LineEnds::lf : LineEnds::crlf};
    if (!(summary.kind == due)) {
        return "the run took the export for " + describe(summary.kind) + " where it is " + describe(due);
    }
    if (summary.fragments != static_cast<std::int32_t>(reference.size())) {
        return "the run made " + std::to_string(summary.fragments) + " fragments where the source holds "
            + std::to_string(reference.size());
    }
    if (summary.firstFragmentRemoved && !reference.front().removed) {
        return "the run removed fragment 1, which holds lines";
    }
    if (!summary.firstFragmentRemoved && reference.front().removed
        && (record.fragments.empty() || !detail::isEmptyFirstKept(record.fragments.front(), reference))) {
        return "the run kept fragment 1, which holds no line, and did not report it under its working name";
    }
    if (joined != expected) {
        std::size_t at = 0;
        while (at < joined.size() && at < expected.size() && joined[at] == expected[at]) {
            ++at;
        }
        return "the fragments differ from the source's lines at byte " + std::to_string(at) + " (fragments "
            + std::to_string(joined.size()) + " bytes, lines " + std::to_string(expected.size()) + " bytes)";
    }
    return {};
}

// After a run that stopped with an error: every fragment finished before the error holds whole
// documents, the leading part of the source's lines up to the next date-marker line; nothing
// else changed but the working names the run recreates. `source` holds the bytes that the run
// could have read.
// `createdAhead` working names after the one in progress may have been recreated too: a line
// longer than the read buffer that turns out to begin the next document makes the next
// fragment before the one in progress is finished.
// `lineLeftIn` names the fragment whose file the run said holds the next one's first line at
// its end, which could be neither moved nor cut back; 0 for none.
inline std::string checkStoppedRun(std::string_view source, const Snapshot& before, const RunRecord& record,
    std::int32_t createdAhead = 0, std::int32_t lineLeftIn = 0, const std::filesystem::path& dir = ".")
{
    std::string joined;
    ReferenceKind kind;
    const std::vector<ReferenceFragment> reference = referenceSplit(source, kind);
    // A fragment 1 without a line is not reported where it went: the run is past it from its
    // first line.
    const std::int32_t skipped = detail::firstReported(reference, record) - 1;
    const auto inProgress = static_cast<std::int32_t>(record.fragments.size() + 1) + skipped + createdAhead;
    if (std::string problem = detail::checkCommon(reference, kind, before, record, inProgress, joined, dir); !problem.empty()) {
        return problem;
    }
    // Whatever stopped the run, a file it left under a working name holds the leading bytes of
    // that fragment and nothing of another's.
    const Snapshot after = snapshot(dir);
    for (std::int32_t n = static_cast<std::int32_t>(record.fragments.size()) + 1; n <= inProgress; ++n) {
        const std::string name = workingName(n);
        const auto left = after.find(name);
        const auto older = before.find(name);
        if (left == after.end() || left->second.type != std::filesystem::file_type::regular
            || (older != before.end() && older->second == left->second)) {
            continue; // not there, another program's, or an older file the run never reached
        }
        const auto index = static_cast<std::size_t>(n - 1);
        std::string_view due = index < reference.size() ? std::string_view(reference[index].text) : std::string_view();
        std::string_view held = left->second.content;
        if (n == lineLeftIn && held.starts_with(due) && index + 1 < reference.size()) {
            held.remove_prefix(due.size());
            due = detail::firstLineOf(reference[index + 1].text, kind);
        }
        if (!due.starts_with(held)) {
            return name + " holds more than the leading bytes of fragment " + std::to_string(n);
        }
    }
    if (record.fragments.empty()) {
        return {};
    }
    const std::string expected = detail::joinedTexts(reference);
    if (expected.compare(0, joined.size(), joined) != 0) {
        return "the finished fragments are not the source's leading lines";
    }
    const std::size_t next = record.fragments.size() + static_cast<std::size_t>(skipped);
    if (joined.size() == expected.size() || next >= reference.size()
        || !detail::startsWithDateLine(reference[next].text, kind)) {
        return "fragment " + std::to_string(next) + " stopped short of its document's end";
    }
    return {};
}

// For a source that changed while it was read: the fragments' bytes are the source's lines read
// up to some point, so that the last line may be cut short, but no byte is invented or repeated.
inline std::string checkLeadingLines(std::string_view joined, std::string_view source)
{
    if (joined.empty()) {
        return {};
    }
    if (!joined.ends_with("\r\n")) {
        return "the fragments do not end in CR LF";
    }
    const std::string expected = referenceText(source);
    if (expected.compare(0, joined.size() - 2, joined.substr(0, joined.size() - 2)) != 0) {
        return "the fragments are not the leading part of the source's lines";
    }
    return {};
}

} // namespace splitter::testing
