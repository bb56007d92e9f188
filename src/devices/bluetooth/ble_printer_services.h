#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace printchannel {

// The text of resources/ble_printer_services.json, built into the program.
extern const std::string_view blePrinterServicesJson;

// The GATT services in which BLE receipt printers take their print data, as lower-case UUIDs.
// Read once from the built-in list.
const QStringList& receiptPrinterServices();

// True when `serviceUuid` (any case, with or without braces) is one of receiptPrinterServices().
bool isReceiptPrinterService(const QString& serviceUuid);

}  // namespace printchannel
