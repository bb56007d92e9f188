#pragma once

#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "settings/printer_reference.h"

class QQuickItem;

namespace printchannel {

class SpoolerService;
class BluetoothService;

// Shows the printer selection sheet for `role` over the window of `host` and completes when it
// has closed: with the printer that the user picked in a tab (a spooler queue, or a Bluetooth
// device that connected), with none when the sheet was dismissed (close button, tap outside, drag
// down) or its window went away.
//
// Every call makes a sheet of its own, so two overlapping calls stack two sheets that complete
// independently. The sheet is destroyed before the task completes; a connect still running in a
// tab at that moment goes on in its service, but its answer no longer reaches the sheet.
//
// `host` must be an item of a window whose QML engine has the PrintChannel module (it supplies the
// engine and the window). `spoolerService` and `bluetooth` must outlive the returned task. Throws
// std::runtime_error when the sheet cannot be created (no engine, or the QML failed to load).
QCoro::Task<std::optional<PrinterReference>> openPrinterSheet(QQuickItem* host,
                                                              SpoolerService* spoolerService,
                                                              BluetoothService* bluetooth,
                                                              QString role);

}  // namespace printchannel
