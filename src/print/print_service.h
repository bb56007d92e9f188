#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "print/print_log.h"
#include "print/printer_roles.h"
#include "print/printer_sink.h"
#include "print/printers.h"
#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// How a print ended when it did not fail.
struct PrintOutcome {
    enum class Status {
        printed,    // the printer took the receipt
        previewed,  // shown in the preview instead
        noPrinter,  // the sheet was closed without a pick: nothing printed, nothing shown
        empty,      // the receipt came out empty: nothing to print
    };
    Status status = Status::printed;
    QString printer;  // the reference, as the settings write it; empty when none
    QString role;
    QString order;    // the order's number, when the message has one
    int copies = 1;
};

// The print path: turns one posted message into a receipt on a printer. It reads the message,
// routes it by its role (the role's printer; for the receipt role without one, a connected
// Bluetooth printer; else the user's pick in the sheet, which is remembered for the role), composes,
// sends and writes the print log's line. Every failure reaches the caller as a PrintError whose
// text starts with the order's number when the message has one.
//
// One sheet is open at a time. Messages that need a printer while it is open wait for it: those of
// its role take its pick, in posted order; the others ask again once it has closed.
class PrintService {
public:
    // Composes one receipt for a printer profile; buildReceipt unless a test supplies another.
    using ReceiptComposer = std::function<ReceiptBytes(
        const std::optional<Customer>&, const std::optional<Order>&, const PrinterProfile&)>;

    // Shows a receipt instead of printing it (the --preview window), drawn for its profile's
    // paper.
    using ReceiptPreview = std::function<void(const ReceiptBytes&, const PrinterProfile&)>;

    // Opens the printer sheet for `role`: the printer the user picked, or none when the sheet was
    // closed without one.
    using PrinterChooser =
        std::function<QCoro::Task<std::optional<PrinterReference>>(QString role)>;

    // `roles` and `printers` must outlive every print.
    PrintService(PrinterRoles& roles, Printers& printers, ReceiptComposer composeReceipt = {});
    ~PrintService();

    void setChooser(PrinterChooser chooser) { _chooser = std::move(chooser); }

    // Where each print leaves its line; none by default. The log must outlive every print.
    void setPrintLog(PrintLog* log) { _printLog = log; }

    // With a preview, every receipt goes there and no printer is asked for or chosen.
    void setPreview(ReceiptPreview preview) { _preview = std::move(preview); }

    // The Bluetooth printer that the roles remember (the receipt role's first), which the start-up
    // auto-connect connects and no other.
    std::optional<QString> rememberedBluetoothPrinter() const;

    // One print. Throws PrintError (ReceiptPrintError once the message has been read) when it
    // fails.
    QCoro::Task<PrintOutcome> print(QString message);

    // The print again on a printer that the user picks now in the sheet for its role; the pick is
    // remembered for the role. (The "Choose another printer" of the "Print Error" dialog.)
    QCoro::Task<PrintOutcome> printOnChoice(QString message);

    // A message that failed before it could reach print(): its failure line, like a print's.
    void logFailure(const QString& failure);

private:
    struct Sheet;

    QCoro::Task<PrintOutcome> _print(QString message, bool choose);
    // Where a print goes, and whether it is the connected Bluetooth printer that no role names
    // yet (kept for the role once it has printed).
    struct Route {
        std::optional<PrinterReference> printer;
        bool connectedFallback = false;
    };
    QCoro::Task<Route> _route(QString role, bool choose);
    QCoro::Task<std::optional<PrinterReference>> _choose(QString role);
    void _log(const PrintLogEntry& entry);

    PrinterRoles* _roles;
    Printers* _printers;
    ReceiptComposer _composeReceipt;
    PrinterChooser _chooser;
    PrintLog* _printLog = nullptr;
    ReceiptPreview _preview;
    std::shared_ptr<Sheet> _sheet;  // the sheet that is open, if any
};

}  // namespace printchannel
