#pragma once

#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

namespace printchannel {

// What the web view hands each posted message to, in C++: the text never passes through QML. A
// QObject, so that the view notices when its handler is gone and a screen can bind itself as the
// handler in QML.
class WebMessageHandler : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;

    // Called once per message, in the order the page posted them. Must return at once: a
    // message's handling runs on by itself, and the next message may arrive meanwhile.
    virtual void handleWebMessage(const QString& message) = 0;

    // Called instead for a message that cannot be printed as posted (a value that is not a text),
    // in its place in the order; `failure` says why, in the words of the "Print Error" dialog.
    virtual void handleFailedMessage(const QString& failure) = 0;

    // Takes one answer for the page that asked: {"ok": true, "value": …} or {"ok": false, "code":
    // …, "message": …}. Calls after the first are ignored by the page.
    using Answer = std::function<void(const QJsonObject& answer)>;

    // A print that the page waits for (PrintChannel.print): like handleWebMessage, and the print's
    // outcome goes to `answer`, within a bound. With `dialog` false a failure shows no dialog.
    // `pageId` is the print's own id that the page gave (empty when none): asked again with it,
    // nothing prints again.
    virtual void handlePrintRequest(const QString& message, bool dialog, const QString& pageId,
                                    Answer answer) = 0;
    // A print that cannot be printed as asked (a value that is not a text); `failure` as for
    // handleFailedMessage.
    virtual void handleFailedPrintRequest(const QString& failure, bool dialog, Answer answer) = 0;
    // The roles of the settings with their printers and their states (PrintChannel.printers).
    virtual void handlePrintersRequest(Answer answer) = 0;
    // The recent prints of the journal (PrintChannel.jobs).
    virtual void handleJobsRequest(Answer answer) = 0;
    // Opens the cash drawer on the printer of `role` (PrintChannel.openDrawer); `answer` once the
    // pulse was sent, or why not.
    virtual void handleDrawerRequest(const QString& role, Answer answer) = 0;

Q_SIGNALS:
    // An event for the pages of the POS, such as "printerstate" with {role, printer, state,
    // drawer}: every page of the address in force that listens hears it.
    void pageEvent(const QString& type, const QJsonObject& detail);
};

}  // namespace printchannel
