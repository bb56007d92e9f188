#pragma once

#include <QString>
#include <stdexcept>

namespace printchannel {

// The one way a print fails: what() is the text that the "Print Error" dialog shows, saying what
// failed and, where a printer was involved, which one and why.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    QString text() const { return QString::fromUtf8(what()); }
};

// A print that failed after its message was read: it knows its role, so that the user can choose
// another printer for it.
class ReceiptPrintError : public PrintError {
public:
    ReceiptPrintError(const std::string& text, QString role)
        : PrintError(text), _role(std::move(role)) {}

    const QString& role() const { return _role; }

private:
    QString _role;
};

}  // namespace printchannel
