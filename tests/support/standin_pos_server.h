#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace printchannel::test {

// The POS's web server as far as logos go: HTTP/1.1 on 127.0.0.1 (a port of its own), in the
// test's thread. Each path answers as the test says: a body with a status, or never.
class StandInPosServer : public QObject {
public:
    StandInPosServer();

    // GET `path` answers `status` with `body`.
    void serve(const QString& path, const QByteArray& body, int status = 200);
    // GET `path` is read and never answered.
    void hang(const QString& path);

    // How many requests for `path` came.
    int requests(const QString& path) const { return _requests.value(path); }
    // http://127.0.0.1:PORT + path
    QUrl url(const QString& path) const;

private:
    void answer(class QTcpSocket* socket);

    QTcpServer _server;
    QHash<QString, QPair<int, QByteArray>> _answers;
    QHash<QString, int> _requests;
};

}  // namespace printchannel::test
