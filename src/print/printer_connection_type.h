#pragma once

namespace printchannel {

// Where a receipt goes: the result of the printer selection sheet and the switch of the print path.
enum class PrinterConnectionType { usb, bluetooth };

}  // namespace printchannel
