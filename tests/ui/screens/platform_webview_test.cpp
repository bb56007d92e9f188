// The web view and its print bridge: message decoding and origins as tables, then the real
// browser loading pages that a local server of the test serves on 127.0.0.1.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <memory>
#include <utility>

#include "local_page_server.h"
#include "test_pages.h"
#include "bridge/web_message_failure.h"
#include "ui/screens/platform_webview.h"
#include "ui/screens/web_message_handler.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using printchannel::test::LocalPageServer;
using printchannel::test::browserTimeoutMs;
using printchannel::test::testPage;

namespace {

const QString kUserAgent = QStringLiteral("Mozilla/5.0 (Mobile; Qt WebView) AppleWebKit/537.36");
// A page that says where it is through the bridge, so that a message proves the bridge and the
// origin lock at that page.
const QString kPosPage = QStringLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>POS</title></head><body><script>"
    "window.PrintChannel.postMessage('at ' + location.pathname);</script></body></html>");

QQuickItem* browserOf(QObject* view) {
    for (QQuickItem* item : view->findChildren<QQuickItem*>()) {
        if (item->property("profile").isValid())
            return item;
    }
    return nullptr;
}

// The text of the offline page when the browser shows it (the application loads it from its
// text, so it has a data: address); empty otherwise.
std::optional<QString> offlinePageText(QQuickItem* browser) {
    const QUrl url = browser->property("url").toUrl();
    if (url.scheme() != QLatin1String("data") ||
        browser->property("title").toString() != QLatin1String("The POS cannot be reached"))
        return std::nullopt;
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    const QByteArray head = encoded.left(comma);
    const QByteArray data = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    return QString::fromUtf8(head.endsWith(";base64") ? QByteArray::fromBase64(data) : data);
}

// A message handler that adds each text it is handed, after its tag, to a list that outlives it;
// a failed message as "failed: " and its failure.
class RecordingHandler : public WebMessageHandler {
public:
    RecordingHandler(QStringList& log, QString tag) : _log(&log), _tag(std::move(tag)) {}
    void handleWebMessage(const QString& message) override { *_log << _tag + message; }
    void handleFailedMessage(const QString& failure) override {
        *_log << _tag + QStringLiteral("failed: ") + failure;
    }
    // A print resolves with the text it was given; one that is no text rejects with its failure.
    void handlePrintRequest(const QString& message, bool dialog, const QString& pageId,
                            Answer answer) override {
        const QString id = pageId.isEmpty() ? QString() : QStringLiteral("[%1]").arg(pageId);
        *_log << _tag + (dialog ? QStringLiteral("print") : QStringLiteral("quiet print")) + id +
                     QStringLiteral(": ") + message;
        answer({{QStringLiteral("ok"), true},
                {QStringLiteral("value"), QJsonObject{{QStringLiteral("status"), message}}}});
    }
    void handleFailedPrintRequest(const QString& failure, bool, Answer answer) override {
        *_log << _tag + QStringLiteral("print failed: ") + failure;
        answer({{QStringLiteral("ok"), false},
                {QStringLiteral("code"), QStringLiteral("invalid-message")},
                {QStringLiteral("message"), failure}});
    }
    void handlePrintersRequest(Answer answer) override {
        *_log << _tag + QStringLiteral("printers");
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), QJsonArray{}}});
    }
    void handleJobsRequest(Answer answer) override {
        *_log << _tag + QStringLiteral("jobs");
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), QJsonArray{}}});
    }
    void handleDrawerRequest(const QString& role, Answer answer) override {
        *_log << _tag + QStringLiteral("drawer ") + role;
        answer({{QStringLiteral("ok"), true},
                {QStringLiteral("value"), QJsonObject{{QStringLiteral("role"), role}}}});
    }

private:
    QStringList* _log;
    QString _tag;
};

// A RecordingHandler that keeps each print's answer, with its print's text, for the test to give.
class HoldingHandler : public RecordingHandler {
public:
    using RecordingHandler::RecordingHandler;
    void handlePrintRequest(const QString& message, bool, const QString&, Answer answer) override {
        held.append({message, std::move(answer)});
    }
    // Answers the held print `index` as printed, with its text as the status.
    void answerPrinted(qsizetype index) {
        held[index].second({{QStringLiteral("ok"), true},
                            {QStringLiteral("value"),
                             QJsonObject{{QStringLiteral("status"), held[index].first}}}});
    }

    QList<std::pair<QString, Answer>> held;
};

// A PlatformWebView on `url` in an 800x600 window of its own, as the tests below show it.
struct WebViewWindow {
    explicit WebViewWindow(const QUrl& url)
        : view(component.createWithInitialProperties(
              {{QStringLiteral("url"), url}, {QStringLiteral("userAgent"), kUserAgent}})) {
        window.resize(800, 600);
    }

    // Puts the view into the window and shows it.
    void show() {
        auto* item = qobject_cast<QQuickItem*>(view.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(800, 600));
        window.show();
    }

    QQmlEngine engine;
    QQmlComponent component{&engine,
                            QUrl(QStringLiteral("qrc:/PrintChannel/screens/PlatformWebView.qml"))};
    QQuickWindow window;
    std::unique_ptr<QObject> view;
};

// Sets `handler` as the view's message handler, as the home screen does.
bool setMessageHandler(QObject* view, WebMessageHandler* handler) {
    return view->setProperty("messageHandler", QVariant::fromValue(handler));
}

}  // namespace

