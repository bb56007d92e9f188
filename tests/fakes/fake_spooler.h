#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"

namespace printchannel::fakes {

// A spooler whose printers and refusals the test sets. The state is shared, so a test keeps a
// handle to it after the service took the spooler:
//
//   auto spooler = std::make_shared<FakeSpooler::State>();
//   spooler->printers = {{"Kitchen", "Bar"}};       // std::nullopt: the enumeration fails
//   UsbService usb(FakeSpooler::factory(spooler));
//   ... spooler->jobs holds every raw job taken, spooler->created counts spooler creations.
class FakeSpooler : public Spooler {
public:
    struct Job {
        std::string printer;
        std::string document;
        std::vector<std::uint8_t> bytes;
    };

    struct State {
        std::optional<std::vector<std::string>> printers;  // what localPrinters() answers
        bool enumerationThrows = false;  // localPrinters() throws instead of answering
        // localPrinters() blocks this long before answering, as a spooler on a slow print server
        // would; the poll's tick runs on the UI loop, so the loop stalls with it.
        std::chrono::milliseconds enumerationDelay{0};
        // When set, printRaw refuses every job with this reason (a SpoolerError naming the
        // printer and the reason), as a spooler that cannot open the printer would.
        std::optional<std::string> refusal;
        std::vector<Job> jobs;
        int enumerations = 0;
        int created = 0;
        bool factoryThrows = false;  // the factory throws instead of creating a spooler
    };

    explicit FakeSpooler(std::shared_ptr<State> state) : _state(std::move(state)) {}

    // A factory for UsbService that creates FakeSpoolers over `state`.
    static std::function<std::unique_ptr<Spooler>()> factory(std::shared_ptr<State> state);

    std::optional<std::vector<std::string>> localPrinters() override;
    void printRaw(const std::string& printerName, const std::string& documentName,
                  const std::vector<std::uint8_t>& bytes) override;

private:
    std::shared_ptr<State> _state;
};

}  // namespace printchannel::fakes
