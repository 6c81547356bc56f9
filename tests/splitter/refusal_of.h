#pragma once

#include "splitter/error.h"

#include <optional>

namespace splitter::testing {

// Why the step was refused; nothing when it ended without a Refusal. Any other error passes on.
template <typename Step>
std::optional<Refusal::Reason> refusalOf(const Step& step)
{
    try {
        step();
    } catch (const Refusal& refusal) {
        return refusal.reason();
    }
    return std::nullopt;
}

} // namespace splitter::testing
