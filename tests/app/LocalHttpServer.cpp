#include "tests/app/LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

LocalHttpServer::LocalHttpServer()
{
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                if (received->contains("\r\n\r\n")) return; // answered already
                received->append(socket->readAll());
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0) return;
                requests.push_back(received->left(end + 4));
                if (onRequest) onRequest();
                serve(socket);
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer()
{
    server_.close();
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

QByteArray LocalHttpServer::response(int status, const QByteArray& body, const QByteArray& headers)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

void LocalHttpServer::serve(QTcpSocket* socket)
{
    const Answer answer = answer_;
    if (answer.silent) return;
    if (answer.trickleMs <= 0) {
        socket->write(answer.bytes);
        socket->disconnectFromHost();
        return;
    }
    // The header at once, the body trickled.
    const qsizetype headerEnd = answer.bytes.indexOf("\r\n\r\n");
    auto sent = std::make_shared<qsizetype>(headerEnd < 0 ? 0 : headerEnd + 4);
    socket->write(answer.bytes.left(*sent));
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, bytes = answer.bytes] {
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
    });
    timer->start(answer.trickleMs);
}
