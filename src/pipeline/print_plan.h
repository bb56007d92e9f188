#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"
#include "receipt/receipt_bytes.h"
#include "settings/printer_reference.h"
#include "settings/settings.h"

namespace printchannel {

// A print that the settings cannot route: a problem of the settings file that touches its role,
// or a role without a printer where one is needed. what() is the text the user reads.
class PrintRouteError : public std::runtime_error {
public:
    PrintRouteError(const std::string& text, std::string role, std::string order)
        : std::runtime_error(text), _role(std::move(role)), _order(std::move(order)) {}

    // The print's role and its order's number (empty when none): the message was read.
    const std::string& role() const { return _role; }
    const std::string& order() const { return _order; }

private:
    std::string _role;
    std::string _order;
};

// What the caller decides instead of the message or the settings (the CLI's --role, --printer and
// --profile); none by default.
struct PlanOverrides {
    std::optional<std::string> role;
    std::optional<PrinterReference> printer;
    const PrinterProfile* profile = nullptr;  // must outlive the plan
};

// One print message read and routed: the records, its role and copies, the role's printer when
// the settings give one, and the profile that composes it.
struct PrintPlan {
    PrintMessage message;
    std::string role;
    int copies = 1;
    std::string order;                        // the order's number; empty when none
    std::optional<PrinterReference> printer;  // none: the settings give the role none
    const PrinterProfile* profile = nullptr;  // never null
    // The settings' profiles, kept while the plan lives: `profile` may be one of them.
    std::shared_ptr<const PrinterProfiles> profiles;

    // Whether the message holds anything to print (an order or a customer).
    bool hasContent() const { return message.order || message.customer; }
};

// Reads `message` and routes it by `settings`: the role is the override, else the message's; the
// printer the override, else the role's in the settings; the profile the override, else the
// role's. Throws what parsePrintMessage throws for the message, and PrintRouteError when a
// problem of the settings touches the role.
PrintPlan planPrint(std::string_view message, const Settings& settings,
                    const PlanOverrides& overrides = {});

// The receipt of the plan, as many times as it asks, each copy whole with its own feed and cut,
// then what the message asks of the printer after it (see appendPrinterSignals).
ReceiptBytes composePlan(const PrintPlan& plan, const ReceiptExtras& extras = {});

// Appends to a plan's receipt the drawer pulse and the beeps that its message asks for, once
// after the last copy's cut, in the profile's printer language; what the profile cannot do is
// left out with a note in `notes` (when not null).
void appendPrinterSignals(ReceiptBytes& bytes, const PrintPlan& plan,
                          std::vector<std::string>* notes);

// `receipt` `copies` times in a row.
ReceiptBytes repeatedReceipt(const ReceiptBytes& receipt, int copies);

// How long a print for `role` waits for a printer that is not ready before it fails: the
// settings' [hold] ROLE=SECONDS, else 600 s.
std::chrono::seconds holdTimeFor(const Settings& settings, std::string_view role);

}  // namespace printchannel
