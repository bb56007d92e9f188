// The settings screen and the on-screen keyboard on a 1024x600 display without a window manager
// (the test runs on an Xvfb screen of its own, with Qt Virtual Keyboard as the input method):
// Ctrl+Comma and a long press on the corner open the screen, what is changed there reaches the
// settings file and the next load and print, a PIN guards it and is never kept in the clear, and
// the keyboard types into a focused field without covering it.
//
// With PRINTCHANNEL_SCREENSHOTS=FOLDER set, the settings screen and the keyboard are saved there as
// app-settings.png and app-keyboard.png (the README's pictures).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <memory>

#include "app/main_app.h"
#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "fake_spooler.h"
#include "local_page_server.h"
#include "settings/settings_file.h"
#include "test_pages.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::browserTimeoutMs;
using printchannel::test::LocalPageServer;

namespace {

// The application with a settings file of its own over fake devices.
struct SettingsRig {
    QTemporaryDir folder;
    LocalPageServer server;
    std::shared_ptr<FakeSpooler::State> spooler = std::make_shared<FakeSpooler::State>();
    SpoolerService spoolerService{FakeSpooler::factory(spooler)};
    BluetoothService bluetooth{
        std::make_shared<FakeBleCentral>(),
        FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
        std::make_shared<FakePermissionService>()};
    std::unique_ptr<MainApp> app;
    QQuickWindow* window = nullptr;

