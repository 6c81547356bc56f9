#pragma once

// The no-loss invariant of a split run, checked on the current directory after the run:
// what the fragments hold, under the names the run reported, against the source's bytes, and
// that nothing that was there before the run changed behind its back. Shared by the tests and
// the fuzz targets, so it depends on the standard library and the splitter only.

#include "splitter/fragment_name.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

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

// The fragments' bytes that a source must give, by the line model written the plain way:
// CR LF or a lone CR end a line, LF is an ordinary byte, 0x1A ends the text.
inline std::vector<std::string_view> referenceLines(std::string_view source)
{
    if (const auto end = source.find('\x1A'); end != std::string_view::npos) {
        source = source.substr(0, end);
    }
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < source.size()) {
        const std::size_t cr = source.find('\r', begin);
        if (cr == std::string_view::npos) {
            lines.push_back(source.substr(begin));
            break;
        }
        lines.push_back(source.substr(begin, cr - begin));
        begin = cr + 1;
        if (begin < source.size() && source[begin] == '\n') {
            ++begin;
        }
    }
    return lines;
}

inline std::string referenceText(std::string_view source)
{
    std::string text;
    for (const std::string_view line : referenceLines(source)) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// A title's final name as the rule reads: the characters a name cannot hold become spaces,
// quotes go, underscores become spaces, runs of spaces become one, 150 bytes are kept, ".txt"
// follows. Each byte's fate depends on the bytes before it only, so the first 150 of the
// result are final once they stand.
inline std::string referenceFinalName(std::string_view title)
{
    std::string name;
    for (std::size_t i = 0; i < title.size() && name.size() < 150; ++i) {
        const char c = std::string_view(".:()><?/,_").find(title[i]) != std::string_view::npos ? ' ' : title[i];
        if (c != '"' && !(c == ' ' && !name.empty() && name.back() == ' ')) {
            name += c;
        }
    }
    return name + ".txt";
}

// What one fragment must hold, and the final name it is due (Windows-1251).
struct ReferenceFragment {
    std::string text;
    std::string finalName;
};

// The split the plain way, line by line over the reference lines, with none of the run's
// shortcuts (markers searched in the read-ahead buffer, titles folded as they grow), so that
// those must agree with it: a date-marker line starts a fragment; a title-marker line restarts
// the title with the fragment's number, and the lines after it up to the one with the source
// marker are the title, never tested for markers; a document without a title is named after
// the name before it.
inline std::vector<ReferenceFragment> referenceSplit(std::string_view source)
{
    const std::vector<std::string_view> lines = referenceLines(source);
    const auto holds = [](std::string_view line, std::string_view marker) {
        return line.find(marker) != std::string_view::npos;
    };
    std::vector<ReferenceFragment> fragments(1);
    std::string title;
    const auto copy = [&](std::string_view line) {
        fragments.back().text.append(line);
        fragments.back().text.append("\r\n");
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (holds(lines[i], noLossDateMarker)) {
            title = referenceFinalName(title);
            fragments.back().finalName = title;
            fragments.emplace_back();
            copy(lines[i]);
        } else if (holds(lines[i], noLossTitleMarker)) {
            title = std::to_string(fragments.size());
            copy(lines[i]);
            bool complete = holds(lines[i], noLossSourceMarker);
            while (!complete && i + 1 < lines.size()) {
                ++i;
                copy(lines[i]);
                title.append(lines[i]);
                complete = holds(lines[i], noLossSourceMarker);
            }
        } else {
            copy(lines[i]);
        }
    }
    fragments.back().finalName = referenceFinalName(title);
    return fragments;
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
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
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

inline bool startsWithDateLine(std::string_view fragment)
{
    const std::string_view firstLine = fragment.substr(0, fragment.find("\r\n"));
    return firstLine.find(noLossDateMarker) != std::string_view::npos;
}

// Each reported fragment against the reference split: the same lines (so no cut missed or
// made up), and the name due, or the notice of that name when it kept its working name.
inline std::string checkAgainstReference(
    const std::vector<ReferenceFragment>& expected, const RunRecord& record, const Snapshot& after)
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
        if (fragment.name == fragment.workingName) {
            if (notice >= record.notices.size() || record.notices[notice] != expected[index].finalName) {
                return "fragment " + number + " kept its working name without a notice of its final name";
            }
            ++notice;
        } else {
            std::filesystem::path due;
            try {
                due = platform::nativeFileName(expected[index].finalName);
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
inline std::string checkCommon(const std::vector<ReferenceFragment>& reference, const Snapshot& before,
    const RunRecord& record, std::int32_t recreatedUpTo, std::string& joined)
{
    std::set<std::string> recreated;
    for (std::int32_t n = 1; n <= recreatedUpTo; ++n) {
        recreated.insert(workingName(n));
    }
    const Snapshot after = snapshot();
    std::set<std::string> reported;
    for (std::size_t i = 0; i < record.fragments.size(); ++i) {
        const RunRecord::Fragment& fragment = record.fragments[i];
        const std::string name = nameOf(fragment.name);
        if (fragment.number != static_cast<std::int32_t>(i + 1)) {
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
        if (name != fragment.workingName && after.count(fragment.workingName) != 0) {
            return "fragment " + std::to_string(fragment.number) + " was renamed but "
                + fragment.workingName + " is still there";
        }
        if (fragment.number > 1 && !startsWithDateLine(found->second.content)) {
            return "fragment " + std::to_string(fragment.number) + " does not begin with a date-marker line";
        }
        joined += found->second.content;
    }
    std::size_t keptWorkingNames = 0;
    for (const RunRecord::Fragment& fragment : record.fragments) {
        keptWorkingNames += fragment.name == fragment.workingName ? 1 : 0;
    }
    if (record.notices.size() != keptWorkingNames) {
        return std::to_string(record.notices.size()) + " rename failures were reported for "
            + std::to_string(keptWorkingNames) + " fragments under their working names";
    }
    if (std::string problem = checkAgainstReference(reference, record, after); !problem.empty()) {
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
// its text end, each followed by CR LF. An empty result means the invariant holds; otherwise it
// tells the first violation found.
inline std::string checkFinishedRun(std::string_view source, const Snapshot& before, const RunRecord& record,
    const SplitSummary& summary)
{
    if (summary.fragments != static_cast<std::int32_t>(record.fragments.size())) {
        return "the run counted " + std::to_string(summary.fragments) + " fragments but reported "
            + std::to_string(record.fragments.size());
    }
    if (summary.failedRenames != static_cast<std::int32_t>(record.notices.size())) {
        return "the run counted " + std::to_string(summary.failedRenames) + " failed renames but reported "
            + std::to_string(record.notices.size());
    }
    std::string joined;
    const std::vector<ReferenceFragment> reference = referenceSplit(source);
    if (std::string problem = detail::checkCommon(reference, before, record, summary.fragments, joined); !problem.empty()) {
        return problem;
    }
    const std::string expected = referenceText(source);
    if (summary.fragments != static_cast<std::int32_t>(reference.size())) {
        return "the run made " + std::to_string(summary.fragments) + " fragments where the source holds "
            + std::to_string(reference.size());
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
inline std::string checkStoppedRun(std::string_view source, const Snapshot& before, const RunRecord& record)
{
    std::string joined;
    const auto inProgress = static_cast<std::int32_t>(record.fragments.size() + 1);
    if (std::string problem = detail::checkCommon(referenceSplit(source), before, record, inProgress, joined);
        !problem.empty()) {
        return problem;
    }
    if (record.fragments.empty()) {
        return {};
    }
    const std::string expected = referenceText(source);
    if (expected.compare(0, joined.size(), joined) != 0) {
        return "the finished fragments are not the source's leading lines";
    }
    if (joined.size() == expected.size() || !detail::startsWithDateLine(std::string_view(expected).substr(joined.size()))) {
        return "fragment " + std::to_string(record.fragments.size()) + " stopped short of its document's end";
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
