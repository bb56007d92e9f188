#include "print/spooler_printer.h"

#include <utility>

#include "names/visible_name.h"

namespace printchannel {

QString SpoolerPrinter::name() const {
    return QString::fromStdString(visibleName(_queue.toStdString()));
}

QCoro::Task<SendResult> SpoolerPrinter::send(ReceiptBytes bytes) {
    const QCoro::Task<void> printing = _spooler->print(_queue, std::move(bytes));
    co_await printing;
    co_return SendResult{};
}

}  // namespace printchannel
