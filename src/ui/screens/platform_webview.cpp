#include "ui/screens/platform_webview.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <algorithm>

#include "bridge/web_message_failure.h"

namespace printchannel {

namespace {

// Name under which pages find the host object on the channel; the shim uses the same name.
constexpr auto kHostObjectName = "printChannelHost";

QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript documentCreationScript(const QString& name, const QString& source,
                                        QWebEngineScript::ScriptWorldId world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    return script;
}

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

// The offline page's text, bundled with the screens; offlinePageHtml fills it in.
constexpr auto kOfflinePage = ":/PrintChannel/screens/offline_page.html";

// Chromium's net error codes that the offline page puts in words.
constexpr int kErrAborted = -3;
constexpr int kErrTimedOut = -7;
constexpr int kErrConnectionClosed = -100;
constexpr int kErrConnectionReset = -101;
constexpr int kErrConnectionRefused = -102;
constexpr int kErrConnectionFailed = -104;
constexpr int kErrNameNotResolved = -105;
constexpr int kErrInternetDisconnected = -106;
constexpr int kErrAddressUnreachable = -109;
constexpr int kErrConnectionTimedOut = -118;
constexpr int kErrNameResolutionFailed = -137;
constexpr int kErrNetworkChanged = -21;
constexpr int kErrEmptyResponse = -324;

}  // namespace

QString loadFailureText(int errorDomain, int errorCode, const QString& errorString) {
    switch (errorCode) {
        case kErrInternetDisconnected:
            return QStringLiteral("This computer is not connected to a network.");
        case kErrNameNotResolved:
        case kErrNameResolutionFailed:
            return QStringLiteral(
                "The server's name could not be looked up: the network or its name service is "
                "down, or the address is misspelt.");
        case kErrConnectionRefused:
            return QStringLiteral(
                "The server refused the connection: it is down or restarting.");
        case kErrTimedOut:
        case kErrConnectionTimedOut:
            return QStringLiteral("The server did not answer in time.");
        case kErrConnectionFailed:
        case kErrAddressUnreachable:
        case kErrNetworkChanged:
            return QStringLiteral("The server cannot be reached from this network.");
        case kErrConnectionClosed:
        case kErrConnectionReset:
        case kErrEmptyResponse:
            return QStringLiteral("The connection to the server broke off.");
        default:
            break;
    }
    if (errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("The server answered with HTTP status %1: it is busy or restarting.")
            .arg(errorCode);
    if (errorDomain == QWebEngineLoadingInfo::CertificateErrorDomain)
        return QStringLiteral(
            "The server's security certificate was not accepted; check this computer's date "
            "and time.");
    const QString detail = errorString.isEmpty() ? QString::number(errorCode) : errorString;
    return QStringLiteral("The page could not be loaded (%1).").arg(detail);
}

bool isTransientHttpStatus(int status) {
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

QString offlinePageHtml(const QUrl& address, const QString& reason, int retrySeconds) {
    QString html = readResource(QString::fromLatin1(kOfflinePage));
    const QString shownAddress = address.toString(QUrl::FullyEncoded);
    // Only a web address becomes a link; the page holds no other.
    const bool linked = address.scheme() == QLatin1String("http") ||
                        address.scheme() == QLatin1String("https");
    const QString link =
        linked ? QStringLiteral("<a href=\"%1\">Try now</a>").arg(shownAddress.toHtmlEscaped())
               : QString();
    // Each mark once, in one pass, so that a value holding a mark's name stays text.
    const QList<std::pair<QString, QString>> fills = {
        {QStringLiteral("{{address}}"), shownAddress.toHtmlEscaped()},
        {QStringLiteral("{{reason}}"), reason.toHtmlEscaped()},
        {QStringLiteral("{{retry}}"), QString::number(std::max(0, retrySeconds))},
        {QStringLiteral("{{link}}"), link},
    };
    QString out;
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype mark = html.indexOf(QLatin1String("{{"), at);
        if (mark < 0)
            break;
        out += QStringView(html).mid(at, mark - at);
        at = mark;
        for (const auto& [name, value] : fills) {
            if (QStringView(html).mid(mark).startsWith(name)) {
                out += value;
                at = mark + name.size();
                break;
            }
        }
        if (at == mark) {
            out += QLatin1String("{{");
            at += 2;
        }
    }
    out += QStringView(html).mid(at);
    return out;
}

bool isLocalAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("file");
}

QString printBridgeScript() {
    return QStringLiteral(
        "      window.PrintChannel = {\n"
        "        postMessage: function(msg) {\n"
        "          window.chrome.webview.postMessage(msg);\n"
        "        }\n"
        "      };\n"
        "    ");
}

QString webMessageEntryScript() {
    return readResource(QStringLiteral(":/PrintChannel/screens/web_message_entry.js"));
}

QString webMessageShimScript() {
    const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString shim = readResource(QStringLiteral(":/PrintChannel/screens/web_message_shim.js"));
    if (channel.isEmpty() || shim.isEmpty())
        return {};
    // One function scope keeps QWebChannel and the queue out of the page's globals.
    return QStringLiteral("(function () {\n") + channel + QStringLiteral("\n") + shim +
           QStringLiteral("\n})();\n");
}

QString wellFormedText(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.scheme().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() &&
           a.host(QUrl::FullyEncoded) == b.host(QUrl::FullyEncoded) &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

PlatformWebViewState::PlatformWebViewState(QObject* parent)
    : QObject(parent), _channel(new QQmlWebChannel(this)) {
    _channel->registerObject(QString::fromLatin1(kHostObjectName), &_host);
    connect(&_host, &WebMessageHost::posted, this, &PlatformWebViewState::deliver);
    connect(&_host, &WebMessageHost::postedNotText, this, &PlatformWebViewState::deliverNotText);
    connect(&_host, &WebMessageHost::printRequested, this, &PlatformWebViewState::deliverPrint);
    connect(&_host, &WebMessageHost::printNotTextRequested, this,
            &PlatformWebViewState::deliverPrintNotText);
    connect(&_host, &WebMessageHost::printersRequested, this,
            &PlatformWebViewState::deliverPrinters);
    connect(&_host, &WebMessageHost::jobsRequested, this, &PlatformWebViewState::deliverJobs);
    connect(&_host, &WebMessageHost::drawerRequested, this, &PlatformWebViewState::deliverDrawer);
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &PlatformWebViewState::_tryAgain);
}

PlatformWebViewState::~PlatformWebViewState() {
    // The host goes before the channel (a child, deleted by QObject later): unhook it first.
    _channel->deregisterObject(&_host);
}

void PlatformWebViewState::setUrl(const QUrl& url) {
    if (_url == url)
        return;
    _url = url;
    emit urlChanged();
}

void PlatformWebViewState::setUserAgent(const QString& userAgent) {
    if (_userAgent == userAgent)
        return;
    _userAgent = userAgent;
    emit userAgentChanged();
}

void PlatformWebViewState::setMessageHandler(WebMessageHandler* handler) {
    if (_messageHandler == handler)
        return;
    if (_messageHandler)
        disconnect(_messageHandler, &WebMessageHandler::pageEvent, this,
                   &PlatformWebViewState::deliverEvent);
    _messageHandler = handler;
    if (_messageHandler)
        connect(_messageHandler, &WebMessageHandler::pageEvent, this,
                &PlatformWebViewState::deliverEvent);
    emit messageHandlerChanged();
}

void PlatformWebViewState::deliverEvent(const QString& type, const QJsonObject& detail) {
    // Only the pages of the address in force hear the application's events.
    if (!_fromApplicationPage())
        return;
    QJsonObject event = detail;
    event.insert(QStringLiteral("event"), type);
    emit _host.eventRaised(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

void PlatformWebViewState::setUp(QObject* view) {
    if (_view || _isReady)
        return;  // one browser per view, set up once
    if (!view)
        return _fail("there is no browser view");

    auto* profile = view->property("profile").value<QQuickWebEngineProfile*>();
    if (!profile)
        return _fail("the browser has no profile");
    profile->setHttpUserAgent(_userAgent);

    auto* scripts = view->property("userScripts").value<QObject*>();
    if (!scripts)
        return _fail("the browser takes no user scripts");
    const QString entry = webMessageEntryScript();
    const QString shim = webMessageShimScript();
    if (entry.isEmpty() || shim.isEmpty())
        return _fail("the message shim cannot be read");
    // The message path runs in a world of its own, where the page's scripts cannot replace the
    // built-ins it uses; only the entry, which keeps what it needs when the document is created,
    // lives in the page's world. The scripts run in this order, before any script of the page:
    // the shim first, so that it already listens when the entry offers it their private channel;
    // the entry after the bridge, so that it can give the bridge's object its promises.
    for (const auto& script :
         {documentCreationScript(QStringLiteral("printchannel-message-shim"), shim,
                                 QWebEngineScript::ApplicationWorld),
          documentCreationScript(QStringLiteral("printchannel-print-bridge"),
                                 printBridgeScript(), QWebEngineScript::MainWorld),
          documentCreationScript(QStringLiteral("printchannel-message-entry"), entry,
                                 QWebEngineScript::MainWorld)}) {
        if (!QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script)))
            return _fail("a script cannot be added");
    }

    if (!view->setProperty("webChannelWorld", uint(QWebEngineScript::ApplicationWorld)) ||
        !view->setProperty("webChannel", QVariant::fromValue(_channel)))
        return _fail("the message channel cannot be attached");

    if (!_url.isValid() || _url.isRelative())
        return _fail("there is no valid address to open");
    if (!connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
                 SLOT(_onLoadingChanged(QWebEngineLoadingInfo))) ||
        !connect(view, SIGNAL(navigationRequested(QWebEngineNavigationRequest*)), this,
                 SLOT(_onNavigationRequested(QWebEngineNavigationRequest*))))
        return _fail("the browser does not report its loads");
    if (!view->setProperty("url", _url))
        return _fail("the navigation was refused");

