#include "widgets/printer_sheet.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

#include <QCoro/QCoroSignal>

#include "widgets/printer_sheet_model.h"

namespace printchannel {

QCoro::Task<std::optional<PrinterConnectionType>> openPrinterSheet(QQuickItem* host,
                                                                   UsbService* usb,
                                                                   BluetoothService* bluetooth) {
    QQmlEngine* engine = host ? qmlEngine(host) : nullptr;
    if (!engine)
        throw std::runtime_error("The printer sheet needs a window of the application to open in");

    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/PrintChannel/widgets/PrinterSheet.qml")));
    if (!component.isReady())
        throw std::runtime_error("The printer sheet could not be shown: " +
                                 component.errorString().trimmed().toStdString());
    auto* model = new PrinterSheetModel(usb, bluetooth);
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("sheetModel"), QVariant::fromValue(model)},
         {QStringLiteral("parent"), QVariant::fromValue(host)}},
        qmlContext(host));
    if (!created) {
        delete model;
        throw std::runtime_error("The printer sheet could not be shown: " +
                                 component.errorString().trimmed().toStdString());
    }
    // The sheet goes down with the window it belongs to, and the model with the sheet.
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    created->setParent(host);
    model->setParent(created);

    QPointer<QObject> sheet(created);

    // Woken through a timer of this frame rather than by the model itself: a signal awaited on
    // the model would be delivered to it through the event queue, and a model that the window
    // destroys takes that delivery with it. The result is read when the model says it is done,
    // which it also does from its destructor.
    std::optional<PrinterConnectionType> result;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setInterval(0);
    QObject::connect(model, &PrinterSheetModel::finished, &wake, [model, &result, &wake] {
        result = model->result();
        wake.start();
    });

    QMetaObject::invokeMethod(created, "open");
    co_await qCoro(&wake, &QTimer::timeout);

    if (sheet)
        sheet->deleteLater();
    co_return result;
}

}  // namespace printchannel
