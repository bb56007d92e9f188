#include "print/spooler_printer.h"

#include <utility>

namespace printchannel {

QString SpoolerPrinter::name() const {
    const auto& printer = _usb->selectedPrinter();
    return printer ? printer->name : QString();
}

QCoro::Task<bool> SpoolerPrinter::isReady() {
    co_return _usb->isSupported() && _usb->hasSelectedPrinter();
}

QCoro::Task<void> SpoolerPrinter::send(ReceiptBytes bytes) {
    return _usb->print(std::move(bytes));
}

}  // namespace printchannel
