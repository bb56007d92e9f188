/*
 * Connects a QML web engine view to the print host so that a web application can send print
 * messages. setUp() injects a message shim and a print bridge script at document creation,
 * attaches a QQmlWebChannel that carries the host object, and opens _url. It reads the URL and
 * user agent, so setUrl() and setUserAgent() come first, and once it has succeeded later calls do
 * nothing. Messages the host object posts reach deliver(), which passes them on only while the
 * view shows a page of the configured origin.
 */
#include "screens/platform_webview.h"

#include <QFile>
#include <QMetaObject>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QVariant>
#include <QWebEngineScript>

#include "screens/web_message_text.h"

namespace printchannel {

namespace {

// Name under which pages find the host object on the channel; the shim uses the same name.
constexpr auto kHostObjectName = "printChannelHost";

// Returns an empty string when the file cannot be opened, and callers treat that as a missing
// resource.
QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Runs as soon as each document is created, in the page's own JavaScript world, so the page's code
// can reach what the script defines.
QWebEngineScript documentCreationScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    return script;
}

// This is the port counted when a URL names none, so an https URL without a port matches the same
// URL with port 443. Other schemes give -1 on both sides.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

}  // namespace

QString printBridgeScript() {
    return QStringLiteral(
        "      window.PrintChannel = {\n"
        "        postMessage: function(msg) {\n"
        "          window.chrome.webview.postMessage(msg);\n"
        "        }\n"
        "      };\n"
        "    ");
}

// Returns an empty string when either resource is missing or empty, and setUp() then fails.
QString webMessageShimScript() {
    const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString shim = readResource(QStringLiteral(":/PrintChannel/screens/web_message_shim.js"));
    if (channel.isEmpty() || shim.isEmpty())
        return {};
    // One function scope keeps QWebChannel and the queue out of the page's globals.
    return QStringLiteral("(function () {\n") + channel + QStringLiteral("\n") + shim +
           QStringLiteral("\n})();\n");
}

// The JSON crosses as UTF-8 through toStdString. When renderWebMessage gives nothing, no message
// is emitted.
std::optional<QString> webMessageText(const QString& json) {
    const std::optional<std::string> text = renderWebMessage(json.toStdString());
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

// Origins match only when the scheme (case-insensitive), the encoded host and the effective port
// all agree. An invalid URL, or one without a scheme, matches nothing.
bool isSameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.scheme().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() &&
           a.host(QUrl::FullyEncoded) == b.host(QUrl::FullyEncoded) &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

// The host lives inside this object and is registered on the channel by name. Everything it posts
// goes to deliver().
PlatformWebViewState::PlatformWebViewState(QObject* parent)
    : QObject(parent), _channel(new QQmlWebChannel(this)) {
    _channel->registerObject(QString::fromLatin1(kHostObjectName), &_host);
    connect(&_host, &WebMessageHost::posted, this, &PlatformWebViewState::deliver);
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

// The user agent is applied to the profile only in setUp(), so a later change is stored and
// signalled but has no effect on the browser.
void PlatformWebViewState::setUserAgent(const QString& userAgent) {
    if (_userAgent == userAgent)
        return;
    _userAgent = userAgent;
    emit userAgentChanged();
}

// Each step stops at the first failure. Only a full run sets _view and isReady, so after a failed
// call deliver() drops every message.
void PlatformWebViewState::setUp(QObject* view) {
    if (_view || _isReady)
        return;  // one browser per view, set up once
    if (!view)
        return _fail("there is no browser view");

    auto* profile = view->property("profile").value<QQuickWebEngineProfile*>();
    if (!profile)
        return _fail("the browser has no profile");
    profile->setHttpUserAgent(_userAgent);

    // insert is invoked by name, and invokeMethod returns false when the object has no such method
    // taking a QWebEngineScript.
    auto* scripts = view->property("userScripts").value<QObject*>();
    if (!scripts)
        return _fail("the browser takes no user scripts");
    const QString shim = webMessageShimScript();
    if (shim.isEmpty())
        return _fail("the message shim cannot be read");
    // The shim first: the bridge calls window.chrome.webview.postMessage, which the shim defines.
    for (const auto& script :
         {documentCreationScript(QStringLiteral("printchannel-message-shim"), shim),
          documentCreationScript(QStringLiteral("printchannel-print-bridge"),
                                 printBridgeScript())}) {
        if (!QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script)))
            return _fail("a script cannot be added");
    }

    if (!view->setProperty("webChannel", QVariant::fromValue(_channel)))
        return _fail("the message channel cannot be attached");

    // Navigation comes last, once the scripts and channel are in place, so the first page already
    // has them.
    if (!_url.isValid() || _url.isRelative())
        return _fail("there is no valid address to open");
    if (!view->setProperty("url", _url))
        return _fail("the navigation was refused");

    _view = view;
    _isReady = true;
    emit isReadyChanged();
}

// Compares the view's current URL with _url for each message, so printing stops as soon as the
// view leaves the configured origin.
void PlatformWebViewState::deliver(const QString& json) {
    if (!_view)
        return;
    // Only the configured application may print; a page reached by a link or a redirect may not.
    if (!isSameOrigin(_view->property("url").toUrl(), _url))
        return;
    if (const auto text = webMessageText(json))
        emit message(*text);
}

// Only logs the step and changes no state.
void PlatformWebViewState::_fail(const char* step) {
    qWarning("PrintChannel: the web view could not be set up: %s", step);
}

}  // namespace printchannel
