// The network transport through real sockets: addresses, the DLE EOT answers, and one print to
// the stand-in printer for each of its scenarios.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devices/network/bounded_call.h"
#include "devices/network/network_transport.h"
#include "standin_network_printer.h"

namespace printchannel {
namespace {

using namespace std::chrono_literals;
using test::NetworkScenario;
using test::StandInNetworkPrinter;
using Kind = NetworkPrinterError::Kind;

TEST(NetworkAddress, ReadsReferences) {
    struct Case {
        const char* reference;
        std::optional<NetworkAddress> expected;
    };
    const Case cases[] = {
        {"network:10.0.0.5", NetworkAddress{"10.0.0.5", 9100}},
        {"network:10.0.0.5:9101", NetworkAddress{"10.0.0.5", 9101}},
        {"network:kitchen.local:65535", NetworkAddress{"kitchen.local", 65535}},
        {"network:[fe80::1]:9200", NetworkAddress{"fe80::1", 9200}},
        {"network:[fe80::1]", NetworkAddress{"fe80::1", 9100}},
        {"network:fe80::1", NetworkAddress{"fe80::1", 9100}},
        {"network:", std::nullopt},
        {"network::9100", std::nullopt},
        {"network:10.0.0.5:", std::nullopt},
        {"network:10.0.0.5:0", std::nullopt},
        {"network:10.0.0.5:65536", std::nullopt},
        {"network:10.0.0.5:91x", std::nullopt},
        {"network:[fe80::1]9100", std::nullopt},
        {"network:kitchen printer", std::nullopt},
        {"Kitchen", std::nullopt},
        {"spooler:Kitchen", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseNetworkReference(c.reference), c.expected) << c.reference;
}

TEST(NetworkAddress, WritesTextAndReference) {
    EXPECT_EQ((NetworkAddress{"10.0.0.5", 9100}).text(), "10.0.0.5");
    EXPECT_EQ((NetworkAddress{"10.0.0.5", 9101}).text(), "10.0.0.5:9101");
    EXPECT_EQ((NetworkAddress{"fe80::1", 9101}).text(), "[fe80::1]:9101");
    EXPECT_EQ((NetworkAddress{"10.0.0.5", 9100}).reference(), "network:10.0.0.5:9100");
    EXPECT_EQ((NetworkAddress{"fe80::1", 9100}).reference(), "network:[fe80::1]:9100");
    EXPECT_EQ(networkPrinterLabel("Kitchen", {"10.0.0.5", 9100}), "Kitchen (10.0.0.5)");
    EXPECT_EQ(networkPrinterLabel("", {"10.0.0.5", 9101}), "10.0.0.5:9101");
}

TEST(PrinterState, ReadsTheThreeAnswers) {
    struct Case {
        std::uint8_t printer, offlineCause, paperSensor;
        const char* words;
        bool refuses;
    };
    const Case cases[] = {
        {0x12, 0x12, 0x12, "is ready", false},
        {0x12, 0x12, 0x1E, "is ready, its paper is near its end", false},
        {0x12, 0x12, 0x16, "is ready, its paper is near its end", false},  // one sensor of two
        {0x1A, 0x32, 0x72, "is out of paper", true},
        {0x12, 0x12, 0x52, "is out of paper", true},  // paper end alone, online still
        {0x1A, 0x16, 0x12, "has its cover open", true},
        {0x1A, 0x52, 0x12, "reports an error", true},
        {0x1A, 0x12, 0x12, "is offline", true},
        {0x1A, 0x36, 0x7E, "is out of paper", true},  // everything at once: the paper first
        {0x00, 0x12, 0x12, "does not report its state", false},  // not of the answers' form
        {0x12, 0x12, 0x92, "does not report its state", false},
        {0x13, 0x12, 0x12, "does not report its state", false},
    };
    for (const Case& c : cases) {
        const PrinterState state = PrinterState::fromAnswers(c.printer, c.offlineCause, c.paperSensor);
        EXPECT_EQ(state.words(), c.words) << int(c.printer) << " " << int(c.offlineCause) << " "
                                          << int(c.paperSensor);
        EXPECT_EQ(state.refusesReceipts(), c.refuses) << c.words;
    }
}

// DLE EOT 1, bit 2: the drawer's switch; which level is open is the drawer's to say.
TEST(PrinterState, ReadsTheDrawersSwitch) {
    const PrinterState low = PrinterState::fromAnswers(0x12, 0x12, 0x12);
    const PrinterState high = PrinterState::fromAnswers(0x16, 0x12, 0x12);
    const PrinterState unknown = PrinterState::fromAnswers(0x16, 0x00, 0x12);
    EXPECT_FALSE(low.drawerPinHigh);
    EXPECT_TRUE(high.drawerPinHigh);
    EXPECT_EQ(high.words(), "is ready");  // the drawer takes nothing from the state
    EXPECT_EQ(low.drawerOpen(true), false);
    EXPECT_EQ(high.drawerOpen(true), true);
    EXPECT_EQ(high.drawerOpen(false), false);
    EXPECT_EQ(unknown.drawerOpen(true), std::nullopt);
}

// Short bounds, so that the cases that wait for them end soon.
constexpr NetworkPrinterTimings fast{1000ms, 300ms, 1000ms};

std::vector<std::uint8_t> receipt(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    bytes.front() = 0x1B;  // ESC @ at the start, as every receipt has
    bytes[1] = '@';
    return bytes;
}

NetworkAddress addressOf(const StandInNetworkPrinter& printer) {
    return {"127.0.0.1", printer.port()};
}

struct PrintCase {
    const char* name;
    NetworkScenario scenario;
    std::size_t size;
    std::optional<Kind> failure;   // none: printed
    std::string text;              // the failure's text after `Printer "LABEL" `, or the note
    std::optional<std::size_t> received;  // receipt bytes that reached the printer, when it read
};

void PrintTo(const PrintCase& c, std::ostream* out) {
    *out << c.name;
}

class NetworkPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(NetworkPrint, ThroughTheStandIn) {
    const PrintCase& c = GetParam();
    StandInNetworkPrinter printer(c.scenario, 100);
    const NetworkAddress address = addressOf(printer);
    const std::string label = networkPrinterLabel("Kitchen", address);
    const std::vector<std::uint8_t> bytes = receipt(c.size);

    const auto start = std::chrono::steady_clock::now();
    std::optional<NetworkPrintReport> report;
    std::optional<NetworkPrinterError> failure;
    try {
        report = printToNetworkPrinter(address, label, bytes, fast);
    } catch (const NetworkPrinterError& error) {
        failure = error;
    }
    const auto took = std::chrono::steady_clock::now() - start;

    if (c.failure) {
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), *c.failure);
        EXPECT_EQ(failure->what(), "Printer \"" + label + "\" " + c.text);
    } else {
        ASSERT_FALSE(failure) << failure->what();
        EXPECT_EQ(report->note(), c.text);
    }
    // Every bound that may run out is short: connect, answers and write together.
    EXPECT_LT(took, 3s);
    if (c.received) {
        ASSERT_TRUE(printer.waitForJobs(1, 5s));
        const std::vector<std::string> jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0], std::string(bytes.begin(), bytes.begin() + *c.received));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, NetworkPrint,
    ::testing::Values(
        PrintCase{"ready", NetworkScenario::ready, 3000, std::nullopt, "", 3000},
        PrintCase{"near_end", NetworkScenario::paperNearEnd, 3000, std::nullopt, "paper near end",
                  3000},
        PrintCase{"never_answers_state", NetworkScenario::silent, 3000, std::nullopt,
                  "state unknown", 3000},
        PrintCase{"paper_out", NetworkScenario::paperOut, 3000, Kind::refused,
                  "is out of paper.", 0},
        PrintCase{"cover_open", NetworkScenario::coverOpen, 3000, Kind::refused,
                  "has its cover open.", 0},
        PrintCase{"offline", NetworkScenario::offline, 3000, Kind::refused, "is offline.", 0},
        PrintCase{"paper_runs_out", NetworkScenario::paperRunsOutMidReceipt, 3000,
                  Kind::incomplete, "is out of paper; the receipt may be incomplete.", 100},
        PrintCase{"closes_mid_receipt", NetworkScenario::closesMidReceipt, 3000, Kind::incomplete,
                  "closed the connection while printing; the receipt may be incomplete.", 100},
        // Larger than the socket buffers: the write itself finds the connection closed.
        PrintCase{"closes_mid_large_receipt", NetworkScenario::closesMidReceipt, 4 << 20,
                  Kind::incomplete,
                  "closed the connection while printing; the receipt may be incomplete.", 100},
        PrintCase{"refuses_connections", NetworkScenario::refusesConnections, 3000,
                  Kind::unreachable, "cannot be reached: the connection was refused.",
                  std::nullopt},
        // More than the buffers on both sides hold.
        PrintCase{"never_reads", NetworkScenario::neverReads, 64 << 20, Kind::incomplete,
                  "did not take the receipt within 1 second; the receipt may be incomplete.",
                  std::nullopt},
        // The receipt fits the buffers, but only an answer after it says that it was read.
        PrintCase{"stalls_after_the_state", NetworkScenario::stalls, 3000, Kind::incomplete,
                  "did not answer after the receipt; the receipt may not have printed.", 0},
        // Its bytes never fall quiet, so none of them is an answer; the close reads no more
        // of them than its bounds.
        PrintCase{"keeps_sending", NetworkScenario::streams, 3000, std::nullopt, "state unknown",
                  3000},
        // The second byte of each answer, and the answers sent unasked while printing, are not
        // taken for the answer to the next query (there, 0x16 would read as cover open).
        PrintCase{"answers_twice", NetworkScenario::answersTwice, 3000, std::nullopt, "", 3000},
        PrintCase{"trickles_answers_while_printing", NetworkScenario::trickles, 3000,
                  std::nullopt, "", 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkState, ReadsTheStateWithoutPrinting) {
    struct Case {
        NetworkScenario scenario;
        const char* words;
    };
    for (const Case& c : {Case{NetworkScenario::ready, "is ready"},
                          Case{NetworkScenario::paperOut, "is out of paper"},
                          Case{NetworkScenario::coverOpen, "has its cover open"},
                          Case{NetworkScenario::silent, "does not report its state"},
                          Case{NetworkScenario::answersTwice, "is ready"},
                          Case{NetworkScenario::streams, "does not report its state"}}) {
        StandInNetworkPrinter printer(c.scenario);
        EXPECT_EQ(readNetworkPrinterState(addressOf(printer), "P", fast).words(), c.words);
        ASSERT_TRUE(printer.waitForJobs(1, 5s));
        EXPECT_EQ(printer.jobs(), std::vector<std::string>{""}) << "a state query prints nothing";
    }
    StandInNetworkPrinter closed(NetworkScenario::refusesConnections);
    try {
        readNetworkPrinterState(addressOf(closed), "P", fast);
        FAIL() << "read a state";
    } catch (const NetworkPrinterError& error) {
        EXPECT_EQ(error.kind(), Kind::unreachable);
    }
}

// A listener whose queue of waiting connections is full drops further calls unanswered, as a
// printer that is switched off or gone from the network does.
TEST(NetworkPrint, ConnectGivesUpAtItsBound) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        waiting.push_back(s);
    }
    ::usleep(100000);

