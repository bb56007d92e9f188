/*
 * Reads a print message and routes it by the settings into a PrintPlan, then turns a plan into the
 * bytes for the printer. planPrint comes first: composePlan and appendPrinterSignals dereference
 * plan.profile, which planPrint sets from the override or the settings. composePlan builds one
 * receipt, repeats it per copy, then appends the printer signals once after the last copy.
 */
#include "pipeline/print_plan.h"

#include "receipt/print_target.h"
#include "receipt/printer_signals.h"

namespace printchannel {

PrintPlan planPrint(std::string_view message, const Settings& settings,
                    const PlanOverrides& overrides) {
    PrintPlan plan{parsePrintMessage(message)};
    plan.role = overrides.role.value_or(plan.message.target.role);
    plan.copies = plan.message.target.copies;
    if (plan.message.order)
        plan.order = plan.message.order->header.orderNoValue;
    // A problem that touches the role stops the print, unless it is the role's printer and the
    // caller names the printer itself.
    for (const SettingsProblem& problem : settings.problems) {
        // A problem without a role touches every role; one for another role is skipped.
        if (problem.role && *problem.role != plan.role)
            continue;
        // With a printer override only problems of the printers section are let through, so a bad
        // printers entry does not stop a print to a named printer.
        if (overrides.printer && problem.key.starts_with("printers/"))
            continue;
        throw PrintRouteError(settingsProblemText(problem), plan.role, plan.order);
    }
    // With neither an override nor a settings entry for the role, plan.printer stays empty.
    if (overrides.printer) {
        plan.printer = overrides.printer;
    } else if (const auto it = settings.printers.find(plan.role); it != settings.printers.end()) {
        plan.printer = it->second;
    }
    // Shared so that a profile pointer into the settings' profiles stays valid for as long as the
    // plan.
    plan.profiles = settings.printerProfiles;
    plan.profile = overrides.profile ? overrides.profile : &settings.profileFor(plan.role);
    return plan;
}

ReceiptBytes repeatedReceipt(const ReceiptBytes& receipt, int copies) {
    ReceiptBytes bytes;
    // Three copies of a 200-byte receipt reserve 600 bytes; zero copies give no bytes.
    bytes.reserve(receipt.size() * static_cast<std::size_t>(copies));
    for (int i = 0; i < copies; ++i)
        bytes.insert(bytes.end(), receipt.begin(), receipt.end());
    return bytes;
}

ReceiptBytes composePlan(const PrintPlan& plan, const ReceiptExtras& extras) {
    ReceiptBytes bytes = repeatedReceipt(
        buildReceipt(plan.message.customer, plan.message.order, *plan.profile, extras),
        plan.copies);
    appendPrinterSignals(bytes, plan, extras.notes);
    return bytes;
}

void appendPrinterSignals(ReceiptBytes& bytes, const PrintPlan& plan,
                          std::vector<std::string>* notes) {
    // Collects the notes when the caller passes none, so printerSignals always has somewhere to
    // write.
    std::vector<std::string> unused;
    const ReceiptBytes afterReceipt =
        printerSignals(plan.message.target, *plan.profile, notes ? *notes : unused);
    bytes.insert(bytes.end(), afterReceipt.begin(), afterReceipt.end());
}

std::chrono::seconds holdTimeFor(const Settings& settings, std::string_view role) {
    const auto it = settings.holdSeconds.find(std::string(role));
    // A role without a hold entry waits 600 seconds.
    return std::chrono::seconds(it != settings.holdSeconds.end() ? it->second : 600);
}

}  // namespace printchannel
