#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <chrono>
#include <optional>

#include "ui/screens/web_message_handler.h"

class QNetworkAccessManager;
class QNetworkReply;
class QQmlWebChannel;

namespace printchannel {

// The page-side bridge that defines window.PrintChannel. Injected unchanged into every document.
QString printBridgeScript();

// The page's entry to the message path, injected into the page's world right after the bridge:
// it gives pages window.chrome.webview.postMessage and the bridge's promises (PrintChannel.print,
// .printers and .jobs), and hands each posted value and request to the shim over a channel that
// no script of the page can reach. Empty when it cannot be read from the resources.
QString webMessageEntryScript();

// The rest of the message path in the page: Qt's qwebchannel.js and our shim, injected into an
// isolated world whose built-ins pages cannot touch. Empty when a part of it cannot be read.
QString webMessageShimScript();

// `text` with each half of a surrogate pair that stands alone (a JavaScript string cut in the
// middle of an emoji holds one) replaced by U+FFFD, so that the handler gets well-formed text.
QString wellFormedText(QString text);

// True when both addresses have the same scheme, host and port (default ports filled in).
bool isSameOrigin(const QUrl& a, const QUrl& b);

// True for the addresses that only the application itself may open in the window: its own pages
// (qrc:) and local files.
bool isLocalAddress(const QUrl& url);

// What went wrong with a main-frame load, in words for the offline page. `errorDomain` and
// `errorCode` are those of QWebEngineLoadingInfo (Chromium's net error codes).
QString loadFailureText(int errorDomain, int errorCode, const QString& errorString);

// True for the HTTP answers that say the server cannot serve the page for now (5xx, 408, 429),
// as a proxy gives while the application behind it restarts; the page's own 4xx are none.
bool isTransientHttpStatus(int status);

// The page shown while the application's address cannot be reached, filled in here with the
// address, the reason and the seconds to the next try (all shown as plain text); it reads
// nothing from its own address.
QString offlinePageHtml(const QUrl& address, const QString& reason, int retrySeconds);

// How often the offline page tries the address again: after `first`, then each wait twice the
// last, up to `longest`.
struct RetryTimings {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{10000};
};

// The one object that the message path reaches over the web channel. It offers nothing but the
// posts and the requests that wait for an answer, so nothing can read or change the view's state
// through it.
class WebMessageHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A text that the page posted, as it stands.
    Q_INVOKABLE void postMessage(const QString& text) { emit posted(text); }
    // The page posted a value that is not a text; `kind` says what it was ("object", "null", …).
    Q_INVOKABLE void postNotText(const QString& kind) { emit postedNotText(kind); }

    // Requests that the page waits for. `document` is the asking document's own random token and
    // `id` the request's number in it; the answer carries both back.
    // `pageId` is the print's own id of the page (print(text, {id})); empty when none.
    Q_INVOKABLE void print(const QString& document, int id, const QString& text, bool dialog,
                           const QString& pageId) {
        emit printRequested(document, id, text, dialog, pageId);
    }
    Q_INVOKABLE void printNotText(const QString& document, int id, const QString& kind,
                                  bool dialog) {
        emit printNotTextRequested(document, id, kind, dialog);
    }
    Q_INVOKABLE void printers(const QString& document, int id) {
        emit printersRequested(document, id);
    }
    Q_INVOKABLE void jobs(const QString& document, int id) { emit jobsRequested(document, id); }
    Q_INVOKABLE void openDrawer(const QString& document, int id, const QString& role) {
        emit drawerRequested(document, id, role);
    }

Q_SIGNALS:
    void posted(const QString& text);
    void postedNotText(const QString& kind);
    void printRequested(const QString& document, int id, const QString& text, bool dialog,
                        const QString& pageId);
    void printNotTextRequested(const QString& document, int id, const QString& kind, bool dialog);
    void printersRequested(const QString& document, int id);
    void jobsRequested(const QString& document, int id);
    void drawerRequested(const QString& document, int id, const QString& role);
    // To the page: the answer to request `id` of `document`, a JSON text.
    void answered(const QString& document, const QString& answer);
    // To every document of the page: an event, a JSON text with its type under "event".
    void eventRaised(const QString& event);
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

    // One text that the page posted, as the channel delivers it. It goes to the message handler,
    // which is not awaited, only while the view's top-level page is on the origin of `url`;
    // messages that find no handler are dropped.
    void deliver(const QString& text);
    // The same for a posted value that is not a text: the handler is told why it cannot print.
    void deliverNotText(const QString& kind);
    // Requests that the page waits for, handed on under the same rule. Their answers go back only
    // to the document that asked, and only while the top-level page is still on the origin of
    // `url`; a page of another origin gets no answer at all.
    void deliverPrint(const QString& document, int id, const QString& text, bool dialog,
                      const QString& pageId);
    void deliverPrintNotText(const QString& document, int id, const QString& kind, bool dialog);
    void deliverPrinters(const QString& document, int id);
    void deliverJobs(const QString& document, int id);
    void deliverDrawer(const QString& document, int id, const QString& role);
    void deliverEvent(const QString& type, const QJsonObject& detail);

    void setRetryTimings(RetryTimings timings);
    // True while the offline page stands in for a page of `url`'s origin that failed to load.
    bool isOffline() const { return !_retryUrl.isEmpty(); }
    // What the offline page says went wrong; empty while it is not shown.
    QString offlineReason() const { return isOffline() ? _failureText : QString(); }

Q_SIGNALS:
    void urlChanged();
    void userAgentChanged();
    void isReadyChanged();
    void messageHandlerChanged();

private Q_SLOTS:
    void _onLoadingChanged(const QWebEngineLoadingInfo& info);
    void _onNavigationRequested(QWebEngineNavigationRequest* request);

private:
    void _fail(const char* step);
    bool _fromApplicationPage() const;
    WebMessageHandler::Answer _answerTo(const QString& document, int id);
    void _endOffline();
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
