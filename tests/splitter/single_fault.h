#pragma once

// The campaign of a fault at one single call, for Linux (call_faults.h) and Windows (the
// program's imports redirected) alike: each call of a run, one after another, fails, or does
// its work and then reports an error, and every promise must hold whatever the run then does.
// The two systems differ only in how a fault is armed, so the loop and the table are here once.

#include "splitter/error.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "no_loss.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace splitter::testing {

// A kind of call that the campaign makes fail, under its name in the table.
template <typename Call> struct CallUnderFault {
    Call call;
    const char* name;
    bool canTakeEffect; // the call can do its work and still report an error
};

// What a system gives the campaign.
template <typename Call> struct SingleFaultCampaign {
    // The exports, each with what the table says of it ("" for the first).
    std::vector<std::pair<std::string, std::string>> sources;
    // The ways this system's runs can name their fragments, each with its words in the table
    // ("" for the first); the campaign goes through every call in each of them.
    std::vector<std::string> ways;
    std::span<const CallUnderFault<Call>> calls;
    // Runs `run` with a fault due at call `nth` of the kind `call` (none when 0), `takesEffect`
    // as it says, on the way numbered `way`; disarms whatever the run does, and returns how many
    // calls of that kind were made.
    std::function<int(Call call, int nth, bool takesEffect, std::size_t way, const std::function<void()>& run)> armed;
    // How many handles the process holds, where the system can tell: a run ends with as many
    // as it began with, whatever stopped it.
    std::function<int()> openHandles;
    // Checks of the error that stopped a run, while the fault is still armed; returns the
    // number of the fragment that a long line was left behind in, or 0.
    std::function<std::int32_t(const Error& error)> stoppedBy;
};

// What the run meets: an older working name to clear, a final name someone else holds, a file
// of a user's own. Fragment 3's name is taken, so its rename fails and is reported.
inline void setUpFaultedRun(const std::string& source)
{
    writeFile("export.txt", source);
    writeFile("output2.txt", "older fragment");
    writeFile("keep.txt", "a user's file");
    writeFile(platform::nativeFileName("3B" + sourceMarker + ".txt"), "someone else's file");
}

// Runs the campaign: every name the run reports holds its fragment whole, no final name stands
// on an incomplete fragment or on another's file, nothing else changed. Prints how the runs
// ended, call by call, one table per export.
template <typename Call> void runSingleFaultCampaign(const SingleFaultCampaign<Call>& campaign)
{
    std::ostringstream table;
    for (const auto& [source, sourceWords] : campaign.sources) {
        table << "| call | faults | finished | finished, one more rename reported | stopped | messages |\n"
                 "|---|---|---|---|---|---|\n";
        // A read buffer of 16 bytes makes every longer line stream through it in pieces, so that
        // each date-marker line moves on to its fragment from the one before, read back from disk.
        for (const std::size_t bufferSize : {std::size_t{0}, std::size_t{16}}) {
            const auto split = [&](RunRecord& record) {
                return splitRun(splitter::testing::scratchPath("export.txt"), splitter::testing::here(),
                    SplitOptions{.notice = record.notice(), .observer = record.observer(), .readBufferSize = bufferSize});
            };
            const std::string small = std::string(bufferSize == 0 ? "" : ", read buffer 16") + sourceWords;
            for (std::size_t way = 0; way < campaign.ways.size(); ++way) {
                for (const CallUnderFault<Call>& under : campaign.calls) {
                    for (const bool takesEffect : {false, true}) {
                        if (takesEffect && !under.canTakeEffect) {
                            continue;
                        }
                        int calls = 0;
                        {
                            ScratchDir dir;
                            setUpFaultedRun(source);
                            RunRecord record;
                            calls = campaign.armed(under.call, 0, false, way, [&] { split(record); });
                        }
                        int finished = 0;
                        int reported = 0;
                        int stopped = 0;
                        std::set<std::string> messages;
                        for (int nth = 1; nth <= calls; ++nth) {
                            ScratchDir dir;
                            setUpFaultedRun(source);
                            const Snapshot before = snapshot();
                            const int handles = campaign.openHandles ? campaign.openHandles() : 0;
                            RunRecord record;
                            std::optional<SplitSummary> summary;
                            std::optional<std::string> message;
                            std::int32_t lineLeftIn = 0;
                            campaign.armed(under.call, nth, takesEffect, way, [&] {
                                try {
                                    summary = split(record);
                                } catch (const Error& error) {
                                    message = error.what();
                                    if (campaign.stoppedBy) {
                                        lineLeftIn = campaign.stoppedBy(error);
                                    }
                                }
                            });
                            const std::string where = std::string(under.name) + (takesEffect ? " after its work" : "")
                                + ", call " + std::to_string(nth) + campaign.ways[way] + small;
                            if (campaign.openHandles) {
                                EXPECT_EQ(campaign.openHandles(), handles) << where;
                            }
                            if (summary) {
                                EXPECT_EQ(checkFinishedRun(source, before, record, *summary), "") << where;
                                ++(summary->failedRenames > 1 ? reported : finished);
                            } else {
                                EXPECT_EQ(checkStoppedRun(source, before, record, bufferSize == 0 ? 0 : 1, lineLeftIn), "")
                                    << where << ": " << *message;
                                ++stopped;
                                messages.insert(*message);
                            }
                        }
                        if (calls == 0) {
                            continue; // not a call of this way of naming
                        }
                        table << "| " << under.name << (takesEffect ? ", after its work" : "") << campaign.ways[way]
                              << small << " | " << calls << " | " << finished << " | " << reported << " | "
                              << stopped << " | ";
                        for (const std::string& each : messages) {
                            table << each << "; ";
                        }
                        table << "|\n";
                    }
                }
            }
        }
    }
    std::cout << table.str();
}

} // namespace splitter::testing
