#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QWindow;

namespace printchannel {

// One running application per user: the first start listens on a local socket named for the
// user; a later start reaches it there, asks it to come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the socket's name; defaultName() gives each user one of their own.
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);

    static QString defaultName();

    // True when this is the first instance, which from now on hears later starts. False when
    // another instance answered: it has been asked to come to the front.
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
