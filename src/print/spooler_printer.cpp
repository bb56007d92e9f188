#include "print/spooler_printer.h"

#include <utility>

#include "names/visible_name.h"
#include "print/print_error.h"

namespace printchannel {

QString SpoolerPrinter::name() const {
    return QString::fromStdString(visibleName(_queue.toStdString()));
}

QCoro::Task<SendResult> SpoolerPrinter::send(ReceiptBytes bytes) {
    const QCoro::Task<void> printing = _spooler->print(_queue, std::move(bytes));
    try {
        co_await printing;
    } catch (const SpoolerJobCanceledError& canceled) {
        throw PrintCanceledError(canceled.what());
    }
    co_return SendResult{};
}

}  // namespace printchannel
