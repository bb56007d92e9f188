#include "ui/widgets/printer_sheet_model.h"

#include <QMetaObject>

namespace printchannel {

PrinterSheetModel::PrinterSheetModel(SpoolerService* spoolerService, BluetoothService* bluetooth,
                                     QString role, QObject* parent)
    : QObject(parent),
      _spoolerService(spoolerService),
      _bluetooth(bluetooth),
      _role(std::move(role)),
      _showUsb(_spoolerService && _spoolerService->isSupported()) {}

PrinterSheetModel::~PrinterSheetModel() {
    // Whoever awaits the sheet must not wait forever when its window takes the sheet down.
    // Receivers must not queue their reaction on this object: it is going away.
    if (!_finished) {
        _finished = true;
        emit finished();
    }
}

void PrinterSheetModel::_choose(PrinterReference printer) {
    if (_settled)
        return;
    _settled = true;
    _result = std::move(printer);
}

void PrinterSheetModel::settle() {
    _settled = true;
}

void PrinterSheetModel::finish() {
    settle();
    if (_finished || _finishQueued)
        return;
    _finishQueued = true;
    // Not from inside the sheet's own signal handler: the waiting code destroys the sheet.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_finished)
                return;
            _finished = true;
            emit finished();
        },
        Qt::QueuedConnection);
}

}  // namespace printchannel
