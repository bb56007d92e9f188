#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace printchannel {

// The one way a print fails: what() is the text that the "Print Error" dialog shows, saying what
// failed and, where a printer was involved, which one and why.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    QString text() const { return QString::fromUtf8(what()); }
};

// A receipt whose printing was canceled before it printed: its spooler job (by a person, or by the
// server), or the print itself as PrintChannel closed. Not a printer's failure.
class PrintCanceledError : public PrintError {
public:
    using PrintError::PrintError;
};

// A printer that cannot take a receipt now (out of paper, cover open, offline, out of reach, a
// stopped queue) and was sent nothing: the receipt can wait for it and go later, once.
class PrinterNotReadyError : public PrintError {
public:
    // `state` is why in the printer's words, as they follow its name: "is out of paper".
    PrinterNotReadyError(const std::string& text, QString state)
        : PrintError(text), _state(std::move(state)) {}

    const QString& state() const { return _state; }

private:
    QString _state;
};

// How a receipt that still waited at its printer came back from there.
enum class TakenBack {
    canceled,        // it will not print there: it may go elsewhere
    alreadyPrinted,  // it printed there meanwhile: it must not go elsewhere
    notTaken,        // it may still print there, or nobody can tell: it must not go elsewhere
};

// A print that failed while its receipt still waits at the printer (a spooler job in a stopped
// queue, say): before the receipt goes elsewhere it must be taken back there, or it prints twice.
class ReceiptWaitingError : public PrintError {
public:
    using TakeBackCall = std::function<QCoro::Task<TakenBack>()>;

    ReceiptWaitingError(const std::string& text, TakeBackCall takeBack)
        : PrintError(text), _takeBack(std::move(takeBack)) {}

    const TakeBackCall& takeBack() const { return _takeBack; }

private:
    TakeBackCall _takeBack;
};

// A receipt that staff canceled while it waited for its printer: they know, so no dialog tells
// them again.
class StaffCanceledError : public PrintCanceledError {
public:
    using PrintCanceledError::PrintCanceledError;
};

// A print that failed after its message was read: it knows its role, so that the user can choose
// another printer for it, whether it was canceled rather than failed, and whether staff did so.
class ReceiptPrintError : public PrintError {
public:
    ReceiptPrintError(const std::string& text, QString role, bool canceled = false,
                      bool byStaff = false, std::int64_t ticket = 0)
        : PrintError(text),
          _role(std::move(role)),
          _canceled(canceled),
          _byStaff(byStaff),
          _ticket(ticket) {}

    const QString& role() const { return _role; }
    bool canceled() const { return _canceled; }
    bool byStaff() const { return _byStaff; }
    // The failed print as the print service knows it, for sending it to another printer.
    std::int64_t ticket() const { return _ticket; }

private:
    QString _role;
    bool _canceled;
    bool _byStaff;
    std::int64_t _ticket;
};

}  // namespace printchannel