    _view = view;
    _isReady = true;
    emit isReadyChanged();
}

// Only the configured application may print; a page reached by a link or a redirect may not.
bool PlatformWebViewState::_fromApplicationPage() const {
    return _view && isSameOrigin(_view->property("url").toUrl(), _url);
}

void PlatformWebViewState::deliver(const QString& text) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handleWebMessage(wellFormedText(text));
}

void PlatformWebViewState::deliverNotText(const QString& kind) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handleFailedMessage(
            QString::fromStdString(notTextMessageFailure(kind.toStdString())));
}

WebMessageHandler::Answer PlatformWebViewState::_answerTo(const QString& document, int id) {
    const QPointer<PlatformWebViewState> self(this);
    return [self, document, id](const QJsonObject& answer) {
        // The page may have moved on meanwhile: a page of another origin hears nothing.
        if (!self || !self->_fromApplicationPage())
            return;
        QJsonObject withId = answer;
        withId.insert(QStringLiteral("id"), id);
        emit self->_host.answered(
            document, QString::fromUtf8(QJsonDocument(withId).toJson(QJsonDocument::Compact)));
    };
}

void PlatformWebViewState::deliverPrint(const QString& document, int id, const QString& text,
                                        bool dialog, const QString& pageId) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handlePrintRequest(wellFormedText(text), dialog, pageId,
                                            _answerTo(document, id));
}

