#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <tuple>
#include <utility>

namespace printchannel::test {

// Serves fixed pages over HTTP on 127.0.0.1, one request per connection, and records the
// User-Agent of every request. Enough for a browser to load a handful of test pages.
class LocalPageServer : public QObject {
public:
    explicit LocalPageServer(QObject* parent = nullptr) : QObject(parent) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                _serve(socket);
        });
        _server.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return _server.isListening(); }

    // Stops answering: connections to the port are refused, as by a server that is down.
    void stop() {
        _port = _server.serverPort();
        _server.close();
    }
    // Answers again on the port it had before stop().
    bool restart() { return _server.listen(QHostAddress::LocalHost, _port); }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    quint16 port() const { return _server.isListening() ? _server.serverPort() : _port; }

    // Pages are served with every key of `replacements` replaced by its value, as they are asked.
    void addPage(const QString& path, const QString& html) { _pages.insert(path, html); }
    // Answers `path` with this HTTP status line ("503 Service Unavailable") and `html` (which
    // may be empty) in place of its page, until cleared with an empty status.
    void setAnswer(const QString& path, const QByteArray& status, const QString& html = {}) {
        if (status.isEmpty())
            _answers.remove(path);
        else
            _answers.insert(path, {status, html});
    }
    void setReplacements(const QHash<QString, QString>& replacements) {
        _replacements = replacements;
    }
    const QStringList& userAgents() const { return _userAgents; }
    // Answers HEAD with "501 Not Implemented", as a server with a GET handler only does.
    void refuseHead() { _refuseHead = true; }

private:
    void _serve(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = _requests[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;  // headers not complete yet
            const QList<QByteArray> lines = request.split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            for (const QByteArray& line : lines) {
                if (line.toLower().startsWith("user-agent:"))
                    _userAgents << QString::fromUtf8(line.mid(11).trimmed());
            }
            const QString path = QUrl(QString::fromUtf8(requestLine.value(1))).path();
            const auto page = _pages.constFind(path);
            QString html = page == _pages.cend() ? QStringLiteral("not found") : *page;
            QByteArray status = page == _pages.cend() ? "404 Not Found" : "200 OK";
            if (const auto answer = _answers.constFind(path); answer != _answers.cend())
                std::tie(status, html) = *answer;
            if (_refuseHead && requestLine.value(0) == "HEAD")
                std::tie(status, html) = std::pair<QByteArray, QString>("501 Not Implemented", {});
            for (auto it = _replacements.cbegin(); it != _replacements.cend(); ++it)
                html.replace(it.key(), it.value());
            const QByteArray body = html.toUtf8();
            socket->write("HTTP/1.1 " + status +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store"
                          "\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            _requests.remove(socket);
            socket->disconnectFromHost();
        });
    }

    QTcpServer _server;
    quint16 _port = 0;
    QHash<QString, QString> _pages;
    QHash<QString, QString> _replacements;
    QHash<QString, std::pair<QByteArray, QString>> _answers;
    QHash<QTcpSocket*, QByteArray> _requests;
    QStringList _userAgents;
    bool _refuseHead = false;
};

}  // namespace printchannel::test
