#pragma once

// What the whole-window tests share: their pages and the application's window over a home
// screen's state.
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "ui/screens/home_screen.h"

namespace printchannel::test {

constexpr int browserTimeoutMs = 30000;  // a cold browser start under Xvfb takes seconds

// A file of tests/ui/screens/pages; empty when it cannot be read.
inline QString testPage(const char* name) {
    QFile file(QStringLiteral(PRINTCHANNEL_SCREENS_TEST_PAGES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// AppWindow.qml over `state`, loaded as the application loads it. `window` is null unless the
// engine made exactly one root object, a window.
struct HomeScreenWindow {
    explicit HomeScreenWindow(HomeScreenState& state) {
        engine.setInitialProperties(
            {{QStringLiteral("homeScreenState"), QVariant::fromValue(&state)}});
        engine.load(QUrl(QStringLiteral("qrc:/PrintChannel/screens/AppWindow.qml")));
        if (engine.rootObjects().size() == 1)
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

}  // namespace printchannel::test
