// What the page is told of a printer's state, from what each kind of printer reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/printer_status.h"

using namespace printchannel;

namespace {

// One row of the queue table: the name the generated test is given, the spooler's queue as the
// helpers below build it, and the status name it must read as.
struct QueueCase {
    const char* name;
    QueueState queue;
    const char* status;
};

// Each QueueCase listed in the instantiation below runs as a separate test of this fixture.
class QueueStatus : public testing::TestWithParam<QueueCase> {};

// The expected status is given as the text statusName returns, so a failing case prints two
// readable names.
TEST_P(QueueStatus, ReadsTheSpoolersQueue) {
    EXPECT_EQ(statusName(statusOfQueue(GetParam().queue)), GetParam().status);
}

// Builds a queue the spooler knows. Reasons default to none and the queue accepts jobs unless told
// otherwise. The cases use 3 for an idle queue, 4 for one printing and 5 for one that is stopped.
QueueState queue(int state, std::vector<std::string> reasons = {}, bool accepting = true) {
    QueueState q;
    q.state = state;
    q.reasons = std::move(reasons);
    q.acceptingJobs = accepting;
    return q;
}

// Only exists is changed; every other field keeps the default a QueueState is built with.
QueueState unknownQueue() {
    QueueState q;
    q.exists = false;
    return q;
}

// The cases set an order. Paper-out, cover-open and offline reasons win over a stopped queue, but
// a low-paper reason gives way to it. A jam reads as stopped. The -error, -warning and -report
// endings count alike. A reason that only begins like a known one ("media-emptyish-error") is
// ignored. A state of 0 reads as unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueStatus,
    testing::Values(
        QueueCase{"idle", queue(3, {"none"}), "ready"},
        QueueCase{"printing", queue(4), "ready"},
        QueueCase{"disabled", queue(5, {"paused"}), "stopped"},
        QueueCase{"rejecting jobs", queue(3, {}, false), "stopped"},
        QueueCase{"paused while idle", queue(3, {"paused"}), "stopped"},
        QueueCase{"out of paper", queue(4, {"media-empty-error"}), "paper-out"},
        // What the printer says comes before the queue's own stop.
        QueueCase{"stopped for lack of paper", queue(5, {"paused", "media-needed-error"}),
                  "paper-out"},
        QueueCase{"paper low", queue(3, {"media-low-warning"}), "paper-low"},
        QueueCase{"paper low but stopped", queue(5, {"media-low-report"}), "stopped"},
        QueueCase{"cover open", queue(4, {"cover-open-error"}), "cover-open"},
        QueueCase{"door open", queue(3, {"door-open-warning"}), "cover-open"},
        QueueCase{"offline", queue(3, {"offline-report"}), "offline"},
        QueueCase{"shut down", queue(5, {"shutdown"}), "offline"},
        QueueCase{"paper jam", queue(3, {"media-jam-error"}), "stopped"},
        QueueCase{"a reason that only looks alike", queue(3, {"media-emptyish-error"}), "ready"},
        QueueCase{"a queue the spooler does not know", unknownQueue(), "offline"},
        QueueCase{"a state out of range", queue(0), "unknown"}),
    [](const testing::TestParamInfo<QueueCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_': "out of paper" becomes "out_of_paper".
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(NetworkPrinterStatus, ReadsTheDleEotAnswers) {
    struct Case {
        PrinterState state;
        const char* status;
    };
    // Starts from a state marked known and lets the passed lambda set flags, so each case names
    // only the flags it adds. A PrinterState left unknown reads "unknown" before any flag is
    // looked at.
    const auto known = [](auto set) {
        PrinterState state;
        state.known = true;
        set(state);
        return state;
    };
    const Case cases[] = {
        {PrinterState{}, "unknown"},
        {known([](PrinterState&) {}), "ready"},
        {known([](PrinterState& s) { s.paperNearEnd = true; }), "paper-low"},
        {known([](PrinterState& s) { s.paperOut = true; s.offline = true; }), "paper-out"},
        {known([](PrinterState& s) { s.coverOpen = true; s.offline = true; }), "cover-open"},
        {known([](PrinterState& s) { s.offline = true; }), "offline"},
        {known([](PrinterState& s) { s.error = true; s.paperNearEnd = true; }), "stopped"},
        // The real answers of a printer whose paper ran out: offline, stopped by paper end.
        {PrinterState::fromAnswers(0x1E, 0x32, 0x7E), "paper-out"},
        {PrinterState::fromAnswers(0x16, 0x12, 0x12), "ready"},
    };
    // The flags give paper-out and cover-open before offline, and a set error before
    // paper-near-end.
    for (const Case& c : cases)
        EXPECT_EQ(statusName(statusOfNetworkPrinter(c.state)), c.status);
}

// A Bluetooth printer reports only whether its link is up, so it can read only as ready or
// offline.
TEST(BluetoothPrinterStatus, ReadsTheLink) {
    EXPECT_EQ(statusName(statusOfBluetoothLink(true)), "ready");
    EXPECT_EQ(statusName(statusOfBluetoothLink(false)), "offline");
}

}  // namespace