    // `settings` is the file's text; `open` whether the window opens a page (else the set-up
    // form asks for the address).
    SettingsRig(const QByteArray& settings, bool open, bool keyboard = false) {
        server.addPage(QStringLiteral("/pos"),
                       QStringLiteral("<!doctype html><title>POS</title><body>"
                                      "<input id=name style='width:400px;height:40px'></body>"));
        QFile file(settingsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
        file.close();
        AppOptions options;
        options.settingsFile = settingsFile();
        options.settings = readSettingsFile(settingsFile().toStdString());
        if (open)
            options.address = server.url(QStringLiteral("/pos"));
        options.journalFile = folder.filePath(QStringLiteral("journal.db"));
        options.screenKeyboard = keyboard;
        app = std::make_unique<MainApp>(options, spoolerService, bluetooth);
        if (app->show())
            window = app->window();
    }

    QString settingsFile() const { return folder.filePath(QStringLiteral("printchannel.conf")); }
    QByteArray settingsText() const {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Settings settings() const { return readSettingsFile(settingsFile().toStdString()); }
    // By the item tree, which holds the popups' items and the rows that repeaters make.
    QObject* find(const char* name) const {
        if (QObject* object = window->findChild<QObject*>(QLatin1String(name)))
            return object;
        QList<QQuickItem*> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            items += item->childItems();
        }
        return nullptr;
    }
    bool settingsOpen() const {
        QObject* screen = find("settingsScreen");
        return screen && screen->property("opened").toBool();
    }
    void click(const char* name) const {
        QObject* button = find(name);
        QVERIFY2(button, name);
        QMetaObject::invokeMethod(button, "clicked");
    }
};

void keepScreenshot(QQuickWindow* window, const char* name) {
    const QString folder = qEnvironmentVariable("PRINTCHANNEL_SCREENSHOTS");
    if (!folder.isEmpty())
        window->grabWindow().save(QDir(folder).filePath(QLatin1String(name)));
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The key of the on-screen keyboard that types `text`, when it is shown.
QQuickItem* keyOf(QQuickItem* keyboard, const QString& text) {
    for (QQuickItem* item : keyboard->findChildren<QQuickItem*>()) {
        if (item->isVisible() && item->property("text").toString() == text &&
            item->property("key").isValid() && item->width() > 0)
            return item;
    }
    return nullptr;
}

}  // namespace

class SettingsScreenTest : public QObject {
    Q_OBJECT

private slots:
    void shortcutOpensItAndChangesReachTheFileAndTheNextPrint();
    void longPressOnTheCornerOpensIt();
    void pinGuardsItAndIsKeptOnlyHashed();
    void keyboardTypesIntoTheSetupFieldWithoutCoveringIt();
    void keyboardShowsForThePagesFieldAbove();
};

void SettingsScreenTest::shortcutOpensItAndChangesReachTheFileAndTheNextPrint() {
    SettingsRig rig("[printers]\nreceipt=spooler:Counter\n", true);
    QVERIFY(rig.window);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QVERIFY(!rig.settingsOpen());

    QTest::keyClick(rig.window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(rig.settingsOpen());

    // A mistyped address is refused with words and nothing is saved.
    QObject* address = rig.find("settingsAddressField");
    QVERIFY(address);
    QCOMPARE(address->property("text").toString(), rig.server.url(QStringLiteral("/pos")).toString());
    address->setProperty("text", QStringLiteral("http://[::1"));
    rig.click("saveAddress");
    QVERIFY(!rig.find("addressProblem")->property("text").toString().isEmpty());
    QVERIFY(!rig.settingsText().contains("url="));

    // The right one is saved, encoded as typed, and loaded at once.
    const QUrl fixed = rig.server.url(QStringLiteral("/pos?t=Front%20Desk"));
    address->setProperty("text", fixed.toString(QUrl::FullyEncoded));
    rig.click("saveAddress");
    QCOMPARE(rig.find("addressProblem")->property("text").toString(), QString());
    QCOMPARE(rig.app->homeScreen().address(), fixed);
    QCOMPARE(rig.settings().url.value_or(""), fixed.toString(QUrl::FullyEncoded).toStdString());

    // Another profile for the role: in the file, and the next print is composed with it.
    QObject* profile = rig.find("profile_receipt");
    QVERIFY(profile);
    int index = -1;
    QMetaObject::invokeMethod(profile, "indexOfValue", Q_RETURN_ARG(int, index),
                              Q_ARG(QVariant, QStringLiteral("58mm-auto")));
    QVERIFY(index >= 0);
    QMetaObject::invokeMethod(profile, "activated", Q_ARG(int, index));
    QCOMPARE(rig.settings().profiles.at("receipt"), "58mm-auto");

    rig.click("test_receipt");
    QTRY_COMPARE_WITH_TIMEOUT(rig.spooler->jobs().size(), std::size_t(1), 10000);
    const FakeSpooler::Job job = rig.spooler->jobs().front();
    QCOMPARE(QString::fromStdString(job.printer), QStringLiteral("Counter"));
    // 58 mm paper: its rules are 32 columns wide, never the 48 of 80 mm paper.
    const std::string data(job.bytes.begin(), job.bytes.end());
    QVERIFY(data.find(std::string(32, '-')) != std::string::npos);
    QVERIFY(data.find(std::string(48, '-')) == std::string::npos);

    // The print is in the screen's list once it opens again; its own button closes it.
    rig.click("closeSettings");
    QTRY_VERIFY(!rig.settingsOpen());
    QTest::keyClick(rig.window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(rig.settingsOpen());
    const QVariantList prints = rig.app->settingsScreen().prints();
    QCOMPARE(prints.size(), 1);
    QTest::qWait(300);  // opened in full
    keepScreenshot(rig.window, "app-settings.png");
    QVERIFY(prints.front().toMap().value(QStringLiteral("outcome")).toString().startsWith("printed"));
}

void SettingsScreenTest::longPressOnTheCornerOpensIt() {
    SettingsRig rig({}, false);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    // A short tap is not enough.
    QTest::mouseClick(rig.window, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(300);
    QVERIFY(!rig.settingsOpen());
    QTest::mousePress(rig.window, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(3300);
    QTest::mouseRelease(rig.window, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(rig.settingsOpen());
}

void SettingsScreenTest::pinGuardsItAndIsKeptOnlyHashed() {
    // Written by hand in the clear: from the start on the file holds only a salted hash.
    SettingsRig rig("[General]\npin=2468\n", false);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QVERIFY(!rig.settingsText().contains("2468"));
    QVERIFY(rig.settings().pin.value_or("").starts_with("pbkdf2-sha256$"));

    SettingsScreenState& screen = rig.app->settingsScreen();
    rig.click("setupSettings");  // the set-up form's way in
    QTRY_VERIFY(rig.settingsOpen());
    QVERIFY(screen.locked());
    QVERIFY(!screen.unlock(QStringLiteral("1357")));
    QVERIFY(screen.locked());
    // Locked, nothing changes, whoever asks.
    QVERIFY(!screen.setPin(QString()).isEmpty());
    QVERIFY(!screen.setAddress(QStringLiteral("https://elsewhere.example/")).isEmpty());
    QVERIFY(screen.hasPin());
    QVERIFY(!rig.settings().url);
    QVERIFY(screen.unlock(QStringLiteral("2468")));

    // A new PIN replaces it, salted afresh; the screen locks at the next opening.
    const QByteArray before = rig.settingsText();
    QCOMPARE(screen.setPin(QStringLiteral("2468")), QString());
    QVERIFY(rig.settingsText() != before);  // the same PIN, another salt
    QVERIFY(!rig.settingsText().contains("2468"));
    rig.click("closeSettings");
    QTRY_VERIFY(!rig.settingsOpen());
    QTest::keyClick(rig.window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(rig.settingsOpen());
    QVERIFY(screen.locked());
    QVERIFY(screen.unlock(QStringLiteral("2468")));
    // No PIN: open from then on.
    QCOMPARE(screen.setPin(QString()), QString());
    QVERIFY(!screen.hasPin());
    QVERIFY(!rig.settingsText().contains("pbkdf2"));
}

void SettingsScreenTest::keyboardTypesIntoTheSetupFieldWithoutCoveringIt() {
    SettingsRig rig({}, false, true);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QVERIFY(QTest::qWaitForWindowActive(rig.window));  // no window manager: it takes the focus
    auto* field = qobject_cast<QQuickItem*>(rig.find("addressField"));
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());  // focused at start
    auto* keyboard = qobject_cast<QQuickItem*>(rig.find("screenKeyboard"));
    QVERIFY(keyboard);
    QTRY_VERIFY(keyboard->property("active").toBool());
    // Laid out: the field sits above the keyboard's top edge.
    QTRY_VERIFY(keyboard->y() + 1 < rig.window->height());
    QTRY_VERIFY2(sceneRect(field).bottom() <= sceneRect(keyboard).top(),
                 qPrintable(QStringLiteral("field bottom %1, keyboard top %2")
                                .arg(sceneRect(field).bottom())
                                .arg(sceneRect(keyboard).top())));

    QQuickItem* key = nullptr;
    QTRY_VERIFY((key = keyOf(keyboard, QStringLiteral("q"))));
    keepScreenshot(rig.window, "app-keyboard.png");
    const QPointF at = key->mapToScene(QPointF(key->width() / 2, key->height() / 2));
    // A finger's tap: the keyboard reads touch points.
    QPointingDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(rig.window, finger).press(0, at.toPoint());
    QTest::qWait(50);
    QTest::touchEvent(rig.window, finger).release(0, at.toPoint());
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("q"));
}

void SettingsScreenTest::keyboardShowsForThePagesFieldAbove() {
    SettingsRig rig({}, true, true);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QVERIFY(QTest::qWaitForWindowActive(rig.window));
    QQuickItem* browser = nullptr;
    for (QQuickItem* item : rig.window->findChildren<QQuickItem*>()) {
        if (item->property("profile").isValid())
            browser = item;
    }
    QVERIFY(browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->property("title").toString(), QStringLiteral("POS"),
                              browserTimeoutMs);
    auto* keyboard = qobject_cast<QQuickItem*>(rig.find("screenKeyboard"));
    QVERIFY(keyboard);
    QVERIFY(!keyboard->property("active").toBool());
    QTRY_VERIFY(browser->hasActiveFocus());  // the page has the keys from the start

    // The page puts the cursor into its field, as a POS page does for its search field.
    QMetaObject::invokeMethod(browser, "runJavaScript",
                              Q_ARG(QString, QStringLiteral("document.getElementById('name').focus()")));
    QTRY_VERIFY_WITH_TIMEOUT(keyboard->property("active").toBool(), 10000);
    // The page is laid out above the keyboard, not under it.
    QTRY_VERIFY(sceneRect(browser).bottom() <= sceneRect(keyboard).top() + 1);
    QVERIFY(sceneRect(browser).height() > 100);
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    SettingsScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_screen_test.moc"