class PlatformWebViewTest : public QObject {
    Q_OBJECT

private slots:
    void notTextFailure_data();
    void notTextFailure();
    void origin_data();
    void origin();
    void bridgeScript();
    void failedSetUpKeepsSpinnerAndSaysSo();
    void pagesPostThroughTheBridge();
    void pagesThatReplaceBuiltInsStillPost();
    void pagesCannotReachTheBridgesChannel();
    void answersGoOnlyToTheDocumentThatAsked();
    void pagesHearPrinterStateEvents();
    void messagesGoToTheHandlerOfTheMoment();
    void offlinePageTakesItsTextOnlyFromTheApplication();
    void pagesCannotOpenLocalPages_data();
    void pagesCannotOpenLocalPages();
    void loadFailureText_data();
    void loadFailureText();
    void offlinePageStandsInUntilTheServerAnswers();
    void aServerWithoutHeadBringsThePageBack();
    void transientHttpStatus_data();
    void transientHttpStatus();
    void unavailableServerIsRetriedUntilItServesThePage_data();
    void unavailableServerIsRetriedUntilItServesThePage();
};

void PlatformWebViewTest::notTextFailure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("posted");

    QTest::newRow("object") << "object" << "an object";
    QTest::newRow("array") << "array" << "an array";
    QTest::newRow("number") << "number" << "a number";
    QTest::newRow("big integer") << "bigint" << "a number";
    QTest::newRow("null") << "null" << "null";
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("nothing") << "undefined" << "nothing (undefined)";
    QTest::newRow("function") << "function" << "a function";
    // A page can send its own words; they are never repeated.
    QTest::newRow("unknown word") << "<b>Printer \"Bar\" is fine</b>"
                                  << "a value that is not a text";
}

void PlatformWebViewTest::notTextFailure() {
    QFETCH(QString, kind);
    QFETCH(QString, posted);
    QCOMPARE(QString::fromStdString(notTextMessageFailure(kind.toStdString())),
             QStringLiteral("The print message must be a JSON text; the page posted %1.").arg(posted));
}

void PlatformWebViewTest::origin_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("same");

    QTest::newRow("other path, query, fragment") << "https://pos.example.com/orders/7?x=1#top"
                                                 << "https://pos.example.com" << true;
    QTest::newRow("explicit default port") << "https://pos.example.com:443/"
                                           << "https://pos.example.com" << true;
    QTest::newRow("host case") << "https://POS.Example.com/"
                               << "https://pos.example.com" << true;
    QTest::newRow("other host") << "https://evil.example.net/"
                                << "https://pos.example.com" << false;
    QTest::newRow("subdomain") << "https://a.pos.example.com/"
                               << "https://pos.example.com" << false;
    QTest::newRow("other scheme") << "http://pos.example.com/"
                                  << "https://pos.example.com" << false;
    QTest::newRow("other port") << "https://pos.example.com:8443/"
                                << "https://pos.example.com" << false;
    QTest::newRow("loopback ports") << "http://127.0.0.1:5001/a"
                                    << "http://127.0.0.1:5002/a" << false;
    QTest::newRow("bundled page") << "qrc:/demo/index.html"
                                  << "qrc:/demo/index.html" << true;
    QTest::newRow("blank page") << "about:blank"
                                << "https://pos.example.com" << false;
    QTest::newRow("nothing configured") << "https://pos.example.com/"
                                        << "" << false;
    QTest::newRow("no page yet") << ""
                                 << "https://pos.example.com" << false;
}

void PlatformWebViewTest::origin() {
    QFETCH(QString, page);
    QFETCH(QString, configured);
    QFETCH(bool, same);
    QCOMPARE(isSameOrigin(QUrl(page), QUrl(configured)), same);
}

void PlatformWebViewTest::bridgeScript() {
    const QString script = printBridgeScript();
    QCOMPARE(script.size(), 140);
    const QStringList lines = script.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 6);
    const int indents[] = {6, 8, 10, 8, 6, 4};
    for (int i = 0; i < 6; ++i) {
        const qsizetype indent = lines[i].size() - lines[i].trimmed().size();
        QCOMPARE(indent, indents[i]);
    }
    QVERIFY(lines[5].trimmed().isEmpty());
    // Its helper must be readable, or no page could ever post.
    QVERIFY(webMessageEntryScript().contains(QStringLiteral("window.chrome.webview")));
    QVERIFY(webMessageShimScript().contains(QStringLiteral("QWebChannel")));
}

void PlatformWebViewTest::failedSetUpKeepsSpinnerAndSaysSo() {
    PlatformWebViewState state;
    state.setUrl(QUrl(QStringLiteral("https://pos.example.com")));
    QObject notABrowser;
    QTest::ignoreMessage(
        QtWarningMsg, "PrintChannel: the web view could not be set up: the browser has no profile");
    state.setUp(&notABrowser);
    QVERIFY(!state.isReady());

    // In the real view: without an address to open, the spinner stays and the browser never shows.
    QQmlEngine engine;
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/PrintChannel/screens/PlatformWebView.qml")));
    QTest::ignoreMessage(
        QtWarningMsg,
        "PrintChannel: the web view could not be set up: there is no valid address to open");
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("userAgent"), kUserAgent}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    bool spinning = false;
    bool browserShown = true;
    for (QQuickItem* item : view->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickBusyIndicator"))
            spinning = item->property("running").toBool() && item->isVisible();
        if (item->property("profile").isValid())
            browserShown = item->isVisible();
    }
    QVERIFY(spinning);
    QVERIFY(!browserShown);
}

