#include "print/print_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <utility>

namespace printchannel {

namespace {

constexpr auto kFileName = "print.log";

// The local time with its offset from UTC, to the second: 2026-12-17T14:05:09+04:00. Qt's ISO
// form turns an offset of zero into "Z", which reads as UTC rather than as the shop's own clock.
QString localTimeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A text kept on one line: line breaks of failure texts would split the entry.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

PrintLog::PrintLog(QString directory, qint64 limit)
    : _directory(std::move(directory)), _limit(limit) {}

QString PrintLog::standardDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString PrintLog::filePath() const {
    return QDir(_directory).filePath(QString::fromLatin1(kFileName));
}

QString PrintLog::lineOf(const PrintLogEntry& entry, const QDateTime& time) {
    const QString transport = entry.transport.isEmpty() ? QStringLiteral("-") : entry.transport;
    const QString printer = entry.printer.isEmpty()
                                ? QStringLiteral("-")
                                : QLatin1Char('"') + oneLine(entry.printer) + QLatin1Char('"');
    QString outcome = entry.failure ? QStringLiteral("failed: ") + oneLine(*entry.failure)
                                    : QStringLiteral("sent");
    if (!entry.failure && !entry.note.isEmpty())
        outcome += QStringLiteral(" (") + oneLine(entry.note) + QLatin1Char(')');
    return QStringLiteral("%1 %2 %3 %4 bytes %5")
        .arg(localTimeText(time), transport, printer, QString::number(entry.receiptSize), outcome);
}

void PrintLog::append(const PrintLogEntry& entry, const QDateTime& time) {
    const QByteArray line = (lineOf(entry, time) + QLatin1Char('\n')).toUtf8();
    if (!QDir().mkpath(_directory))
        return _warn(QStringLiteral("cannot create %1").arg(_directory));

    const QString path = filePath();
    if (QFileInfo(path).size() + line.size() > _limit) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        if (!QFile::rename(path, older))
            QFile::remove(path);  // better a fresh log than one that grows without end
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size())
        return _warn(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void PrintLog::_warn(const QString& problem) {
    if (_warned)
        return;
    _warned = true;
    qWarning("PrintChannel: the print log is off: %s", qPrintable(problem));
}

}  // namespace printchannel