void PlatformWebViewState::deliverPrintNotText(const QString& document, int id,
                                               const QString& kind, bool dialog) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handleFailedPrintRequest(
            QString::fromStdString(notTextMessageFailure(kind.toStdString())), dialog,
            _answerTo(document, id));
}

void PlatformWebViewState::deliverPrinters(const QString& document, int id) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handlePrintersRequest(_answerTo(document, id));
}

void PlatformWebViewState::deliverJobs(const QString& document, int id) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handleJobsRequest(_answerTo(document, id));
}

void PlatformWebViewState::deliverDrawer(const QString& document, int id, const QString& role) {
    if (_fromApplicationPage() && _messageHandler)
        _messageHandler->handleDrawerRequest(role, _answerTo(document, id));
}

// The application's own pages and local files open only where the application puts them: no
// page may take the window, or a frame of it, there. A configured address that is itself local
// (the bundled demo) keeps its own pages. The offline page is not in the history to go back to.
void PlatformWebViewState::_onNavigationRequested(QWebEngineNavigationRequest* request) {
    const QUrl target = request->url();
    const bool ownLocalPage = isLocalAddress(_url) && isSameOrigin(target, _url);
    const bool backToOfflinePage =
        target.scheme() == QLatin1String("data") &&
        request->navigationType() == QWebEngineNavigationRequest::BackForwardNavigation;
    if ((isLocalAddress(target) && !ownLocalPage) || backToOfflinePage)
        request->reject();
}