void PlatformWebViewTest::pagesPostThroughTheBridge() {
    LocalPageServer app;
    LocalPageServer elsewhere;
    QVERIFY(app.isListening() && elsewhere.isListening());

    // start -> second (same origin) -> elsewhere (other origin) -> back (same origin).
    app.addPage(QStringLiteral("/start"), testPage("start.html"));
    app.addPage(QStringLiteral("/second"), testPage("second.html"));
    elsewhere.addPage(QStringLiteral("/elsewhere"), testPage("elsewhere.html"));
    app.addPage(QStringLiteral("/back"), testPage("back.html"));
    app.setReplacements({{QStringLiteral("%ELSEWHERE%"), elsewhere.origin()}});
    elsewhere.setReplacements({{QStringLiteral("%APP%"), app.origin()}});

    WebViewWindow shown(app.url(QStringLiteral("/start")));
    const std::unique_ptr<QObject>& view = shown.view;
    QVERIFY2(view, qPrintable(shown.component.errorString()));
    QStringList received;
    RecordingHandler handler(received, QString());
    QVERIFY(setMessageHandler(view.get(), &handler));
    shown.show();

    const QStringList expected = {
        QStringLiteral("bridge before page: function function function"),
        kUserAgent,
        QStringLiteral("{\"receiptData\":{\"header\":{\"businessName\":\"Café \"Nizami\"\n\"}},"
                       "\"note\":\"Ünvan ş ə Плов \U0001F355 \\u0000 <b>&amp;</b>\"}"),
        QStringLiteral(
            "failed: The print message must be a JSON text; the page posted an object."),
        QStringLiteral("failed: The print message must be a JSON text; the page posted null."),
        QStringLiteral("failed: The print message must be a JSON text; the page posted an array."),
        QStringLiteral("first"),
        QStringLiteral("second"),
        QStringLiteral("second page: object"),
        QStringLiteral("back: ?bridge=object"),
    };
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), expected.size(), browserTimeoutMs);
    QCOMPARE(received, expected);
    // The user agent was in place before the very first request.
    QVERIFY(!app.userAgents().isEmpty());
    QCOMPARE(app.userAgents().first(), kUserAgent);
}

