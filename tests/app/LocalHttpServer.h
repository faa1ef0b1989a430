#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// A small HTTP server on 127.0.0.1 (a free port) that gives every request the same canned
// answer, or the answer set for the request's path. Given a TLS configuration it speaks https.
// It runs on the test's own thread: it serves while the code under test waits in an event loop.
class LocalHttpServer {
public:
    struct Answer {
        QByteArray bytes;     // what is sent after the request's header arrived
        int trickleMs = 0;    // > 0: the header at once, then one byte of the body every trickleMs ms
        bool silent = false;  // accept the request and never answer
    };

    LocalHttpServer();
    // An https server with the certificate and key of `tls`.
    explicit LocalHttpServer(const QSslConfiguration& tls);
    ~LocalHttpServer();

    void setAnswer(const Answer& answer) { answer_ = answer; }
    // The answer to requests for `path` (the other paths keep the common answer).
    void setAnswer(const QByteArray& path, const Answer& answer) { pathAnswers_[path] = answer; }
    // The address of `path` on this server.
    QUrl url(const QString& path = QStringLiteral("/version/plivota6")) const;
    quint16 port() const { return server_->serverPort(); }

    // An HTTP/1.1 answer with the status, the headers (each "Name: value\r\n") and the body;
    // the connection closes after it.
    static QByteArray response(int status, const QByteArray& body, const QByteArray& headers = {});

    // The header blocks of the requests received, in order.
    std::vector<QByteArray> requests;
    // Called when a request has arrived, before it is answered.
    std::function<void()> onRequest;

private:
    void start();
    void serve(class QTcpSocket* socket, const QByteArray& request);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    Answer answer_;
    std::map<QByteArray, Answer> pathAnswers_;
};

// A self-signed certificate for 127.0.0.1, valid for two days, made by the openssl tool in a
// temporary folder. Null when the tool failed.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    // What a server presents it with.
    QSslConfiguration serverConfiguration() const;
};
TestCertificate makeTestCertificate();
