#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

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
};

}  // namespace printchannel