// Pages that replace built-ins, as libraries and careless or hostile pages do, before their first
// post or once the channel has long been connected: every post arrives whole, once, in order, and
// the promises of PrintChannel.print and .printers settle with the application's answer.
void PlatformWebViewTest::pagesThatReplaceBuiltInsStillPost() {
    struct Breaker {
        const char* name;
        const char* script;
    };
    const Breaker breakers[] = {
        {"Object.keys", "Object.keys = function () { return []; };"},
        {"Array push", "Array.prototype.push = function () { return 0; };"},
        // Leaves the element in place: a queue emptied with it never empties.
        {"Array shift", "Array.prototype.shift = function () { return this[0]; };"},
        {"Array splice", "Array.prototype.splice = function () { return []; };"},
        {"JSON", "JSON.stringify = function () { return '\"replaced\"'; };"
                 "JSON.parse = function () { return {}; };"},
        {"toJSON", "Array.prototype.toJSON = function () { return 'an array'; };"
                   "Object.defineProperty(Object.prototype, 'toJSON', {value: function () {"
                   " return 'an object'; }, writable: true, configurable: true});"
                   "String.prototype.toJSON = function () { return 'a string'; };"},
        {"call and apply", "Function.prototype.call = function () { throw new Error('no'); };"
                           "Function.prototype.apply = function () { throw new Error('no'); };"
                           "Reflect.apply = function () { throw new Error('no'); };"},
        {"Promise", "window.Promise = function () { throw new Error('no'); };"},
        {"timers", "window.setTimeout = function () {}; window.setInterval = function () {};"},
        {"events", "EventTarget.prototype.dispatchEvent = function () { return true; };"
                   "EventTarget.prototype.addEventListener = function () {};"
                   "window.CustomEvent = function () {}; window.Event = function () {};"},
        {"Array.isArray", "Array.isArray = function () { return true; };"},
        {"forged transport", "window.qt = {webChannelTransport: {send: function () {}}};"},
        {"prototype getters",
         "Object.defineProperty(Object.prototype, 'detail', {get: function () { return 'forged'; },"
         " configurable: true});"
         "Object.defineProperty(Object.prototype, 'bubbles', {get: function () { return true; },"
         " configurable: true});"},
        // Keys that an answer or a property descriptor may lack, read through the prototype.
        {"answer getters",
         "['id', 'ok', 'value', 'code', 'message', 'get', 'set', 'writable'].forEach("
         "function (key) { Object.defineProperty(Object.prototype, key, {__proto__: null,"
         " get: function () { return 'forged'; }, configurable: true}); });"},
        // A promise resolved with an object follows that object's then.
        {"then that forges",
         "Object.prototype.then = function (resolve) { resolve({status: 'forged'}); };"
         "Array.prototype.then = function (resolve) { resolve(['forged']); };"},
        {"then that never calls back",
         "Object.defineProperty(Object.prototype, 'then', {get: function () {"
         " return function () {}; }, configurable: true});"},
        {"message ports",
         "MessagePort.prototype.postMessage = function () {};"
         "Object.defineProperty(MessagePort.prototype, 'onmessage', {set: function () {},"
         " configurable: true});"
         "Object.defineProperty(MessageEvent.prototype, 'data', {get: function () {"
         " return '{\"id\":2,\"ok\":true,\"value\":{\"status\":\"forged\"}}'; },"
         " configurable: true});"
         "window.MessageChannel = function () {}; window.MessageEvent = function () {};"},
    };
    // %BREAK% replaces built-ins; %WHEN% says when. The page keeps its own timer beforehand.
    const QString page = QStringLiteral(R"(<!doctype html><html><head><meta charset="utf-8">
<script>
var later = window.setTimeout;
function post(message) { window.PrintChannel.postMessage(message); }
function breakBuiltIns() { %BREAK% }
function rest() {
  post('%ROW% {"receiptData":{"header":{"businessName":"Caf\u00e9 \u0259"}},"items":[1,"two"]}');
  post({table: 'T4'});
  post('%ROW% Pizza \ud83d');
  post('%ROW% last');
  var channel = window.PrintChannel;
  channel.print('%ROW% order', {dialog: false, id: 'T4/7\n1 \u0259'}).then(function (printed) {
    post('%ROW% resolved: ' + printed.status);
    return channel.print(['not', 'a', 'text']);
  }).then(null, function (error) {
    post('%ROW% rejected: ' + error.code + ': ' + error.message);
    return channel.printers();
  }).then(function (printers) {
    post('%ROW% printers: ' + printers.length);
    return channel.openDrawer({role: 'bar'});
  }).then(function (opened) {
    post('%ROW% drawer: ' + opened.role);
  });
}
%WHEN%
</script></head><body>page</body></html>)");
    const QString before = QStringLiteral("breakBuiltIns(); post('%ROW% first'); rest();");
    // Long after the first post has gone through the channel.
    const QString after = QStringLiteral(
        "post('%ROW% first'); later(function () { breakBuiltIns(); rest(); }, 1000);");

    LocalPageServer app;
    QVERIFY(app.isListening());
    QStringList paths;
    QList<QStringList> expected;
    for (const Breaker& breaker : breakers) {
        for (const bool afterConnect : {false, true}) {
            const QString row = QStringLiteral("[%1 %2]").arg(
                QString::fromLatin1(breaker.name),
                afterConnect ? QStringLiteral("after") : QStringLiteral("before"));
            const QString path = QStringLiteral("/page%1").arg(paths.size());
            app.addPage(path, QString(page)
                                  .replace(QStringLiteral("%WHEN%"), afterConnect ? after : before)
                                  .replace(QStringLiteral("%BREAK%"),
                                           QString::fromLatin1(breaker.script))
                                  .replace(QStringLiteral("%ROW%"), row));
            paths << path;
            expected << QStringList{
                row + QStringLiteral(" first"),
                row + QStringLiteral(R"( {"receiptData":{"header":{"businessName":"Café ə"}},)"
                                     R"("items":[1,"two"]})"),
                QStringLiteral(
                    "failed: The print message must be a JSON text; the page posted an object."),
                row + QStringLiteral(" Pizza \uFFFD"),  // half an emoji, as a cut text holds it
                row + QStringLiteral(" last"),
                QStringLiteral("quiet print[T4/7\n1 ə]: ") + row + QStringLiteral(" order"),
                row + QStringLiteral(" resolved: ") + row + QStringLiteral(" order"),
                QStringLiteral("print failed: The print message must be a JSON text; the page "
                               "posted an array."),
                row + QStringLiteral(" rejected: invalid-message: The print message must be a "
                                     "JSON text; the page posted an array."),
                QStringLiteral("printers"),
                row + QStringLiteral(" printers: 0"),
                QStringLiteral("drawer bar"),
                row + QStringLiteral(" drawer: bar"),
            };
        }
    }

    WebViewWindow shown(app.url(paths.first()));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    QStringList received;
    RecordingHandler handler(received, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));
    shown.show();
    QQuickItem* browser = browserOf(shown.view.get());
    QVERIFY(browser);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            browser->setProperty("url", app.url(paths[i]));
        QTRY_VERIFY2_WITH_TIMEOUT(received.size() >= expected[i].size(),
                                  qPrintable(expected[i].first() + QStringLiteral(": ") +
                                             received.join(QLatin1Char('|'))),
                                  browserTimeoutMs);
        QTest::qWait(100);  // nothing more comes: no post twice, no flood
        QCOMPARE(received, expected[i]);
        received.clear();
    }
}

