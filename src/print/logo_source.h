#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include <QCoro/QCoroTask>

#include "logo/logo_image.h"

namespace printchannel {

// The business logos of the application's receipts. A data: URL is decoded on the spot; an
// http(s) address of the POS's own origin (the scheme, host and port of the address in force) is
// fetched, in at most 3 seconds and 512 KB, and its picture kept by address: the last 32 pictures
// used, 8 MB at most. A fetch that failed is not tried again for a minute, so that a POS whose
// logo address is broken does not hold every receipt 3 seconds. A logo that cannot be had comes
// back as a failure in words, never as an exception.
class LogoSource {
public:
    static constexpr int fetchMilliseconds = 3000;
    static constexpr qint64 maxPictureBytes = 512 * 1024;
    static constexpr int maxKeptPictures = 32;
    static constexpr qint64 maxKeptBytes = 8 * 1024 * 1024;
    static constexpr qint64 failureKeptMilliseconds = 60000;

    // `origin` gives the address in force (it may change when the set-up form takes one).
    explicit LogoSource(std::function<QUrl()> origin);

    // The logo at `address` for paper of `paperDots` dots.
    QCoro::Task<LogoRaster> logo(QString address, int paperDots);

private:
    // The picture's bytes, or the failure that leaves the logo out.
    struct Fetched {
        QByteArray picture;
        std::string failure;
    };
    QCoro::Task<Fetched> fetch(QUrl address);

    void _keep(const QString& address, const QByteArray& picture);

    std::function<QUrl()> _origin;
    QNetworkAccessManager _network;
    QHash<QString, QByteArray> _pictures;  // fetched pictures by address
    std::list<QString> _used;              // their addresses, the most recently used first
    qint64 _keptBytes = 0;
    // Addresses whose fetch failed: why, and until when (QDeadlineTimer's clock) it stands.
    QHash<QString, std::pair<std::string, qint64>> _failed;
};

}  // namespace printchannel
