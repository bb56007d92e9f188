// The application window on a small screen (the test runs on a 1024x600 display of its own):
// maximized or full screen, it and the page stay within the screen. And one instance per user:
// a second start brings the first window to the front, and no other user's socket stands in for
// the first instance.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_app.h"
#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "fake_spooler.h"
#include "local_page_server.h"
#include "test_pages.h"
#include "ui/screens/single_instance.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::LocalPageServer;
using printchannel::test::browserTimeoutMs;

namespace {

// The application's window over fake devices, showing a page of a local server.
struct AppWindowRig {
    LocalPageServer server;
    SpoolerService spoolerService{FakeSpooler::factory(std::make_shared<FakeSpooler::State>())};
    BluetoothService bluetooth{
        std::make_shared<FakeBleCentral>(),
        FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
        std::make_shared<FakePermissionService>()};
    std::unique_ptr<MainApp> app;
    QQuickWindow* window = nullptr;

    explicit AppWindowRig(bool fullScreen) {
        server.addPage(QStringLiteral("/pos"),
                       QStringLiteral("<!doctype html><title>POS</title><body>POS</body>"));
        AppOptions options;
        options.address = server.url(QStringLiteral("/pos"));
        options.fullScreen = fullScreen;
        app = std::make_unique<MainApp>(options, spoolerService, bluetooth);
        if (app->show())
            window = app->window();
    }

    QQuickItem* browser() const {
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (item->property("profile").isValid())
                return item;
        }
        return nullptr;
    }
};

}  // namespace

class AppWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void secondStartBringsTheFirstWindowToTheFront();
    void socketLiesInThePrivateRuntimeFolder();
    void anotherUsersSocketIsNoInstance_data();
    void anotherUsersSocketIsNoInstance();
};

void AppWindowTest::windowFitsTheScreen_data() {
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("maximized") << false;
    QTest::newRow("full screen") << true;
}

void AppWindowTest::windowFitsTheScreen() {
    QFETCH(bool, fullScreen);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen.size(), QSize(1024, 600));  // the display this test runs on

    AppWindowRig rig(fullScreen);
    QVERIFY(rig.window);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QCOMPARE(rig.window->visibility(),
             fullScreen ? QWindow::FullScreen : QWindow::Maximized);
    QVERIFY2(screen.contains(rig.window->frameGeometry()),
             qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                            .arg(rig.window->x())
                            .arg(rig.window->y())
                            .arg(rig.window->width())
                            .arg(rig.window->height())));

    // The page fills the window, and so every part of it is on the screen.
    QQuickItem* browser = rig.browser();
    QVERIFY(browser);
    QTRY_VERIFY_WITH_TIMEOUT(browser->isVisible(), browserTimeoutMs);
    QCOMPARE(browser->mapRectToScene(QRectF(0, 0, browser->width(), browser->height())),
             QRectF(QPointF(0, 0), rig.window->size()));
}

void AppWindowTest::secondStartBringsTheFirstWindowToTheFront() {
    const QString name = QStringLiteral("PrintChannel-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(first.claim());

    QQuickWindow window;
    window.setTitle(QStringLiteral("first"));
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connect(&first, &SingleInstance::activationRequested, &window,
            [&window] { bringToFront(&window); });
    // Another window in front, and the first one minimized.
    QQuickWindow other;
    other.resize(300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.requestActivate();
    QTRY_VERIFY(other.isActive());
    window.showMinimized();
    QTRY_VERIFY(!window.isActive());

    QSignalSpy requests(&first, &SingleInstance::activationRequested);
    SingleInstance second(name);
    QVERIFY(!second.claim());
    QTRY_COMPARE(requests.size(), 1);
    QTRY_VERIFY(window.isActive());
    QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());

    // What a crashed instance leaves behind where its socket was does not stop the next start,
    // which then hears later starts itself.
    const QString stale = name + QStringLiteral("-stale");
    QFile leftOver(QDir::temp().filePath(stale));
    QVERIFY(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    SingleInstance next(stale);
    QVERIFY(next.claim());
    QVERIFY(!SingleInstance(stale).claim());
}

// The socket lies in the user's runtime folder, and only in one that no one else may enter.
void AppWindowTest::socketLiesInThePrivateRuntimeFolder() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(SingleInstance::defaultName(), runtime.filePath(QStringLiteral("PrintChannel.socket")));

    QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0755) == 0);
    const QString elsewhere = SingleInstance::defaultName();
    qputenv("XDG_RUNTIME_DIR", saved);
    QVERIFY2(!elsewhere.startsWith(runtime.path()), qPrintable(elsewhere));
}

void AppWindowTest::anotherUsersSocketIsNoInstance_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("another user's socket, listening") << true;
    QTest::newRow("another user's file") << false;
}

// Another user got there first (only root can, in a runtime folder; anyone can in /tmp): this
// start neither asks it nor gives up, and later starts of this user reach this one.
void AppWindowTest::anotherUsersSocketIsNoInstance() {
    QFETCH(bool, listening);
    if (::geteuid() != 0)
        QSKIP("handing a socket to another user needs root");
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString path = runtime.filePath(QStringLiteral("PrintChannel.socket"));
    QLocalServer squatter;
    if (listening) {
        QVERIFY(squatter.listen(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    constexpr uid_t nobody = 65534;
    QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
    QSignalSpy asked(&squatter, &QLocalServer::newConnection);

    SingleInstance mine(path);
    QVERIFY(mine.claim());
    QTest::qWait(100);
    QCOMPARE(asked.size(), 0);

    QSignalSpy requests(&mine, &SingleInstance::activationRequested);
    QVERIFY(!SingleInstance(path).claim());
    QTRY_COMPARE(requests.size(), 1);
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    AppWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_window_test.moc"