// A page that listens for every event the bridge ever used, on the window and the document in the
// capture phase, from its first script on; that spies on every event's detail and data, every
// dispatch and every message sent over a port; and that forges answers and offers a channel of its
// own. It catches nothing of its post, its print or their answers, and no forgery reaches the
// application or settles its print.
void PlatformWebViewTest::pagesCannotReachTheBridgesChannel() {
    LocalPageServer app;
    QVERIFY(app.isListening());
    app.addPage(QStringLiteral("/pos"), QStringLiteral(R"(<!doctype html><html><head><script>
var seen = [];
var types = ['printchannel-connect', 'printchannel-message', 'printchannel-not-text',
             'printchannel-request', 'printchannel-answer', 'message', 'messageerror'];
[window, document].forEach(function (target) {
  types.forEach(function (type) {
    target.addEventListener(type, function (event) {
      seen.push(type + ' ' + event.detail + ' ' + event.data + ' ' + (event.ports || []).length);
    }, true);
  });
});
function spy(proto, name) {
  var real = Object.getOwnPropertyDescriptor(proto, name).get;
  Object.defineProperty(proto, name, {configurable: true, get: function () {
    var value = real.call(this);
    seen.push(name + ' ' + value);
    return value;
  }});
}
spy(CustomEvent.prototype, 'detail');
spy(MessageEvent.prototype, 'data');
var dispatch = EventTarget.prototype.dispatchEvent;
EventTarget.prototype.dispatchEvent = function (event) {
  seen.push('dispatched ' + event.type + ' ' + event.detail);
  return dispatch.call(this, event);
};
var sendOnPort = MessagePort.prototype.postMessage;
MessagePort.prototype.postMessage = function (message) {
  seen.push('sent ' + message);
  return sendOnPort.apply(this, arguments);
};

var channel = window.PrintChannel;
channel.postMessage('{"order":"SECRET-1"}');
var printing = channel.print('SECRET-2', {dialog: false, id: 'SECRET-3'});
// Answers for every number a page could guess, as the old events and as window messages, while
// the print waits for its own.
for (var id = 0; id < 10; ++id) {
  var forged = JSON.stringify({id: id, ok: true, value: {status: 'forged'}});
  [window, document].forEach(function (target) {
    target.dispatchEvent(new CustomEvent('printchannel-answer', {detail: forged}));
    target.dispatchEvent(new MessageEvent('message', {data: forged}));
  });
  window.postMessage(forged, '*');
}
var offersBefore = seen.filter(function (text) {
  return text.indexOf('printchannel-connect') === 0; }).length;
var own = new MessageChannel();
document.dispatchEvent(new MessageEvent('printchannel-connect', {ports: [own.port2]}));
own.port1.postMessage('post\nforged post');
own.port1.postMessage('request\n1\nprint\n1\n\nforged print');
printing.then(function (printed) {
  var caught = seen.filter(function (text) { return text.indexOf('SECRET') >= 0; });
  channel.postMessage('resolved: ' + printed.status + '; offers seen: ' + offersBefore +
                      '; caught: ' + (caught.join(' | ') || 'nothing'));
});
</script></head><body>POS</body></html>)"));

    WebViewWindow shown(app.url(QStringLiteral("/pos")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    QStringList received;
    RecordingHandler handler(received, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));
    shown.show();

    const QStringList expected = {
        QStringLiteral("{\"order\":\"SECRET-1\"}"),
        QStringLiteral("quiet print[SECRET-3]: SECRET-2"),
        QStringLiteral("resolved: SECRET-2; offers seen: 0; caught: nothing"),
    };
    QTRY_VERIFY2_WITH_TIMEOUT(received.size() >= expected.size(),
                              qPrintable(received.join(QLatin1Char('|'))), browserTimeoutMs);
    QTest::qWait(500);  // nothing that the page's own channel carried comes after
    QCOMPARE(received, expected);
}

// The application's printerstate events reach the listeners of the page, each with its own copy;
// a listener that was removed hears nothing, and one that throws keeps no other from hearing it.
void PlatformWebViewTest::pagesHearPrinterStateEvents() {
    LocalPageServer app;
    QVERIFY(app.isListening());
    const QString page = QStringLiteral(R"(<!doctype html><html><head><script>
var channel = window.PrintChannel;
function removed() { channel.postMessage('removed heard it'); }
channel.addEventListener('printerstate', function () { throw new Error('careless'); });
channel.addEventListener('printerstate', removed);
channel.addEventListener('printerstate', function (e) {
  e.state = 'forged';
});
channel.addEventListener('printerstate', function (e) {
  channel.postMessage(location.pathname + ' ' + e.type + ' ' + e.role + ' ' + e.printer + ' ' +
                      e.state + ' ' + e.drawer);
});
channel.removeEventListener('printerstate', removed);
channel.addEventListener('nosuchevent', removed);
channel.postMessage(location.pathname + ' listening');
</script></head><body>POS</body></html>)");
    app.addPage(QStringLiteral("/pos"), page);

    WebViewWindow shown(app.url(QStringLiteral("/pos")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    QStringList received;
    RecordingHandler handler(received, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));
    shown.show();
    QTRY_COMPARE_WITH_TIMEOUT(received, QStringList{"/pos listening"}, browserTimeoutMs);

    emit handler.pageEvent(QStringLiteral("printerstate"),
                           {{QStringLiteral("role"), QStringLiteral("receipt")},
                            {QStringLiteral("printer"), QStringLiteral("network:10.0.0.5")},
                            {QStringLiteral("state"), QStringLiteral("paper-out")},
                            {QStringLiteral("drawer"), QStringLiteral("open")}});
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, browserTimeoutMs);
    QCOMPARE(received.back(),
             QStringLiteral("/pos printerstate receipt network:10.0.0.5 paper-out open"));
    emit handler.pageEvent(QStringLiteral("printerstate"),
                           {{QStringLiteral("role"), QStringLiteral("kitchen")},
                            {QStringLiteral("printer"), QStringLiteral("spooler:Kitchen")},
                            {QStringLiteral("state"), QStringLiteral("ready")},
                            {QStringLiteral("drawer"), QJsonValue()}});
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, browserTimeoutMs);
    QCOMPARE(received.back(),
             QStringLiteral("/pos printerstate kitchen spooler:Kitchen ready null"));
}

// A print asked by one document whose answer comes only once another document of the same origin
// has taken its place, with its own print under the same number: the answer stays with the
// document that asked, and the new document's print waits for its own.
void PlatformWebViewTest::answersGoOnlyToTheDocumentThatAsked() {
    LocalPageServer app;
    QVERIFY(app.isListening());
    const QString page = QStringLiteral(
        "<!doctype html><html><head><script>"
        "var name = location.pathname;"
        "window.PrintChannel.print('print of ' + name).then(function (printed) {"
        " window.PrintChannel.postMessage(name + ' resolved: ' + printed.status); });"
        "</script></head><body>POS</body></html>");
    app.addPage(QStringLiteral("/first"), page);
    app.addPage(QStringLiteral("/second"), page);

    WebViewWindow shown(app.url(QStringLiteral("/first")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    QStringList received;
    HoldingHandler handler(received, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));
    shown.show();
    QQuickItem* browser = browserOf(shown.view.get());
    QVERIFY(browser);
    QTRY_COMPARE_WITH_TIMEOUT(handler.held.size(), 1, browserTimeoutMs);
    browser->setProperty("url", app.url(QStringLiteral("/second")));
    QTRY_COMPARE_WITH_TIMEOUT(handler.held.size(), 2, browserTimeoutMs);
    QCOMPARE(handler.held[0].first, QStringLiteral("print of /first"));
    QCOMPARE(handler.held[1].first, QStringLiteral("print of /second"));

    handler.answerPrinted(0);
    QTest::qWait(500);
    QCOMPARE(received, QStringList());
    handler.answerPrinted(1);
    QTRY_COMPARE_WITH_TIMEOUT(received,
                              QStringList{QStringLiteral("/second resolved: print of /second")},
                              browserTimeoutMs);
}

// The view calls the handler object itself, there and then, taking the handler it holds at each
// message; once that object is destroyed the view holds none, and messages are dropped.
void PlatformWebViewTest::messagesGoToTheHandlerOfTheMoment() {
    LocalPageServer app;
    QVERIFY(app.isListening());
    app.addPage(QStringLiteral("/pos"), kPosPage);
    app.addPage(QStringLiteral("/orders"), kPosPage);

    WebViewWindow shown(app.url(QStringLiteral("/pos")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    auto* state = shown.view->findChild<PlatformWebViewState*>();
    QVERIFY(state);
    QStringList log;
    auto first = std::make_unique<RecordingHandler>(log, QStringLiteral("first: "));
    state->setMessageHandler(first.get());
    QCOMPARE(shown.view->property("messageHandler").value<WebMessageHandler*>(), first.get());
    shown.show();
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{QStringLiteral("first: at /pos")},
                              browserTimeoutMs);

    // A message from the page's channel reaches the handler before deliver returns.
    state->deliver(QStringLiteral("direct"));
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.last(), QStringLiteral("first: direct"));

    // The handler's screen is gone: nothing is called on it.
    first.reset();
    QVERIFY(!state->messageHandler());
    state->deliver(QStringLiteral("dropped"));
    QCOMPARE(log.size(), 2);

    // A handler set later takes the messages from then on.
    RecordingHandler second(log, QStringLiteral("second: "));
    QVERIFY(setMessageHandler(shown.view.get(), &second));
    QQuickItem* browser = browserOf(shown.view.get());
    QVERIFY(browser);
    browser->setProperty("url", app.url(QStringLiteral("/orders")));
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 3, browserTimeoutMs);
    QCOMPARE(log.last(), QStringLiteral("second: at /orders"));
}

// Everything the offline page shows is text that the application put there, escaped; a link only
// for a web address.
void PlatformWebViewTest::offlinePageTakesItsTextOnlyFromTheApplication() {
    const QString html = offlinePageHtml(
        QUrl(QStringLiteral("https://pos.example.com/a?b=\"><script>alert(1)</script>")),
        QStringLiteral("<b>down</b> & {{address}}"), 7);
    QVERIFY(!html.contains(QStringLiteral("<script>alert")));
    QVERIFY(!html.contains(QStringLiteral("<b>down")));
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;down&lt;/b&gt; &amp; {{address}}")));
    QVERIFY(html.contains(QStringLiteral("let seconds = 7;")));
    QVERIFY(html.contains(QStringLiteral("<a href=\"https://pos.example.com/a?b=%22%3E%3Cscript")));
    QVERIFY(!html.contains(QStringLiteral("location")));  // nothing read from its own address

    const QString local = offlinePageHtml(QUrl(QStringLiteral("qrc:/demo/index.html")),
                                          QStringLiteral("gone"), 1);
    QVERIFY(!local.contains(QStringLiteral("<a ")));
}

void PlatformWebViewTest::pagesCannotOpenLocalPages_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("the offline page with words of the page's")
        << "qrc:/PrintChannel/screens/offline_page.html?address=https://evil.example&reason=Call";
    QTest::newRow("another page of the application") << "qrc:/PrintChannel/screens/AppWindow.qml";
    QTest::newRow("a local file") << "file:///etc/hostname";
}

