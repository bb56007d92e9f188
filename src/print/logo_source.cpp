/*
 * Gives receipt logos as rasters for a paper width, from data: URLs or from http(s) addresses on
 * the POS's own origin. Fetched pictures are kept in a hash, with a recency list, under count and
 * byte bounds. Failed fetches are remembered with an expiry time. fetch() runs one network request
 * with a timeout and a size cap, and turns every way it can end into a Fetched value.
 */
#include "print/logo_source.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <QCoro/QCoroSignal>

namespace printchannel {

namespace {

LogoRaster leftOut(std::string why) {
    return {std::nullopt, "The logo is left out: " + std::move(why)};
}

// How a fetch was cut off.
struct Ending {
    bool tooLarge = false;
    bool late = false;
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

std::string_view pictureBytes(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

LogoSource::LogoSource(std::function<QUrl()> origin) : _origin(std::move(origin)) {}

QCoro::Task<LogoRaster> LogoSource::logo(QString address, int paperDots) {
    const std::string text = address.toStdString();
    if (isDataUrl(text))
        co_return logoFromDataUrl(text, paperDots);

    const QUrl url(address, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // Only the POS's own pictures: an address of elsewhere would let a page make the terminal
    // fetch from anywhere on its network.
    if (!url.isValid() || !web || !sameOrigin(url, _origin()))
        co_return leftOut("its address is not of the POS's own origin");

    // A cache hit moves its address to the front of _used, which keeps it last in line for
    // eviction.
    if (const auto kept = _pictures.constFind(address); kept != _pictures.constEnd()) {
        _used.remove(address);
        _used.push_front(address);
        co_return logoFromPicture(pictureBytes(*kept), paperDots);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A failure stored at t = 10000 ms stands until 70000 ms. A call at 40000 ms returns the
    // stored text without fetching again.
    if (const auto failed = _failed.constFind(address);
        failed != _failed.constEnd() && now < failed->second)
        co_return leftOut(failed->first);
    const Fetched fetched = co_await fetch(url);
    if (!fetched.failure.empty()) {
        // The expiry counts from when the fetch ended, since the clock is read again after the
        // await.
        _failed.insert(address, {fetched.failure, QDateTime::currentMSecsSinceEpoch() +
                                                      failureKeptMilliseconds});
        co_return leftOut(fetched.failure);
    }
    _failed.remove(address);
    _keep(address, fetched.picture);
    co_return logoFromPicture(pictureBytes(fetched.picture), paperDots);
}

void LogoSource::_keep(const QString& address, const QByteArray& picture) {
    // A second fetch of an address already kept changes nothing, so its bytes are not counted
    // twice.
    if (_pictures.contains(address))
        return;
    _pictures.insert(address, picture);
    _used.push_front(address);
    _keptBytes += picture.size();
    // The least recently used go first.
    while (_used.size() > std::size_t(maxKeptPictures) || _keptBytes > maxKeptBytes) {
        _keptBytes -= _pictures.take(_used.back()).size();
        _used.pop_back();
    }
}

QCoro::Task<LogoSource::Fetched> LogoSource::fetch(QUrl address) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = _network.get(request);
    // Shared with the handlers below, which may run after this frame has ended (an abort
    // finishes the reply, and so resumes and ends this fetch, from inside them).
    const auto ending = std::make_shared<Ending>();
    // The timer is a child of the reply, so it goes when the reply is deleted.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [ending, reply] {
        ending->late = true;
        reply->abort();
    });
    timer->start(fetchMilliseconds);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [ending, reply](qint64 received, qint64 total) {
                         if (received > maxPictureBytes || total > maxPictureBytes) {
                             ending->tooLarge = true;
                             reply->abort();
                         }
                     });
    // A reply that has already finished would never emit finished again, so awaiting it would
    // never resume.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    // The QPointer becomes null if the reply was deleted while this fetch waited.
    if (!reply)
        co_return Fetched{{}, "it could not be fetched"};
    // Stops the timer so a late timeout cannot abort a reply that has already been handled.
    // deleteLater defers the deletion to the event loop, so the reads below are still valid.
    timer->stop();
    reply->deleteLater();
    const bool tooLarge = ending->tooLarge;
    const bool late = ending->late;
    // Checked before error(), because an abort also sets an error. The size and timeout reasons
    // would otherwise be reported as a plain network error.
    if (tooLarge)
        co_return Fetched{{}, "its picture is larger than 512 KB"};
    if (late)
        co_return Fetched{{}, "it could not be fetched within 3 seconds"};
    if (reply->error() != QNetworkReply::NoError)
        co_return Fetched{{}, "it could not be fetched (" + reply->errorString().toStdString() + ")"};
    co_return Fetched{reply->readAll(), {}};
}

}  // namespace printchannel
