/*
 * Turns three kinds of printer report into one PrinterStatus, and statusName turns that status
 * into the page's word for it. Spooler queues are read from their IPP printer-state and
 * state-reason keywords. Network printers are read from decoded flags, and Bluetooth printers only
 * from whether the link is up. In each reader the order of the checks sets priority, so a printer
 * reporting several faults shows the first one checked.
 */
#include "print/printer_status.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace printchannel {

namespace {

// A reason keyword without its severity ("media-empty-error" -> "media-empty").
std::string_view withoutSeverity(std::string_view reason) {
    // Only the first matching suffix is cut. The size test keeps a bare "-error" whole instead of
    // reducing it to an empty keyword.
    for (const std::string_view suffix : {"-error", "-warning", "-report"}) {
        if (reason.size() > suffix.size() && reason.substr(reason.size() - suffix.size()) == suffix)
            return reason.substr(0, reason.size() - suffix.size());
    }
    return reason;
}

bool hasReason(const QueueState& queue, std::initializer_list<std::string_view> wanted) {
    // Matching is exact after the severity is cut, so "media-low-warning" matches "media-low" but
    // "media-low-sensor" does not.
    return std::any_of(queue.reasons.begin(), queue.reasons.end(), [&](const std::string& r) {
        const std::string_view reason = withoutSeverity(r);
        return std::find(wanted.begin(), wanted.end(), reason) != wanted.end();
    });
}

// IPP printer-state values: 3 idle, 4 processing, 5 stopped.
constexpr int ippIdle = 3;
constexpr int ippProcessing = 4;
constexpr int ippStopped = 5;

}  // namespace

std::string_view statusName(PrinterStatus status) {
    switch (status) {
        case PrinterStatus::ready:
            return "ready";
        case PrinterStatus::paperLow:
            return "paper-low";
        case PrinterStatus::paperOut:
            return "paper-out";
        case PrinterStatus::coverOpen:
            return "cover-open";
        case PrinterStatus::offline:
            return "offline";
        case PrinterStatus::stopped:
            return "stopped";
        case PrinterStatus::unknown:
            // Falls through to the shared return, which also covers any value outside the listed
            // enumerators.
            break;
    }
    return "unknown";
}

PrinterStatus statusOfQueue(const QueueState& queue) {
    // An unknown queue is offline whatever reasons it carries.
    if (!queue.exists)
        return PrinterStatus::offline;
    // A queue reporting both "media-empty-error" and "cover-open" reads paperOut, because paper is
    // checked first.
    if (hasReason(queue, {"media-empty", "media-needed"}))
        return PrinterStatus::paperOut;
    if (hasReason(queue, {"cover-open", "door-open", "interlock-open"}))
        return PrinterStatus::coverOpen;
    if (hasReason(queue, {"offline", "shutdown"}))
        return PrinterStatus::offline;
    if (queue.state == ippStopped || !queue.acceptingJobs ||
        hasReason(queue, {"paused", "media-jam", "other"}))
        return PrinterStatus::stopped;
    // Checked after the stop tests, so a stopped queue that also has low paper reads stopped.
    if (hasReason(queue, {"media-low"}))
        return PrinterStatus::paperLow;
    if (queue.state == ippIdle || queue.state == ippProcessing)
        return PrinterStatus::ready;
    // Reached by a state other than 3, 4 or 5 that has none of the reasons above.
    return PrinterStatus::unknown;
}

PrinterStatus statusOfNetworkPrinter(const PrinterState& state) {
    // An unknown state ignores every flag, even ones that are set.
    if (!state.known)
        return PrinterStatus::unknown;
    if (state.paperOut)
        return PrinterStatus::paperOut;
    if (state.coverOpen)
        return PrinterStatus::coverOpen;
    if (state.offline)
        return PrinterStatus::offline;
    if (state.error)
        return PrinterStatus::stopped;
    if (state.paperNearEnd)
        return PrinterStatus::paperLow;
    return PrinterStatus::ready;
}

PrinterStatus statusOfBluetoothLink(bool connected) {
    return connected ? PrinterStatus::ready : PrinterStatus::offline;
}

}  // namespace printchannel
