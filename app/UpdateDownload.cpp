// The network side of the update check: one GET of the update document.
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/UpdateCheck.h"

namespace {

const char* const kUserAgent = "HTTP Get Application version info";

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The document is fetched over https; plain http only from this machine (a local test server).
bool isAllowedInfoAddress(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty()) return false;
    if (address.scheme() == QLatin1String("https")) return true;
    return address.scheme() == QLatin1String("http") && isLoopbackHost(address.host());
}

// The desktop's proxy settings; this machine is always reached directly.
class DesktopProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (isLoopbackHost(query.peerHostName())) return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

bool downloadUpdateInfo(const QUrl& address, std::string& out, const DownloadLimits& limits)
{
    out.clear();
    if (!isAllowedInfoAddress(address)) return false;

    QNetworkAccessManager manager;
    manager.setProxyFactory(new DesktopProxyFactory);
    manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // Always from the server, never kept: no cache is read or written, and proxies are asked
    // not to answer from theirs.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Connecting, sending and every wait for data are each bounded.
    request.setTransferTimeout(limits.operationTimeoutMs);

    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(qint64(UpdateInfoCollector::kLimit));

    UpdateInfoCollector collector;
    bool failed = false;
    auto statusFails = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return !status.isValid() || status.toInt() >= 300;
    };

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &failed](const QUrl& target) {
        if (target.isValid() && target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
            return;
        }
        failed = true;
        reply->abort();
    });
    // A final status of 300 or more fails as soon as the header is in. The error page is read
    // and dropped; one larger than the document may be is cut off.
    qint64 dropped = 0;
    auto failOnStatus = [&failed, statusFails] {
        if (!failed && statusFails()) failed = true;
        return failed;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, failOnStatus] {
        // A redirect's header arrives here too; the redirected signal decides about it.
        if (!reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) failOnStatus();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &collector, &dropped, failOnStatus] {
        if (collector.stopped()) return;
        if (failOnStatus()) {
            dropped += reply->skip(reply->bytesAvailable());
            if (dropped > qint64(UpdateInfoCollector::kLimit) && reply->isRunning()) reply->abort();
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (!collector.add(std::string_view(bytes.constData(), size_t(bytes.size())))) reply->abort();
    });

    // A server that trickles its answer still ends within the overall deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &failed] {
        failed = true;
        reply->abort();
    });
    deadline.start(limits.overallDeadlineMs);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    if (!failed && !collector.stopped()) {
        if (reply->error() != QNetworkReply::NoError || statusFails()) {
            failed = true;
        } else {
            const QByteArray rest = reply->readAll();
            collector.add(std::string_view(rest.constData(), size_t(rest.size())));
        }
    }
    reply->disconnect();
    delete reply;
    if (failed) return false;
    out = collector.finish();
    return !out.empty();
}
