/*
 * Maps each JobState to the word stored and shown for it and back through one shared table, and
 * tells which states are final.
 */
#include "journal/print_job.h"

#include <array>
#include <utility>

namespace printchannel {

namespace {

// Both lookups scan this table in order, so a state without a row here is named "waiting".
constexpr std::array<std::pair<JobState, std::string_view>, 7> names{{
    {JobState::waiting, "waiting"},
    {JobState::sending, "sending"},
    {JobState::printed, "printed"},
    {JobState::failed, "failed"},
    {JobState::canceled, "canceled"},
    {JobState::held, "held"},
    {JobState::possiblyPrinted, "possibly-printed"},
}};

}  // namespace

std::string_view jobStateName(JobState state) {
    for (const auto& [value, name] : names) {
        if (value == state)
            return name;
    }
    return "waiting";
}

std::optional<JobState> jobStateFromName(std::string_view name) {
    for (const auto& [value, word] : names) {
        if (word == name)
            return value;
    }
    // Matching is exact and case-sensitive: "Waiting" gives none.
    return std::nullopt;
}

bool isFinished(JobState state) {
    return state == JobState::printed || state == JobState::failed ||
           state == JobState::canceled || state == JobState::possiblyPrinted;
}

}  // namespace printchannel
