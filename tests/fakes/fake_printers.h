#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "print/print_error.h"
#include "print/printers.h"

namespace printchannel::fakes {

// A printer that keeps what it is sent. It can be told to fail its receipts, or to hold each
// receipt until the test lets it go (to look at receipts in flight).
class FakePrinterSink : public PrinterSink {
public:
    explicit FakePrinterSink(PrinterReference reference) : _reference(std::move(reference)) {}

    QList<QByteArray> received;
    std::optional<std::string> failure;  // every send throws this text
    bool canceled = false;               // ... as a canceled job's
    bool hold = false;                   // sends wait while this is true
    // While set, every send is refused as by a printer that is not ready (out of paper, say):
    // its text and its state in words. Nothing is kept then.
    std::optional<std::pair<std::string, QString>> notReady;
    int refused = 0;  // sends refused so
    // While set, every send fails as a receipt left waiting at the printer would; taking it
    // back then answers this.
    std::optional<TakenBack> waitingTakenBack;
    int takeBacks = 0;  // times a receipt was asked back

    QString transport() const override { return QString::fromLatin1(kindName(_reference.kind)); }
    QString name() const override { return QString::fromStdString(_reference.target); }
    QCoro::Task<SendResult> send(ReceiptBytes bytes) override {
        if (notReady) {
            ++refused;
            throw PrinterNotReadyError(notReady->first, notReady->second);
        }
        // Kept at once, in call order, as a printer's queue would.
        received << QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        while (hold) {
            QTimer poll;
            poll.setSingleShot(true);
            poll.start(std::chrono::milliseconds(5));
            co_await poll;
        }
        if (waitingTakenBack) {
            throw ReceiptWaitingError(
                "Printer \"" + _reference.target + "\" has not printed the receipt yet.",
                [this] { return _takeBack(); });
        }
        if (failure && canceled)
            throw PrintCanceledError(*failure);
        if (failure)
            throw std::runtime_error(*failure);
        co_return SendResult{};
    }
    // Taken whatever the printer's state, as a printer that reports its state takes a drawer
    // pulse; kept in `received` with the receipts.
    QCoro::Task<SendResult> sendAnyState(ReceiptBytes bytes) override {
        received << QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               qsizetype(bytes.size()));
        if (failure)
            throw std::runtime_error(*failure);
        co_return SendResult{};
    }

private:
    QCoro::Task<TakenBack> _takeBack() {
        ++takeBacks;
        co_return waitingTakenBack.value_or(TakenBack::canceled);
    }

    PrinterReference _reference;
};

// The printers a test has, made on first use, and an optional connected Bluetooth printer.
class FakePrinters : public Printers {
public:
    std::optional<PrinterReference> connected;
    // What status() answers for a printer, by reference; unknown for the others. It answers after
    // `statusDelay`, as a printer slow to answer.
    std::map<std::string, PrinterStatus> statuses;
    std::chrono::milliseconds statusDelay{0};
    QStringList statusAsked;  // the references asked, in order

    PrinterSink& printer(const PrinterReference& reference) override { return sink(reference); }
    QCoro::Task<std::optional<PrinterReference>> connectedPrinter() override {
        std::optional<PrinterReference> answer = connected;  // co_return moves what it names
        co_return answer;
    }

    QCoro::Task<PrinterStatus> status(const PrinterReference& reference,
                                      std::chrono::milliseconds) override {
        statusAsked << QString::fromStdString(reference.text());
        const auto known = statuses.find(reference.text());
        const PrinterStatus answer = known == statuses.end() ? PrinterStatus::unknown : known->second;
        if (statusDelay > std::chrono::milliseconds(0)) {
            QTimer delay;
            delay.setSingleShot(true);
            delay.start(statusDelay);
            co_await delay;
        }
        co_return answer;
    }

    // The level of the drawer's switch that reading() reports, by reference; none for the others.
    std::map<std::string, bool> drawersHigh;
    QCoro::Task<PrinterReading> reading(const PrinterReference& reference,
                                        std::chrono::milliseconds bound) override {
        const PrinterStatus answer = co_await status(reference, bound);
        const auto drawer = drawersHigh.find(reference.text());
        co_return PrinterReading{answer, drawer == drawersHigh.end()
                                             ? std::nullopt
                                             : std::optional<bool>(drawer->second)};
    }

    FakePrinterSink& sink(const PrinterReference& reference) {
        auto& sink = _sinks[reference.text()];
        if (!sink)
            sink = std::make_unique<FakePrinterSink>(reference);
        return *sink;
    }
    FakePrinterSink& sink(const std::string& text) { return sink(parsePrinterReference(text)); }
    // Every receipt each printer got, by reference.
    std::map<std::string, QList<QByteArray>> received() const {
        std::map<std::string, QList<QByteArray>> all;
        for (const auto& [text, sink] : _sinks)
            if (!sink->received.isEmpty())
                all[text] = sink->received;
        return all;
    }

private:
    std::map<std::string, std::unique_ptr<FakePrinterSink>> _sinks;
};

}  // namespace printchannel::fakes
