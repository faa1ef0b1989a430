// The update document's download against a local server on 127.0.0.1 that this test starts.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "app/UpdateCheck.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/support/TestEnv.h"

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "updatedownload_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // The application exists before the server is made.
    struct ApplicationReady {
        ApplicationReady() { ensureApplication(); }
    } applicationReady;
    // Limits that only guard against a hang: a loaded machine does not reach them.
    const DownloadLimits guard{30000, kEventWaitMs};
    LocalHttpServer server;
};

} // namespace

TEST_F(UpdateDownloadTest, StatusAndBody)
{
    const QByteArray document = "1 338 x https://www.example.test/dl\nEXT 1\n";
    const QByteArray redirectToHttp = "Location: " + server.url(QStringLiteral("/other")).toEncoded() + "\r\n";
    struct Case {
        QByteArray answer;
        bool ok;
        std::string text;
        bool wellFormed = true;  // Qt sends a GET again once after a broken answer
    } cases[] = {
        {LocalHttpServer::response(200, document), true, document.toStdString()},
        {LocalHttpServer::response(299, document), true, document.toStdString()},
        {LocalHttpServer::response(200, ""), false, ""},
        {LocalHttpServer::response(204, ""), false, ""},
        {LocalHttpServer::response(300, document), false, ""},
        {LocalHttpServer::response(304, document), false, ""},
        {LocalHttpServer::response(404, document), false, ""},
        {LocalHttpServer::response(500, document), false, ""},
        {LocalHttpServer::response(404, QByteArray(1 << 20, 'e')), false, ""},
        {LocalHttpServer::response(302, document, redirectToHttp), false, ""},
        {LocalHttpServer::response(301, "", redirectToHttp), false, ""},
        {"garbage that is no HTTP answer", false, "", false},
        {"", false, "", false},  // the connection closes without an answer
    };
    for (const Case& c : cases) {
        server.requests.clear();
        server.setAnswer({c.answer});
        std::string out = "stale";
        EXPECT_EQ(downloadUpdateInfo(server.url(), out, guard), c.ok) << c.answer.left(40).constData();
        if (c.ok) {
            EXPECT_EQ(out, c.text);
        }
        // Redirects to plain http are not followed.
        for (const QByteArray& request : server.requests)
            EXPECT_TRUE(request.startsWith("GET /version/plivota6 ")) << request.constData();
        if (c.wellFormed) {
            EXPECT_EQ(server.requests.size(), 1u) << c.answer.left(40).constData();
        }
    }
}