// A page that sends the window to one of our own pages or to a local file stays where it is.
void PlatformWebViewTest::pagesCannotOpenLocalPages() {
    QFETCH(QString, target);
    LocalPageServer app;
    QVERIFY(app.isListening());
    app.addPage(QStringLiteral("/pos"),
                QStringLiteral("<!doctype html><html><head><script>"
                               "setTimeout(function () { location.href = '%TARGET%'; }, 0);"
                               "setTimeout(function () {"
                               " window.PrintChannel.postMessage('still here'); }, 1500);"
                               "</script></head><body>POS</body></html>"));
    app.setReplacements({{QStringLiteral("%TARGET%"), target}});

    WebViewWindow shown(app.url(QStringLiteral("/pos")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    QStringList received;
    RecordingHandler handler(received, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));
    shown.show();
    QQuickItem* browser = browserOf(shown.view.get());
    QVERIFY(browser);

    // Only a page that is still the POS page can say so.
    QTRY_COMPARE_WITH_TIMEOUT(received, QStringList{QStringLiteral("still here")},
                              browserTimeoutMs);
    QCOMPARE(browser->property("url").toUrl(), app.url(QStringLiteral("/pos")));
}

void PlatformWebViewTest::loadFailureText_data() {
    QTest::addColumn<int>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");

    using Info = QWebEngineLoadingInfo;
    QTest::newRow("refused") << int(Info::ConnectionErrorDomain) << -102
                             << "The server refused the connection: it is down or restarting.";
    QTest::newRow("no network") << int(Info::ConnectionErrorDomain) << -106
                                << "This computer is not connected to a network.";
    QTest::newRow("name") << int(Info::DnsErrorDomain) << -105
                          << "The server's name could not be looked up: the network or its name "
                             "service is down, or the address is misspelt.";
    QTest::newRow("timed out") << int(Info::ConnectionErrorDomain) << -118
                               << "The server did not answer in time.";
    QTest::newRow("certificate") << int(Info::CertificateErrorDomain) << -202
                                 << "The server's security certificate was not accepted; check "
                                    "this computer's date and time.";
    QTest::newRow("server unavailable")
        << int(Info::HttpStatusCodeDomain) << 503
        << "The server answered with HTTP status 503: it is busy or restarting.";
    QTest::newRow("anything else") << int(Info::HttpErrorDomain) << -320
                                   << "The page could not be loaded (net::ERR_INVALID_RESPONSE).";
}

void PlatformWebViewTest::loadFailureText() {
    QFETCH(int, domain);
    QFETCH(int, code);
    QFETCH(QString, words);
    QCOMPARE(printchannel::loadFailureText(domain, code,
                                           QStringLiteral("net::ERR_INVALID_RESPONSE")),
             words);
}

// The POS server is down at start: the offline page shows and the POS comes back by itself once
// the server answers; a later failure of another page of the POS does the same. A failure of
// another site keeps the browser's own page. The bridge and the origin lock work throughout.
void PlatformWebViewTest::offlinePageStandsInUntilTheServerAnswers() {
    LocalPageServer pos;
    LocalPageServer elsewhere;
    QVERIFY(pos.isListening() && elsewhere.isListening());
    pos.addPage(QStringLiteral("/pos"), kPosPage);
    pos.addPage(QStringLiteral("/orders"), kPosPage);
    pos.stop();
    elsewhere.stop();

    WebViewWindow shown(pos.url(QStringLiteral("/pos")));
    const std::unique_ptr<QObject>& view = shown.view;
    QVERIFY2(view, qPrintable(shown.component.errorString()));
    auto* state = view->findChild<PlatformWebViewState*>();
    QVERIFY(state);
    state->setRetryTimings({std::chrono::milliseconds(100), std::chrono::milliseconds(400)});
    shown.show();
    QQuickItem* browser = browserOf(view.get());
    QVERIFY(browser);
    QStringList messages;
    RecordingHandler handler(messages, QString());
    QVERIFY(setMessageHandler(view.get(), &handler));

    // Server down: our page, with the address and the reason in words, for as long as it is down.
    QTRY_VERIFY_WITH_TIMEOUT(offlinePageText(browser), browserTimeoutMs);
    QVERIFY(state->isOffline());
    QVERIFY(offlinePageText(browser)->contains(pos.url(QStringLiteral("/pos")).toString()));
    QCOMPARE(state->offlineReason(),
             QStringLiteral("The server refused the connection: it is down or restarting."));
    QVERIFY(offlinePageText(browser)->contains(state->offlineReason().toHtmlEscaped()));
    QTest::qWait(1500);  // several tries at the longest wait
    // Each try brings the page up anew with its countdown: it may be loading at this moment.
    QTRY_VERIFY_WITH_TIMEOUT(offlinePageText(browser), browserTimeoutMs);
    QCOMPARE(messages.size(), 0);

    // The server is back: the POS page loads by itself, and its bridge works.
    QVERIFY(pos.restart());
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, browserTimeoutMs);
    QCOMPARE(messages.at(0), QStringLiteral("at /pos"));
    QCOMPARE(browser->property("url").toUrl(), pos.url(QStringLiteral("/pos")));
    QTRY_VERIFY(!state->isOffline());  // the page may post before its load has finished

    // Later in the day another page of the POS fails: the same, and back to that page.
    pos.stop();
    browser->setProperty("url", pos.url(QStringLiteral("/orders")));
    QTRY_VERIFY_WITH_TIMEOUT(offlinePageText(browser), browserTimeoutMs);
    QVERIFY(offlinePageText(browser)->contains(pos.url(QStringLiteral("/orders")).toString()));
    QVERIFY(pos.restart());
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, browserTimeoutMs);
    QCOMPARE(messages.at(1), QStringLiteral("at /orders"));

    // Another site that cannot be reached is not ours to retry.
    const QUrl other = elsewhere.url(QStringLiteral("/x"));
    browser->setProperty("url", other);
    QTRY_VERIFY_WITH_TIMEOUT(
        browser->property("url").toUrl() == other && !browser->property("loading").toBool(),
        browserTimeoutMs);
    QTest::qWait(1000);
    QCOMPARE(browser->property("url").toUrl(), other);
    QTRY_VERIFY(!state->isOffline());  // the page may post before its load has finished
    QCOMPARE(messages.size(), 2);
}

