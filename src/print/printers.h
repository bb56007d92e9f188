#pragma once

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "print/printer_sink.h"
#include "print/printer_status.h"
#include "settings/printer_reference.h"

namespace printchannel {

// A printer's state and, where the printer reports it (DLE EOT), the level of its drawer's
// switch; which level means open is the printer profile's to say.
struct PrinterReading {
    PrinterStatus status = PrinterStatus::unknown;
    std::optional<bool> drawerHigh;

    bool operator==(const PrinterReading&) const = default;
};

// The printers a print can reach, by reference.
class Printers {
public:
    virtual ~Printers() = default;

    // The place for receipts of `printer`; it lives as long as this object.
    virtual PrinterSink& printer(const PrinterReference& printer) = 0;

    // The Bluetooth printer connected now, if any: where a receipt goes when its role has no
    // printer and nobody needs to be asked.
    virtual QCoro::Task<std::optional<PrinterReference>> connectedPrinter() = 0;

    // The state of `printer` now, asked afresh and answered within about `bound`; unknown when
    // the printer cannot tell.
    virtual QCoro::Task<PrinterStatus> status(const PrinterReference& printer,
                                              std::chrono::milliseconds bound) = 0;

    // The state with the drawer's switch where the printer reports it; the state alone unless a
    // kind of printers tells more.
    virtual QCoro::Task<PrinterReading> reading(const PrinterReference& printer,
                                                std::chrono::milliseconds bound) {
        const PrinterStatus answer = co_await status(printer, bound);
        co_return PrinterReading{answer, std::nullopt};
    }
};

}  // namespace printchannel
