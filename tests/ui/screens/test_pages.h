#pragma once

// What the browser tests share: their pages and how long a browser may take.
#include <QFile>
#include <QString>

namespace printchannel::test {

constexpr int browserTimeoutMs = 30000;  // a cold browser start under Xvfb takes seconds

// A file of tests/ui/screens/pages; empty when it cannot be read.
inline QString testPage(const char* name) {
    QFile file(QStringLiteral(PRINTCHANNEL_SCREENS_TEST_PAGES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace printchannel::test