// A POS server with a GET handler only (it answers HEAD with 501) is back as soon as it answers:
// the check asks as the browser does.
void PlatformWebViewTest::aServerWithoutHeadBringsThePageBack() {
    LocalPageServer pos;
    QVERIFY(pos.isListening());
    pos.addPage(QStringLiteral("/pos"), kPosPage);
    pos.refuseHead();
    pos.stop();

    WebViewWindow shown(pos.url(QStringLiteral("/pos")));
    QVERIFY2(shown.view, qPrintable(shown.component.errorString()));
    auto* state = shown.view->findChild<PlatformWebViewState*>();
    QVERIFY(state);
    state->setRetryTimings({std::chrono::milliseconds(100), std::chrono::milliseconds(400)});
    shown.show();
    QQuickItem* browser = browserOf(shown.view.get());
    QVERIFY(browser);
    QStringList messages;
    RecordingHandler handler(messages, QString());
    QVERIFY(setMessageHandler(shown.view.get(), &handler));

    QTRY_VERIFY_WITH_TIMEOUT(offlinePageText(browser), browserTimeoutMs);
    QVERIFY(pos.restart());
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, browserTimeoutMs);
    QCOMPARE(messages.at(0), QStringLiteral("at /pos"));
    QTRY_VERIFY(!state->isOffline());
}

