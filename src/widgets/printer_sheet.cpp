#include "widgets/printer_sheet.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <chrono>
#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include "widgets/printer_sheet_model.h"

namespace printchannel {

using namespace std::chrono_literals;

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
    QPointer<PrinterSheetModel> state(model);
    QMetaObject::invokeMethod(created, "open");
    co_await qCoro(model, &PrinterSheetModel::finished);

    if (!sheet || !state) {
        // Woken by the sheet's destruction: step out of it before the caller goes on.
        co_await QCoro::sleepFor(0ms);
        co_return std::nullopt;
    }
    const std::optional<PrinterConnectionType> result = state->result();
    sheet->deleteLater();
    co_return result;
}

}  // namespace printchannel
