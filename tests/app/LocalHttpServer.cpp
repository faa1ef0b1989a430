/*
 * Serves prepared HTTP answers on the loopback address, plain or over TLS, and makes a short-lived
 * certificate for the latter. Each connection collects bytes until the request header is complete;
 * the header is then stored in `requests`, onRequest runs, and serve() writes the answer. As
 * onRequest comes before the lookup, it can still change what is sent. All of this hangs on Qt
 * signals, so an event loop must be running.
 */
#include "tests/app/LocalHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<QTcpServer>())
{
    start();
}

LocalHttpServer::LocalHttpServer(const QSslConfiguration& tls) : tls_(true)
{
    // Held by its own type until configured, because setSslConfiguration belongs to QSslServer and
    // not to the base class that server_ points to.
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    server_ = std::move(server);
    start();
}

void LocalHttpServer::start()
{
    // Port 0 lets the system choose a free port; url() asks the server for it later.
    server_->listen(QHostAddress::LocalHost, 0);
    // A TLS connection is pending once its handshake is done.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(server_.get());
            // Shared, because the lambda is copied into the connection and also called directly
            // below; both must fill the same buffer.
            auto received = std::make_shared<QByteArray>();
            auto read = [this, socket, received] {
                if (received->contains("\r\n\r\n")) return; // answered already
                received->append(socket->readAll());
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0) return;
                requests.push_back(received->left(end + 4));
                if (onRequest) onRequest();
                serve(socket, requests.back());
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
            // Bytes that came in before the connect have already sent their signal, so they are
            // fetched by hand.
            if (socket->bytesAvailable() > 0) read();
        }
    });
}

LocalHttpServer::~LocalHttpServer()
{
    server_->close();
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(server_->serverPort())
                    .arg(path));
}

// `headers` is either empty or whole lines that each end in CRLF, since the blank line that closes
// the header follows it directly.
QByteArray LocalHttpServer::response(int status, const QByteArray& body, const QByteArray& headers)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

void LocalHttpServer::serve(QTcpSocket* socket, const QByteArray& request)
{
    // "GET /path HTTP/1.1": the answer set for the path, else the common one.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // The second word is compared as it was sent, with any query string.
    const auto own = words.size() >= 2 ? pathAnswers_.find(words[1]) : pathAnswers_.end();
    const Answer answer = own != pathAnswers_.end() ? own->second : answer_;
    // The connection stays open without a byte, which leaves the client waiting.
    if (answer.silent) return;
    if (answer.trickleMs <= 0) {
        socket->write(answer.bytes);
        // Closes only after the written bytes have gone out.
        socket->disconnectFromHost();
        return;
    }
    // The header at once, the body trickled.
    const qsizetype headerEnd = answer.bytes.indexOf("\r\n\r\n");
    // Counts the bytes sent so far across timer ticks. Without a blank line it starts at 0 and the
    // whole answer is trickled.
    auto sent = std::make_shared<qsizetype>(headerEnd < 0 ? 0 : headerEnd + 4);
    socket->write(answer.bytes.left(*sent));
    // A child of the socket, so it cannot outlive it.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, bytes = answer.bytes] {
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        // One byte per tick: a body of 5 bytes at 10 ms takes about 50 ms, and the next tick
        // closes the connection.
        socket->write(bytes.mid((*sent)++, 1));
    });
    timer->start(answer.trickleMs);
}

QSslConfiguration TestCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Needs the openssl program on the path. On any failure to make or open the files, key and
// certificate stay null, so callers should check them.
TestCertificate makeTestCertificate()
{
    TestCertificate made;
    QTemporaryDir folder;
    if (!folder.isValid()) return made;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   keyPath, QStringLiteral("-out"), certificatePath});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return made;
    QFile keyFile(keyPath), certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return made;
    // Read into memory here because the temporary folder is deleted on return. The algorithm has
    // to match the "ec" key requested above.
    made.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    made.certificate = QSslCertificate(certificateFile.readAll());
    return made;
}