void PlatformWebViewState::setRetryTimings(RetryTimings timings) {
    _retryTimings = timings;
    _retryDelay = timings.first;
}

// A main-frame load of the application's origin that fails brings up the offline page, which
// stays until the address answers again; loads of other origins keep the browser's own page.
void PlatformWebViewState::_onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (!isSameOrigin(info.url(), _url)) {
        // The browser went on to another site (the offline page itself is a data: page): the
        // failed page is no longer ours to bring back, or a later try would take the browser
        // away from where it went.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
            info.url().scheme() != QLatin1String("data") && isOffline()) {
            _endOffline();
        }
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
        _endOffline();
        return;
    }
    // An aborted load was replaced by another navigation, and a page's own 4xx answer (not found,
    // not allowed) is the POS's to show; neither means that the server is out of reach. A 5xx,
    // 408 or 429 answer (often a proxy's page while the POS restarts) is retried.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        info.errorCode() == kErrAborted ||
        (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
         !isTransientHttpStatus(info.errorCode())))
        return;
    if (isOffline())  // the address answered the last try, yet the page failed again
        _retryDelay = std::min(_retryDelay * 2, _retryTimings.longest);
    _retryUrl = info.url();
    _failureText = loadFailureText(info.errorDomain(), info.errorCode(), info.errorString());
    // Leave the browser the failed navigation before starting another one.
    QTimer::singleShot(0, this, &PlatformWebViewState::_showOfflinePage);
}

// No failed page to bring back: no more tries, and the next failure starts from the shortest wait.
void PlatformWebViewState::_endOffline() {
    _retryUrl.clear();
    _retryTimer.stop();
    if (_probe)
        _probe->abort();
    _retryDelay = _retryTimings.first;
}

void PlatformWebViewState::_showOfflinePage() {
    if (!_view || _retryUrl.isEmpty())
        return;
    const auto seconds = int((_retryDelay.count() + 999) / 1000);
    // Loaded from its text, not from an address: no page can bring it up or feed it words.
    QMetaObject::invokeMethod(_view, "loadHtml",
                              Q_ARG(QString, offlinePageHtml(_retryUrl, _failureText, seconds)),
                              Q_ARG(QUrl, QUrl()));
    _retryTimer.start(_retryDelay);
}

// Asks the failed address for any answer, without the browser, so that the offline page stays
// in view; only an answer sends the browser back there. 501 and 405 to the check are answers: the
// page itself may load all the same.
void PlatformWebViewState::_tryAgain() {
    if (_retryUrl.isEmpty() || _probe)
        return;
    if (!_network)
        _network = new QNetworkAccessManager(this);
    QNetworkRequest request(_retryUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, _userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(_retryTimings.longest.count()));
    // Asked as the browser asks, with GET: servers without a HEAD handler answer HEAD with 501 and
    // would look down for good. The answer's status is all that counts, so the body is not read.
    _probe = _network->get(request);
    connect(_probe, &QNetworkReply::metaDataChanged, _probe, [reply = _probe.data()] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            reply->abort();
    });
    connect(_probe, &QNetworkReply::finished, this, [this, reply = _probe.data()] {
        reply->deleteLater();
        _probe.clear();
        if (_retryUrl.isEmpty())
            return;  // the page came back meanwhile
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool answered =
            reply->error() == QNetworkReply::NoError ||
            (status.isValid() && (!isTransientHttpStatus(status.toInt()) || status.toInt() == 501));
        if (answered) {
            if (_view)
                _view->setProperty("url", _retryUrl);
            return;  // a failure of that load brings the offline page back
        }
        _retryDelay = std::min(_retryDelay * 2, _retryTimings.longest);
        _showOfflinePage();
    });
}

void PlatformWebViewState::_fail(const char* step) {
    qWarning("PrintChannel: the web view could not be set up: %s", step);
}

}  // namespace printchannel
