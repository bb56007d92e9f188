#pragma once

#include <optional>
#include <string>
#include <vector>

#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/raster_image.h"
#include "receipt/receipt_document.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// What a receipt takes besides its records.
struct ReceiptExtras {
    // The order's business logo in black and white, at most the paper's width and twice that
    // tall (the caller decodes it: the receipt core reads no pictures); printed when the profile
    // prints logos.
    const RasterImage* logo = nullptr;
    // Where the composition says what it left out and why (a QR text too long, a logo too
    // wide); none when nullptr.
    std::vector<std::string>* notes = nullptr;
};

// The whole receipt of one print message: code table selection, then for an order its logo
// (when the profile prints logos and `extras` has one), header, items, totals and QR code (when
// the profile prints QR codes and the order has one), the customer block when there is a
// customer, then feed and cut; for a profile of the kitchen layout the kitchen ticket instead
// (see prepareKitchenTicket), without logo or QR code, then feed and cut. Never empty. Throws
// the printer profile's errors (PrinterProfileError) when the profile cannot serve, and
// ReceiptTooLong as soon as the receipt would take more than 10 m of paper (each picture is
// checked before it is drawn); the texts of the records never make it fail otherwise, and what
// cannot be printed of the logo and the QR code is left out with a note. The receipt is composed
// as a document of lines (receipt_document.h) and sent in the profile's language; a receipt whose
// pictures would pass maxPictureBytes throws PicturesTooLarge.
ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, const PrinterProfile& profile,
                          const ReceiptExtras& extras = {});

// The receipt of buildReceipt as its document of lines, before it is put in the printer's
// language (encodeReceipt); it throws the same errors.
ReceiptDocument composeReceipt(const std::optional<Customer>& customer,
                               const std::optional<Order>& order, const PrinterProfile& profile,
                               const ReceiptExtras& extras = {});

// The receipt for the built-in "default" profile: 80 mm paper, code page 866.
ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order);

}  // namespace printchannel
