#include "print/spooler_printer.h"

#include <utility>

#include "names/visible_name.h"

namespace printchannel {

QString SpoolerPrinter::name() const {
    return QString::fromStdString(visibleName(_queue.toStdString()));
}

QCoro::Task<void> SpoolerPrinter::send(ReceiptBytes bytes) {
    return _spooler->print(_queue, std::move(bytes));
}

}  // namespace printchannel
