#include "print/spooler_printer.h"

#include <utility>

#include "names/visible_name.h"

namespace printchannel {

QString SpoolerPrinter::name() const {
    const auto& printer = _usb->selectedPrinter();
    return printer ? QString::fromStdString(visibleName(printer->name.toStdString())) : QString();
}

QCoro::Task<bool> SpoolerPrinter::isReady() {
    co_return _usb->isSupported() && _usb->hasSelectedPrinter();
}

QCoro::Task<void> SpoolerPrinter::send(ReceiptBytes bytes) {
    return _usb->print(std::move(bytes));
}

}  // namespace printchannel
