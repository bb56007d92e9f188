#include "ui/widgets/printer_sheet.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <stdexcept>

#include "async/wake_once.h"

#include "ui/widgets/printer_sheet_model.h"

namespace printchannel {

QCoro::Task<std::optional<PrinterReference>> openPrinterSheet(QQuickItem* host,
                                                              SpoolerService* spoolerService,
                                                              BluetoothService* bluetooth,
                                                              QString role) {
    QQmlEngine* engine = host ? qmlEngine(host) : nullptr;
    if (!engine)
        throw std::runtime_error("The printer sheet needs a window of the application to open in.");

    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/PrintChannel/widgets/PrinterSheet.qml")));
    if (!component.isReady())
        throw std::runtime_error("The printer sheet could not be shown: " +
                                 component.errorString().trimmed().toStdString() + ".");
    auto* model = new PrinterSheetModel(spoolerService, bluetooth, std::move(role));
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("sheetModel"), QVariant::fromValue(model)},
         {QStringLiteral("parent"), QVariant::fromValue(host)}},
        qmlContext(host));
    if (!created) {
        delete model;
        throw std::runtime_error("The printer sheet could not be shown: " +
                                 component.errorString().trimmed().toStdString() + ".");
    }
    // The sheet goes down with the window it belongs to, and the model with the sheet.
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    created->setParent(host);
    model->setParent(created);

    QPointer<QObject> sheet(created);

    // Woken through an object of this frame rather than by the model itself: a signal awaited on
    // the model would be delivered to it through the event queue, and a model that the window
    // destroys takes that delivery with it. The result is read when the model says it is done,
    // which it also does from its destructor.
    std::optional<PrinterReference> result;
    WakeOnce closed;
    QObject::connect(model, &PrinterSheetModel::finished, &closed, [model, &result, &closed] {
        result = model->result();
        closed.wake();
    });

    QMetaObject::invokeMethod(created, "open");
    co_await closed.wait();

    if (sheet)
        sheet->deleteLater();
    co_return result;
}

}  // namespace printchannel
