#include "ui/screens/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWindow>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace printchannel {

namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

#ifndef Q_OS_WIN
// A folder of this user that no one else may enter, as a runtime folder must be.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Whether `path` may be an instance of this user: nothing there, or a socket of this user.
// Anything else (another user's socket or file) is no instance of ours.
bool mayBeOurs(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}
#endif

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
#ifdef Q_OS_WIN
    // Pipe names share one namespace on a machine: the account tells users apart.
    const QString account =
        qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
    const QByteArray user =
        QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("PrintChannel-") + QString::fromLatin1(user.left(16));
#else
    // A name in a shared folder such as /tmp could be taken first by another user; the runtime
    // folder is the user's alone.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(folder))
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!isPrivateFolder(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("PrintChannel.socket"));
#endif
}

bool SingleInstance::claim() {
    if (_name.isEmpty()) {
        qWarning("PrintChannel: no private runtime folder: a second start is not noticed");
        return true;
    }
    bool foreign = false;
#ifndef Q_OS_WIN
    // A socket or file of another user is no instance of ours, whoever answers on it: it is
    // cleared away where that is allowed (the runtime folder is the user's own), never asked.
    // A name without a folder lies where QLocalServer puts it: in the temporary folder.
    const QString path = QDir::isAbsolutePath(_name) ? _name : QDir::temp().filePath(_name);
    foreign = !mayBeOurs(path);
    if (foreign)
        QFile::remove(path);
#endif
    if (!foreign && _askRunningInstance())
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
