#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <chrono>
#include <optional>

#include "ui/screens/web_message_handler.h"

class QNetworkAccessManager;
class QNetworkReply;
class QQmlWebChannel;

namespace printchannel {

// The page-side bridge that defines window.PrintChannel. Injected unchanged into every document.
QString printBridgeScript();

// The script injected before the bridge: Qt's qwebchannel.js and our shim, which gives pages
// window.chrome.webview.postMessage. Empty when a part of it cannot be read from the resources.
QString webMessageShimScript();

// The text handed to the message handler for one web message in its JSON form: a string as it
// stands, any other value rendered generically (see renderWebMessage). std::nullopt when the JSON
// cannot be decoded or nests deeper than maxMessageDepth: such a message is dropped.
std::optional<QString> webMessageText(const QString& json);

// True when both addresses have the same scheme, host and port (default ports filled in).
bool isSameOrigin(const QUrl& a, const QUrl& b);

// What went wrong with a main-frame load, in words for the offline page. `errorDomain` and
// `errorCode` are those of QWebEngineLoadingInfo (Chromium's net error codes).
QString loadFailureText(int errorDomain, int errorCode, const QString& errorString);

// True for the HTTP answers that say the server cannot serve the page for now (5xx, 408, 429),
// as a proxy gives while the application behind it restarts; the page's own 4xx are none.
bool isTransientHttpStatus(int status);

// The bundled page shown while the application's address cannot be reached: it names the
// address and the reason and counts down to the next try.
QUrl offlinePageUrl(const QUrl& address, const QString& reason, int retrySeconds);

// How often the offline page tries the address again: after `first`, then each wait twice the
// last, up to `longest`.
struct RetryTimings {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{10000};
};

// The one object that pages reach over the web channel. It offers nothing but postMessage, so a
// page cannot read or change the view's state through it.
class WebMessageHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QString& json) { emit posted(json); }

Q_SIGNALS:
    void posted(const QString& json);
};

// The state behind PlatformWebView.qml: sets the browser up in a fixed order (user agent, message
// shim, print bridge, message channel, navigation) and hands each web message's text straight to
// its message handler.
class PlatformWebViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString userAgent READ userAgent WRITE setUserAgent NOTIFY userAgentChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(WebMessageHandler* messageHandler READ messageHandler WRITE setMessageHandler
                   NOTIFY messageHandlerChanged)

public:
    explicit PlatformWebViewState(QObject* parent = nullptr);
    ~PlatformWebViewState() override;

    QUrl url() const { return _url; }
    void setUrl(const QUrl& url);
    QString userAgent() const { return _userAgent; }
    void setUserAgent(const QString& userAgent);
    bool isReady() const { return _isReady; }
    // Taken afresh for each message; nullptr once the handler has been destroyed.
    WebMessageHandler* messageHandler() const { return _messageHandler; }
    void setMessageHandler(WebMessageHandler* handler);

    // Runs the set-up on `view`, a WebEngineView. On a failed step it writes one line to standard
    // error and stops; the view then never becomes ready.
    Q_INVOKABLE void setUp(QObject* view);

    // One web message in its JSON form, as the channel delivers it. Its text goes to the message
    // handler, which is not awaited, only while the view's top-level page is on the origin of
    // `url`; undecodable messages, and messages that find no handler, are dropped.
    void deliver(const QString& json);

    void setRetryTimings(RetryTimings timings);
    // True while the offline page stands in for a page of `url`'s origin that failed to load.
    bool isOffline() const { return !_retryUrl.isEmpty(); }

Q_SIGNALS:
    void urlChanged();
    void userAgentChanged();
    void isReadyChanged();
    void messageHandlerChanged();

private Q_SLOTS:
    void _onLoadingChanged(const QWebEngineLoadingInfo& info);

private:
    void _fail(const char* step);
    void _showOfflinePage();
    void _tryAgain();

    // The load failure that the offline page stands in for; empty while none does.
    QUrl _retryUrl;
    QString _failureText;
    RetryTimings _retryTimings;
    std::chrono::milliseconds _retryDelay = _retryTimings.first;
    QTimer _retryTimer;
    QNetworkAccessManager* _network = nullptr;
    QPointer<QNetworkReply> _probe;

    QUrl _url;
    QString _userAgent;
    bool _isReady = false;
    QPointer<WebMessageHandler> _messageHandler;
    QPointer<QObject> _view;
    WebMessageHost _host;
    QQmlWebChannel* _channel = nullptr;
};

}  // namespace printchannel
