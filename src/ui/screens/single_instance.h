#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QWindow;

namespace printchannel {

// One running application per user: the first start listens on a local socket of the user's own;
// a later start reaches it there, asks it to come to the front, and ends. On Linux the socket lies
// in the user's runtime folder (XDG_RUNTIME_DIR, which no other user may enter), and a socket or
// file there that belongs to another user is never taken for a running instance.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the socket's name or path; defaultName() gives each user one of their own.
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);

    // Linux: PrintChannel.socket in the user's runtime folder: XDG_RUNTIME_DIR when that is a
    // folder of this user that no one else may enter, else Qt's runtime folder under the same
    // rule; empty when there is none. Windows: a name made from the user's account.
    static QString defaultName();

    // True when this is the first instance, which from now on hears later starts (unless it
    // cannot listen, which it says on standard error). False when another instance of this user
    // answered: it has been asked to come to the front.
    bool claim();

Q_SIGNALS:
    // A later start asked this instance to come to the front.
    void activationRequested();

private:
    bool _askRunningInstance();

    QString _name;
    QLocalServer _server;
};

// Shows `window` in front of the others, restored if it was minimized.
void bringToFront(QWindow* window);

}  // namespace printchannel
