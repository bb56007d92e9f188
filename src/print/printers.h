#pragma once

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "print/printer_sink.h"
#include "print/printer_status.h"
#include "settings/printer_reference.h"

namespace printchannel {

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
};

}  // namespace printchannel
