#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "async/fifo_gate.h"
#include "logo/logo_image.h"
#include "print/print_log.h"
#include "print/printer_roles.h"
#include "print/printer_sink.h"
#include "print/printers.h"
#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

class LogoSource;
class PrinterProfile;
struct PrintMessage;
struct ReceiptExtras;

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

// What the print log and the page are told of a print whose sheet closed without a pick.
inline constexpr const char* noPrinterText = "No printer was chosen.";

// One role of the settings, its printer and that printer's state.
struct RolePrinterState {
    QString role;
    QString printer;  // the reference, as the settings write it
    PrinterStatus status = PrinterStatus::unknown;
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
    // Composes one receipt for a printer profile (with the logo, when the print service has one
    // for it, and the notes of what was left out in `extras`); buildReceipt unless a test supplies
    // another.
    using ReceiptComposer =
        std::function<ReceiptBytes(const std::optional<Customer>&, const std::optional<Order>&,
                                   const PrinterProfile&, const ReceiptExtras& extras)>;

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

    // Where the business logos of receipts come from, for a profile that prints logos; none by
    // default. Must outlive every print.
    void setLogoSource(LogoSource* logos) { _logos = logos; }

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

    // Every role with a printer (the settings' and the picks'), in the order of the role names,
    // with the state of its printer read afresh. The printers are asked side by side; one that has
    // not answered within `bound` is unknown, so the whole answers within about `bound`.
    QCoro::Task<std::vector<RolePrinterState>> printerStates(std::chrono::milliseconds bound);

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
    // The logo of `message` for `profile`, when the profile prints logos and the message names
    // one.
    QCoro::Task<LogoRaster> _logo(const PrintMessage& message, const PrinterProfile& profile);
    // The receipt of `message` with `logo`; what was left out of it goes to `notes`.
    ReceiptBytes _compose(const PrintMessage& message, const PrinterProfile& profile,
                          const LogoRaster& logo, QString& notes);
    QCoro::Task<std::optional<PrinterReference>> _choose(QString role);
    void _log(const PrintLogEntry& entry);

    PrinterRoles* _roles;
    Printers* _printers;
    ReceiptComposer _composeReceipt;
    PrinterChooser _chooser;
    PrintLog* _printLog = nullptr;
    ReceiptPreview _preview;
    LogoSource* _logos = nullptr;
    // Every print passes it before routing; one that waits for its logo holds back those after
    // it, so that receipts still leave in the order they were posted.
    FifoGate _logoTurns{1};
    std::shared_ptr<Sheet> _sheet;  // the sheet that is open, if any
    // False once the service is gone. A print that resumes after that (its sheet closed, or its
    // printer answered, as the window went) ends without touching the service.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace printchannel