TEST_F(UpdateDownloadTest, RequestIsOneUncachedGetWithTheAgent)
{
    server.setAnswer({LocalHttpServer::response(200, "1 338")});
    std::string out;
    ASSERT_TRUE(downloadUpdateInfo(server.url(), out, guard));
    ASSERT_EQ(server.requests.size(), 1u);
    const QByteArray request = server.requests[0];
    EXPECT_TRUE(request.startsWith("GET /version/plivota6 HTTP/1.1\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("\r\nUser-Agent: HTTP Get Application version info\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("\r\nCache-Control: no-cache\r\n")) << request.constData();
    // A second check asks the server again: nothing was kept.
    ASSERT_TRUE(downloadUpdateInfo(server.url(), out, guard));
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(UpdateDownloadTest, BodySizeAndZeroBytes)
{
    const QByteArray line = "1 338 x https://www.example.test/dl\n";
    const QByteArray exactly = line + QByteArray(65536 - line.size(), 'a');
    QByteArray zero = line + QByteArray(100, 'b');
    zero[int(line.size()) + 10] = '\0';
    struct Case {
        QByteArray body;
        std::string text;
    } cases[] = {
        {exactly, exactly.toStdString()},
        {exactly + "b", "1 338 x https://www.example.test/dl"},
        {line + QByteArray(1 << 20, 'c'), "1 338 x https://www.example.test/dl"},
        {zero, (line + QByteArray(10, 'b')).toStdString()},
    };
    for (const Case& c : cases) {
        server.setAnswer({LocalHttpServer::response(200, c.body)});
        std::string out;
        EXPECT_TRUE(downloadUpdateInfo(server.url(), out, guard)) << c.body.size();
        EXPECT_EQ(out, c.text) << c.body.size();
    }
    // A body that starts with a zero byte and holds no more: nothing was taken.
    server.setAnswer({LocalHttpServer::response(200, QByteArray(1, '\0'))});
    std::string out;
    EXPECT_FALSE(downloadUpdateInfo(server.url(), out, guard));
}

TEST_F(UpdateDownloadTest, NoConnectionAndTimeouts)
{
    QElapsedTimer clock;
    std::string out;

    // Nobody listens on the port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(downloadUpdateInfo(QUrl(QStringLiteral("http://127.0.0.1:%1/version/plivota6").arg(port)), out, guard));

    // A server that never answers: the operation time-out ends it, long before the deadline.
    const DownloadLimits shortWait{400, kEventWaitMs};
    server.setAnswer({{}, 0, true});
    clock.start();
    EXPECT_FALSE(downloadUpdateInfo(server.url(), out, shortWait));
    EXPECT_GE(clock.elapsed(), shortWait.operationTimeoutMs * 9 / 10);
    EXPECT_LT(clock.elapsed(), shortWait.overallDeadlineMs);

    // A server that sends a byte every 100 ms (200 bytes) never trips the operation time-out;
    // the overall deadline ends it.
    const DownloadLimits shortDeadline{30000, 1500};
    server.setAnswer({LocalHttpServer::response(200, QByteArray(200, 'x')), 100});
    clock.start();
    EXPECT_FALSE(downloadUpdateInfo(server.url(), out, shortDeadline));
    EXPECT_GE(clock.elapsed(), shortDeadline.overallDeadlineMs * 9 / 10);
    EXPECT_LT(clock.elapsed(), shortDeadline.operationTimeoutMs);

    // The same trickle finishes when the deadline allows it.
    server.setAnswer({LocalHttpServer::response(200, "1 338 x y"), 20});
    EXPECT_TRUE(downloadUpdateInfo(server.url(), out, guard));
    EXPECT_EQ(out, "1 338 x y");
}

TEST_F(UpdateDownloadTest, AddressesTheCheckRefuses)
{
    // Plain http only to this machine; other schemes never. Nothing is sent.
    for (const char* address : {"http://www.example.test/version/plivota6", "ftp://127.0.0.1/version/plivota6",
                                "file:///etc/hostname", "", "https:///version/plivota6"}) {
        std::string out = "stale";
        EXPECT_FALSE(downloadUpdateInfo(QUrl(QString::fromLatin1(address)), out, guard)) << address;
        EXPECT_TRUE(out.empty()) << address;
    }
    EXPECT_TRUE(server.requests.empty());
    // The default address is https on the maker's host.
    EXPECT_EQ(QUrl(QString::fromStdString(defaultUpdateCheckSettings().infoAddress)).scheme(), QStringLiteral("https"));
}

// Redirects between https addresses are followed, over TLS as the real server speaks it, with a
// certificate made for this test that only this test trusts.
TEST(UpdateDownloadTls, RedirectsBetweenHttpsAddressesAreFollowed)
{
    ensureApplication();
    ASSERT_TRUE(QSslSocket::supportsSsl());
    const TestCertificate made = makeTestCertificate();
    ASSERT_FALSE(made.certificate.isNull()) << "openssl could not make the test certificate";
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(made.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    LocalHttpServer server(made.serverConfiguration());
    LocalHttpServer other(made.serverConfiguration());
    LocalHttpServer plain;
    const QByteArray document = "1 338 x https://www.example.test/dl\nEXT 1\n";
    auto location = [](const QUrl& to) { return "Location: " + to.toEncoded() + "\r\n"; };
    other.setAnswer({LocalHttpServer::response(200, document)});
    plain.setAnswer({LocalHttpServer::response(200, document)});
    server.setAnswer("/final", {LocalHttpServer::response(200, document)});
    server.setAnswer("/second", {LocalHttpServer::response(302, "moved", location(server.url(QStringLiteral("/final"))))});
    server.setAnswer("/loop", {LocalHttpServer::response(302, "", location(server.url(QStringLiteral("/loop"))))});

    struct Case {
        const char* name;
        QByteArray answer;
        bool ok;
    } cases[] = {
        {"the same host, 302", LocalHttpServer::response(302, "moved", location(server.url(QStringLiteral("/final")))), true},
        {"301", LocalHttpServer::response(301, "", location(server.url(QStringLiteral("/final")))), true},
        {"303", LocalHttpServer::response(303, "", location(server.url(QStringLiteral("/final")))), true},
        {"307", LocalHttpServer::response(307, "", location(server.url(QStringLiteral("/final")))), true},
        {"308", LocalHttpServer::response(308, "", location(server.url(QStringLiteral("/final")))), true},
        {"two steps", LocalHttpServer::response(302, "", location(server.url(QStringLiteral("/second")))), true},
        {"another https server", LocalHttpServer::response(302, "", location(other.url())), true},
        {"relative", LocalHttpServer::response(302, "", "Location: /final\r\n"), true},
        {"to plain http", LocalHttpServer::response(302, "", location(plain.url())), false},
        {"no target", LocalHttpServer::response(302, document), false},
        {"endless", LocalHttpServer::response(302, "", location(server.url(QStringLiteral("/loop")))), false},
        {"to a missing page", LocalHttpServer::response(302, "", location(server.url(QStringLiteral("/none")))), false},
    };
    server.setAnswer("/none", {LocalHttpServer::response(404, document)});
    for (const Case& c : cases) {
        server.setAnswer({c.answer});
        plain.requests.clear();
        std::string out = "stale";
        EXPECT_EQ(downloadUpdateInfo(server.url(), out, {30000, kEventWaitMs}), c.ok) << c.name;
        EXPECT_EQ(out, c.ok ? document.toStdString() : std::string()) << c.name;
        EXPECT_TRUE(plain.requests.empty()) << c.name << ": nothing is asked over plain http";
    }
    QSslConfiguration::setDefaultConfiguration(saved);

    // Without the trust the same server's certificate is refused.
    server.setAnswer({LocalHttpServer::response(200, document)});
    std::string out;
    EXPECT_FALSE(downloadUpdateInfo(server.url(), out, {30000, kEventWaitMs}));
}

namespace {

// Run among the exit handlers after OpenSSL's own: the process ends with 3 when OpenSSL has
// already freed its state there, which a network thread ending at the same moment frees too.
void failWhenTlsStateWasFreed()
{
    if (OPENSSL_init_crypto(0, nullptr) == 0) endTestChild(3);
}

} // namespace

// A program that checked for an update exits without OpenSSL freeing the state that the
// network layer's threads may still be freeing themselves (a double free on the way out).
TEST(UpdateDownloadExit, TlsStateIsLeftToTheEndOfTheProcess)
{
    // A fresh process, so that this test's exit handler comes before any of OpenSSL's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ensureApplication();
            std::atexit(failWhenTlsStateWasFreed);
            LocalHttpServer server;
            server.setAnswer({LocalHttpServer::response(200, "1 338")});
            std::string out;
            const bool ok = downloadUpdateInfo(server.url(), out, {30000, kEventWaitMs});
            // The real address is https: TLS is in use.
            const bool tls = QSslSocket::supportsSsl();
            std::exit(ok && tls ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
