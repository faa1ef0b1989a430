// The network side of the update check: one GET of the update document.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <openssl/crypto.h>

#include "app/UpdateCheck.h"

namespace {

const char* const kUserAgent = "HTTP Get Application version info";
// Redirects followed in a row before the check gives up.
constexpr int kMostRedirects = 8;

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

// How one request ended.
enum class Fetched { Body, Redirect, Failed };

// The target of a redirect answer (a redirect status with a Location header), resolved against
// the address asked; empty for any other answer.
QUrl redirectTarget(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return {};
    switch (status.toInt()) {
    case 301: case 302: case 303: case 307: case 308: break;
    default: return {};
    }
    if (!reply.hasRawHeader("Location")) return {};
    return reply.url().resolved(QUrl::fromEncoded(reply.rawHeader("Location"), QUrl::StrictMode));
}

// One GET of `address`, ended by `deadline` at the latest: the body goes to `collector`, or a
// redirect's target to `target`. The redirect is not followed here (the caller decides).
Fetched fetchOnce(QNetworkAccessManager& manager, const QUrl& address, const DownloadLimits& limits,
                  const QDeadlineTimer& deadline, UpdateInfoCollector& collector, QUrl& target)
{
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // Always from the server, never kept: no cache is read or written, and proxies are asked
    // not to answer from theirs.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Connecting, sending and every wait for data are each bounded.
    request.setTransferTimeout(limits.operationTimeoutMs);

    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(qint64(UpdateInfoCollector::kLimit));

    bool failed = false;
    bool redirect = false;
    auto statusFails = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return !status.isValid() || status.toInt() >= 300;
    };
    // A redirect ends the request as soon as its header is in. Any other final status of 300
    // or more fails then; its error page is read and dropped, and one larger than the document
    // may be is cut off.
    qint64 dropped = 0;
    auto judgeHeader = [reply, &failed, &redirect, &target, statusFails] {
        if (failed || redirect) return;
        target = redirectTarget(*reply);
        if (!target.isEmpty()) {
            redirect = true;
            reply->abort();
        } else if (statusFails()) {
            failed = true;
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, judgeHeader);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &collector, &dropped, &failed, &redirect, judgeHeader] {
        judgeHeader();
        if (collector.stopped() || redirect) return;
        if (failed) {
            dropped += reply->skip(reply->bytesAvailable());
            if (dropped > qint64(UpdateInfoCollector::kLimit) && reply->isRunning()) reply->abort();
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (!collector.add(std::string_view(bytes.constData(), size_t(bytes.size())))) reply->abort();
    });

    // A server that trickles its answer still ends within the overall deadline.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &failed] {
        failed = true;
        reply->abort();
    });
    timer.start(std::max<qint64>(0, deadline.remainingTime()));

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (!failed && !redirect) judgeHeader();
    if (!failed && !redirect && !collector.stopped()) {
        if (reply->error() != QNetworkReply::NoError || statusFails()) {
            failed = true;
        } else {
            const QByteArray rest = reply->readAll();
            collector.add(std::string_view(rest.constData(), size_t(rest.size())));
        }
    }
    reply->disconnect();
    delete reply;
    if (failed) return Fetched::Failed;
    return redirect ? Fetched::Redirect : Fetched::Body;
}

// OpenSSL frees the state of every thread it has served when the process exits, and a network
// thread that ends just then frees its own state as well: the same memory is freed twice and the
// program dies on its way out. Its state is left to the end of the process instead. The first
// initialisation decides, so this runs before the network layer first touches OpenSSL.
void keepTlsStateUntilExit()
{
    static const bool kept = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 0;
    (void)kept;
}

} // namespace

bool downloadUpdateInfo(const QUrl& address, std::string& out, const DownloadLimits& limits)
{
    out.clear();
    if (!isAllowedInfoAddress(address)) return false;
    keepTlsStateUntilExit();

    QNetworkAccessManager manager;
    manager.setProxyFactory(new DesktopProxyFactory);

    // Redirects are followed here, a few at most and only to https, all within one deadline.
    const QDeadlineTimer deadline(limits.overallDeadlineMs);
    QUrl current = address;
    UpdateInfoCollector collector;
    for (int hop = 0;; ++hop) {
        QUrl target;
        const Fetched fetched = fetchOnce(manager, current, limits, deadline, collector, target);
        if (fetched == Fetched::Failed) return false;
        if (fetched == Fetched::Body) break;
        if (hop >= kMostRedirects || !target.isValid() || target.scheme() != QLatin1String("https") ||
            target.host().isEmpty() || deadline.hasExpired())
            return false;
        current = target;
    }
    out = collector.finish();
    return !out.empty();
}