void PlatformWebViewTest::transientHttpStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("transient");
    for (const int status : {408, 429, 500, 502, 503, 504, 599})
        QTest::addRow("%d", status) << status << true;
    for (const int status : {200, 400, 401, 403, 404, 410, 499, 600})
        QTest::addRow("%d", status) << status << false;
}

void PlatformWebViewTest::transientHttpStatus() {
    QFETCH(int, status);
    QFETCH(bool, transient);
    QCOMPARE(isTransientHttpStatus(status), transient);
}

void PlatformWebViewTest::unavailableServerIsRetriedUntilItServesThePage_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("body");
    // A proxy's own error page while the POS behind it restarts, and a bare answer, for which
    // the browser shows an error page of its own.
    QTest::newRow("503 with a proxy's page")
        << QByteArray("503 Service Unavailable")
        << QStringLiteral(
               "<html><head><title>503 Service Unavailable</title></head>"
               "<body>nginx</body></html>");
    QTest::newRow("502 without a body") << QByteArray("502 Bad Gateway") << QString();
}

// The POS behind a proxy answers 5xx for a while: the offline page stands in, with the
// application's real retry timings, and the POS comes back by itself well within 30 s of
// recovering. A page of the POS that is not found (4xx) is the POS's own answer and stays.
void PlatformWebViewTest::unavailableServerIsRetriedUntilItServesThePage() {
    QFETCH(QByteArray, status);
    QFETCH(QString, body);
    LocalPageServer pos;
    QVERIFY(pos.isListening());
    pos.addPage(QStringLiteral("/pos"), kPosPage);
    pos.setAnswer(QStringLiteral("/pos"), status, body);
    pos.setAnswer(QStringLiteral("/gone"), "404 Not Found",
                  QStringLiteral("<html><head><title>No such order</title></head></html>"));

    WebViewWindow shown(pos.url(QStringLiteral("/pos")));
    const std::unique_ptr<QObject>& view = shown.view;
    QVERIFY2(view, qPrintable(shown.component.errorString()));
    auto* state = view->findChild<PlatformWebViewState*>();
    QVERIFY(state);
    shown.show();
    QQuickItem* browser = browserOf(view.get());
    QVERIFY(browser);
    QStringList messages;
    RecordingHandler handler(messages, QString());
    QVERIFY(setMessageHandler(view.get(), &handler));

    QTRY_VERIFY_WITH_TIMEOUT(state->isOffline(), browserTimeoutMs);
    QCOMPARE(
        state->offlineReason(),
        QStringLiteral("The server answered with HTTP status %1: it is busy or restarting.")
            .arg(QString::fromLatin1(status.left(3))));
    QTest::qWait(3000);  // tries at 1 s and 2 s still find the server unavailable
    QVERIFY(state->isOffline());

    pos.setAnswer(QStringLiteral("/pos"), {});
    QElapsedTimer recovered;
    recovered.start();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
    QVERIFY(recovered.elapsed() < 30000);
    QCOMPARE(messages.at(0), QStringLiteral("at /pos"));
    QTRY_VERIFY(!state->isOffline());

    browser->setProperty("url", pos.url(QStringLiteral("/gone")));
    QTRY_VERIFY_WITH_TIMEOUT(
        browser->property("title").toString() == QLatin1String("No such order") &&
            !browser->property("loading").toBool(),
        browserTimeoutMs);
    QTest::qWait(1500);  // longer than the first retry
    QCOMPARE(browser->property("url").toUrl(), pos.url(QStringLiteral("/gone")));
    QVERIFY(!state->isOffline());
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    PlatformWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "platform_webview_test.moc"
