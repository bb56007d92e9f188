#include "ui/screens/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QWindow>
#include <utility>

namespace printchannel {

namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), _name(std::move(name)) {
    // Only the user's own later starts may reach this instance.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kActivate)
                    emit activationRequested();
            });
        }
    });
}

QString SingleInstance::defaultName() {
    // Local socket names share one namespace on a machine: the home folder tells users apart.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("PrintChannel-") + QString::fromLatin1(user.left(16));
}

bool SingleInstance::claim() {
    if (_askRunningInstance())
        return false;
    if (_server.listen(_name))
        return true;
    // A socket left behind by an instance that crashed answers nobody: take its place.
    if (_server.serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(_name);
        if (_server.listen(_name))
            return true;
    }
    qWarning("PrintChannel: cannot watch for a second start: %s",
             qPrintable(_server.errorString()));
    return true;
}

bool SingleInstance::_askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return sent;
}

void bringToFront(QWindow* window) {
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

}  // namespace printchannel
