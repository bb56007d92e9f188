/*
 * Serves canned HTTP answers on a loopback port in the test's thread: serve and hang store a
 * status and body per path, with status 0 meaning never answer. Each accepted socket's readyRead
 * runs answer, which gathers the request until its headers end, counts it for its path, writes the
 * stored reply or a 404, and closes.
 */
#include "standin_pos_server.h"

#include <QTcpSocket>

namespace printchannel::test {

StandInPosServer::StandInPosServer() {
    _server.listen(QHostAddress::LocalHost);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Parented to the server object, so each socket lives until the server is destroyed.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void StandInPosServer::serve(const QString& path, const QByteArray& body, int status) {
    _answers.insert(path, {status, body});
}

void StandInPosServer::hang(const QString& path) {
    _answers.insert(path, {0, {}});
}

QUrl StandInPosServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
}

void StandInPosServer::answer(QTcpSocket* socket) {
    // The request line and headers; the logo fetch sends no body.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    // The path is the second space-separated field: "GET /logo.png HTTP/1.1" gives "/logo.png".
    const QString path = QString::fromLatin1(request.split(' ').value(1));
    ++_requests[path];
    const auto found = _answers.constFind(path);
    const auto [status, body] = found == _answers.constEnd() ? QPair<int, QByteArray>(404, {})
                                                             : *found;
    // A hung path is counted but gets no reply, and its socket stays open.
    if (status == 0)
        return;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
                  body);
    socket->disconnectFromHost();
}

}  // namespace printchannel::test
