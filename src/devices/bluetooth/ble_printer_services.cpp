/*
 * Reads the built-in JSON list of receipt-printer service UUIDs once and compares UUIDs after
 * bringing both sides to one spelling.
 */
#include "devices/bluetooth/ble_printer_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace printchannel {

namespace {

// A string QUuid parses becomes lower case without braces; one it cannot parse is only
// lower-cased.
QString normalised(const QString& uuid) {
    const QUuid parsed(uuid);
    return parsed.isNull() ? uuid.toLower() : parsed.toString(QUuid::WithoutBraces);
}

QStringList loadServices() {
    const QByteArray text(blePrinterServicesJson.data(),
                          static_cast<qsizetype>(blePrinterServicesJson.size()));
    QStringList services;
    // Malformed JSON or a missing "services" array gives an empty list, so no service matches.
    const QJsonArray entries = QJsonDocument::fromJson(text).object().value("services").toArray();
    for (const QJsonValue& entry : entries) {
        const QString uuid = entry.toObject().value("uuid").toString();
        if (!uuid.isEmpty())
            services.append(normalised(uuid));
    }
    return services;
}

}  // namespace

const QStringList& receiptPrinterServices() {
    // A function-local static, built on the first call only.
    static const QStringList services = loadServices();
    return services;
}

bool isReceiptPrinterService(const QString& serviceUuid) {
    return receiptPrinterServices().contains(normalised(serviceUuid));
}

}  // namespace printchannel
