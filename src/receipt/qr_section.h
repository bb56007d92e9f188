#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "receipt/receipt_document.h"
#include "receipt/printer_profile.h"

namespace printchannel {

// The order's QR code, centred after two fed lines, as the profile prints QR codes (nothing for
// QrPrinting::off). An empty text, one longer than maxQrBytes, or an image QR code that this
// build cannot draw is left out with a note in `notes`.
void prepareQrSection(std::string_view text, const PrinterProfile& profile, DocumentWriter& writer,
                      std::vector<std::string>& notes);

}  // namespace printchannel
