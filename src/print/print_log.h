#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <optional>

namespace printchannel {

// What the print log keeps of one print: where it went and how it ended, never its texts (they
// hold customers' names, phones and addresses).
struct PrintLogEntry {
    QString transport;                // "spooler", "bluetooth", "network"; empty when none
    QString printer;                  // the queue, the Bluetooth device or the network printer
    std::size_t receiptSize = 0;      // bytes of the receipt; 0 when none was composed
    std::optional<QString> failure;   // the failure's text; none when the receipt was handed over
    QString note{};                   // the printer's word on a receipt it took ("paper near end")
};

// One line per print in a file of the user's application-data folder. When the file would grow
// past the limit it becomes print.log.1 (replacing the one before), so the log never takes more
// than twice the limit. A log that cannot be written warns once and never stops a print.
class PrintLog {
public:
    static constexpr qint64 defaultLimit = 1024 * 1024;

    explicit PrintLog(QString directory, qint64 limit = defaultLimit);

    // Where the application keeps its log: QStandardPaths::AppDataLocation.
    static QString standardDirectory();

    QString filePath() const;
    void append(const PrintLogEntry& entry,
                const QDateTime& time = QDateTime::currentDateTime());

    // The line written for `entry`, without its line break; `time` is given in this machine's
    // local time with its offset from UTC, as the shop's owner reads the clock.
    static QString lineOf(const PrintLogEntry& entry, const QDateTime& time);

private:
    void _warn(const QString& problem);

    QString _directory;
    qint64 _limit;
    bool _warned = false;
};

}  // namespace printchannel