    const NetworkAddress target{"127.0.0.1", ntohs(address.sin_port)};
    const auto start = std::chrono::steady_clock::now();
    try {
        printToNetworkPrinter(target, "P", receipt(100), {300ms, 300ms, 300ms});
        ADD_FAILURE() << "printed";
    } catch (const NetworkPrinterError& error) {
        EXPECT_EQ(error.kind(), Kind::unreachable);
        EXPECT_STREQ(error.what(), "Printer \"P\" cannot be reached: it did not answer within 300 ms.");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 1500ms);
    for (const int s : waiting)
        ::close(s);
    ::close(listener);
}

// A name lookup that never comes back (a dead name server) must not hold up a print: the wait
// ends at its bound, and what the call yields later is freed by the call's own thread.
TEST(BoundedCall, GivesUpAtItsBoundAndFreesALateResult) {
    EXPECT_EQ(callWithin<int>(1s, [] { return 7; }), 7);

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::weak_ptr<int> late;
    const auto start = std::chrono::steady_clock::now();
    const auto result = callWithin<std::shared_ptr<int>>(200ms, [&] {
        auto value = std::make_shared<int>(1);
        std::unique_lock lock(mutex);
        late = value;
        released.notify_all();
        released.wait(lock, [&] { return release; });
        return value;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1500ms);

    {
        std::unique_lock lock(mutex);
        released.wait_for(lock, 5s, [&] { return !late.expired(); });
        EXPECT_FALSE(late.expired()) << "the call never ran";
        release = true;
    }
    released.notify_all();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!late.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(late.expired()) << "the late result was never freed";
}

}  // namespace
}  // namespace printchannel
