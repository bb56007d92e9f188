#include "app/main_app.h"

#include <QQuickWindow>
#include <QVariant>

#include "preview/receipt_preview_window.h"
#include "ui/screens/single_instance.h"
#include "ui/widgets/printer_sheet.h"

namespace printchannel {

QCoro::Task<void> PreviewPrinter::send(ReceiptBytes bytes) {
    showReceiptPreview(bytes, qobject_cast<QWindow*>(_engine->rootObjects().value(0)));
    co_return;
}

MainApp::MainApp(const AppOptions& options, UsbService& usb, BluetoothService& bluetooth)
    : _usbPrinter(usb),
      _bluetoothPrinter(bluetooth),
      _previewPrinter(&_engine),
      _printService({&_usbPrinter, &_bluetoothPrinter}),
      _homeScreen(options.address, _printService, bluetooth,
                  [this](QQuickItem* host) {
                      return openPrinterSheet(host, &_usbPrinter, &_bluetoothPrinter);
                  }),
      _fullScreen(options.fullScreen) {
    if (options.preview) {
        _printService.setPreview(&_previewPrinter);
    } else if (options.printLog) {
        _printLog.emplace(PrintLog::standardDirectory());
        _printService.setPrintLog(&*_printLog);
    }
}

bool MainApp::show() {
    _engine.setInitialProperties(
        {{QStringLiteral("homeScreenState"), QVariant::fromValue(&_homeScreen)},
         {QStringLiteral("fullScreen"), _fullScreen}});
    _engine.load(QUrl(QStringLiteral("qrc:/PrintChannel/screens/AppWindow.qml")));
    return window() != nullptr;
}

void MainApp::raise() {
    if (QQuickWindow* shown = window())
        bringToFront(shown);
}

QQuickWindow* MainApp::window() const {
    const QList<QObject*> roots = _engine.rootObjects();
    return roots.size() == 1 ? qobject_cast<QQuickWindow*>(roots.front()) : nullptr;
}

}  // namespace printchannel
