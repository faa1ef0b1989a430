#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <vector>

// A small HTTP server on 127.0.0.1 (a free port) that gives every request the same canned
// answer. It runs on the test's own thread: it serves while the code under test waits in an
// event loop.
class LocalHttpServer {
public:
    struct Answer {
        QByteArray bytes;     // what is sent after the request's header arrived
        int trickleMs = 0;    // > 0: the header at once, then one byte of the body every trickleMs ms
        bool silent = false;  // accept the request and never answer
    };

    LocalHttpServer();
    ~LocalHttpServer();

    void setAnswer(const Answer& answer) { answer_ = answer; }
    // The address of `path` on this server.
    QUrl url(const QString& path = QStringLiteral("/version/plivota6")) const;
    quint16 port() const { return server_.serverPort(); }

    // An HTTP/1.1 answer with the status, the headers (each "Name: value\r\n") and the body;
    // the connection closes after it.
    static QByteArray response(int status, const QByteArray& body, const QByteArray& headers = {});

    // The header blocks of the requests received, in order.
    std::vector<QByteArray> requests;
    // Called when a request has arrived, before it is answered.
    std::function<void()> onRequest;

private:
    void serve(class QTcpSocket* socket);

    QTcpServer server_;
    Answer answer_;
};
