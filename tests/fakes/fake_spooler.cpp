#include "fake_spooler.h"

#include <thread>

#include <functional>

namespace printchannel::fakes {

std::function<std::unique_ptr<Spooler>()> FakeSpooler::factory(std::shared_ptr<State> state) {
    return [state]() -> std::unique_ptr<Spooler> {
        if (state->factoryThrows)
            throw SpoolerError("The print spooler is not available");
        ++state->created;
        return std::make_unique<FakeSpooler>(state);
    };
}

std::optional<std::vector<std::string>> FakeSpooler::localPrinters() {
    ++_state->enumerations;
    std::this_thread::sleep_for(_state->enumerationDelay);
    if (_state->enumerationThrows)
        throw SpoolerError("The print spooler did not answer");
    return _state->printers;
}

void FakeSpooler::printRaw(const std::string& printerName, const std::string& documentName,
                           const std::vector<std::uint8_t>& bytes) {
    if (_state->refusal)
        throw SpoolerError("Printer \"" + printerName + "\" refused the job: " + *_state->refusal);
    _state->jobs.push_back({printerName, documentName, bytes});
}

}  // namespace printchannel::fakes
