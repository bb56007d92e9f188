#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace printchannel {

// Where a print stands in the journal. A job moves waiting -> sending -> printed | failed |
// canceled, or to held (its printer is not ready) and back to sending, or to possibly-printed
// when the program ended while its bytes were leaving.
enum class JobState {
    waiting,          // written down, not yet sent
    sending,          // its bytes are on their way to the printer
    printed,          // the printer took it
    failed,           // it did not print; the detail says why
    canceled,         // taken back before it printed
    held,             // the printer is not ready: it prints when the printer is back
    possiblyPrinted,  // the program ended while its bytes were leaving
};

// The word the journal, the CLI and the page use ("waiting", "possibly-printed", ...).
std::string_view jobStateName(JobState state);
// The state of a word; none for a word that names no state.
std::optional<JobState> jobStateFromName(std::string_view name);

// Ended for good: nothing more happens to the job by itself.
bool isFinished(JobState state);

// One print as the journal keeps it.
struct PrintJob {
    std::int64_t id = 0;
    std::string pageId;   // the id the page gave print(), empty when none
    std::string message;  // the print message as posted
    std::string role;
    std::string printer;  // the printer reference's text; empty until the print was routed
    int copies = 1;
    std::string order;    // the order's number, when the message has one
    JobState state = JobState::waiting;
    std::int64_t created = 0;  // milliseconds since the epoch (UTC)
    std::int64_t updated = 0;
    std::string detail;   // why it failed or is held, or the printer's note
    bool asked = false;   // possibly-printed only: staff have answered for it
};

}  // namespace printchannel
