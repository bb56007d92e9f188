#include "print/spooler_printer.h"

#include <utility>

namespace printchannel {

QCoro::Task<void> SpoolerPrinter::send(ReceiptBytes bytes) {
    return _spooler->print(_queue, std::move(bytes));
}

}  // namespace printchannel
