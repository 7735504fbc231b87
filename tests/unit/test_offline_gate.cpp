// The offline gate as the browser meets it: a SOCKS5 proxy on 127.0.0.1 that
// relays while open, refuses while closed and cuts what is open when it
// closes; that serves the program's own user only, within its limits; and
// that answers the engine's probes.
#include "browse/offline_gate.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace framelog;

namespace {

constexpr int kTimeout = 10000;

// The address the gate's tunnels lead to: echoes what it gets.
class EchoServer : public QObject {
public:
    EchoServer()
    {
        m_server.setProxy(QNetworkProxy::NoProxy);
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                open.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket,
                        [socket] { socket->write(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    open.removeAll(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;
    QList<QTcpSocket *> open;

private:
    QTcpServer m_server;
};

// The browser's side of a tunnel.
struct Client {
    explicit Client(quint16 gatePort)
    {
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        resume();
        socket.connectToHost(QHostAddress::LocalHost, gatePort);
    }
    // Reads nothing more: what comes waits in the kernel's buffers.
    void stall()
    {
        QObject::disconnect(reading);
        socket.setReadBufferSize(1);
    }
    void resume()
    {
        reading = QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                                   [this] { received += socket.readAll(); });
        socket.setReadBufferSize(0);
        if (socket.isOpen())
            received += socket.readAll();
    }
    // Waits until `size` bytes have come, and takes them (nothing when the
    // gate hangs up first).
    QByteArray take(qsizetype size)
    {
        const bool came = QTest::qWaitFor(
            [&] {
                return received.size() >= size ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            kTimeout);
        if (!came || received.size() < size)
            return {};
        const QByteArray head = received.left(size);
        received.remove(0, size);
        return head;
    }
    QTcpSocket socket;
    QByteArray received;
    QMetaObject::Connection reading;
};

enum TimeoutCase { Handshake, SilentTunnel, BusyTunnel };

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

QByteArray portBytes(quint16 port)
{
    return bytes({port >> 8, port & 0xff});
}

QByteArray connectByName(const QByteArray &host, quint16 port)
{
    return bytes({5, 1, 0, 3, int(host.size())}) + host + portBytes(port);
}

QByteArray connectByAddress(quint16 port)
{
    return bytes({5, 1, 0, 1, 127, 0, 0, 1}) + portBytes(port);
}

const QByteArray kGreeting = bytes({5, 1, 0});
const QByteArray kChosen = bytes({5, 0});

// The user's own upstream proxy, which wants a password: it asks for one
// (407), then answers a CONNECT that carries it and keeps what it was given.
class PasswordProxy : public QObject {
public:
    PasswordProxy()
    {
        m_server.setProxy(QNetworkProxy::NoProxy);
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;
    QList<QByteArray> credentials; // the Proxy-Authorization values seen

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &in = m_in[socket];
        in += socket->readAll();
        for (qsizetype end; (end = in.indexOf("\r\n\r\n")) >= 0; in.remove(0, end + 4)) {
            const qsizetype at = in.left(end).indexOf("Proxy-Authorization: ");
            if (at < 0) {
                socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                              "Content-Length: 0\r\n\r\n");
                continue;
            }
            credentials << in.mid(at + 21, in.indexOf("\r\n", at) - at - 21);
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_in;
};

// The reply code of a CONNECT: 0 granted, 2 not allowed...
int replyCode(const QByteArray &reply)
{
    return reply.size() == 10 && reply[0] == 5 ? int(uchar(reply[1])) : -1;
}

} // namespace

class TestOfflineGate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void relaysBothWays_data();
    void relaysBothWays();
    void refusesWhileClosed();
    void closingCutsWhatIsOpen();
    void answersWhatItDoesNotServe_data();
    void answersWhatItDoesNotServe();
    void largeTransferArrivesWhole();
    void othersGetNothing_data();
    void othersGetNothing();
    void turnsAwaySessionsOverTheLimit();
    void timesOut_data();
    void timesOut();
    void holdsAtMostItsBytes();
    void answersProbes_data();
    void answersProbes();

private:
    // A tunnel through the gate to the echo server, or a failure.
    std::unique_ptr<Client> tunnel();

    // A gate of its own limits in place of the usual one.
    void limitGate(OfflineGate::Limits limits);

    std::unique_ptr<OfflineGate> gate;
    std::unique_ptr<EchoServer> echo;
};

void TestOfflineGate::limitGate(OfflineGate::Limits limits)
{
    gate = std::make_unique<OfflineGate>(limits);
    QVERIFY(gate->isListening());
}

void TestOfflineGate::init()
{
    gate = std::make_unique<OfflineGate>();
    QVERIFY(gate->isListening());
    echo = std::make_unique<EchoServer>();
}

void TestOfflineGate::cleanup()
{
    gate.reset();
    echo.reset();
}

std::unique_ptr<Client> TestOfflineGate::tunnel()
{
    auto client = std::make_unique<Client>(gate->port());
    client->socket.write(kGreeting + connectByAddress(echo->port()));
    if (client->take(2) != kChosen || replyCode(client->take(10)) != 0)
        return nullptr;
    return client;
}

void TestOfflineGate::relaysBothWays_data()
{
    QTest::addColumn<QByteArray>("host"); // empty: by address
    QTest::addColumn<bool>("byteByByte");
    QTest::newRow("address") << QByteArray() << false;
    QTest::newRow("name") << QByteArray("localhost") << false;
    QTest::newRow("handshake a byte at a time") << QByteArray("localhost") << true;
}

void TestOfflineGate::relaysBothWays()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, byteByByte);
    Client client(gate->port());
    const QByteArray request =
        host.isEmpty() ? connectByAddress(echo->port()) : connectByName(host, echo->port());
    // The page's first bytes may follow the request at once.
    const QByteArray handshake = kGreeting + request + "hello";
    if (byteByByte) {
        // One write each; the gate's thread mostly reads them one by one.
        for (char c : handshake) {
            client.socket.write(&c, 1);
            client.socket.waitForBytesWritten(kTimeout);
        }
    } else {
        client.socket.write(handshake);
    }
    QCOMPARE(client.take(2), kChosen);
    QCOMPARE(replyCode(client.take(10)), 0);
    QCOMPARE(client.take(5), QByteArray("hello"));
    client.socket.write("and back");
    QCOMPARE(client.take(8), QByteArray("and back"));
    QCOMPARE(gate->relayedCount(), 1);

    // The browser ends the tunnel: so does the gate, on the far side.
    client.socket.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(echo->open.isEmpty(), kTimeout);
}

void TestOfflineGate::refusesWhileClosed()
{
    gate->close();
    gate->close();
    gate->open(); // one holder still wants it closed
    QVERIFY(gate->isClosed());
    Client client(gate->port());
    client.socket.write(kGreeting + connectByAddress(echo->port()));
    QCOMPARE(client.take(2), kChosen);
    QCOMPARE(replyCode(client.take(10)), 2);
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, kTimeout);
    QCOMPARE(echo->connections, 0);
    QCOMPARE(gate->refusedCount(), 1);

    gate->open();
    QVERIFY(!gate->isClosed());
    QVERIFY(tunnel());
    QCOMPARE(echo->connections, 1);
}

void TestOfflineGate::closingCutsWhatIsOpen()
{
    std::unique_ptr<Client> client = tunnel();
    QVERIFY(client);
    QTRY_COMPARE_WITH_TIMEOUT(echo->open.size(), 1, kTimeout);
    gate->close();
    // Both ends go, so a kept-alive connection cannot carry a request.
    QTRY_COMPARE_WITH_TIMEOUT(client->socket.state(), QAbstractSocket::UnconnectedState, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(echo->open.isEmpty(), kTimeout);
}

void TestOfflineGate::answersWhatItDoesNotServe_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer"); // then the gate hangs up
    const QByteArray refusedPort = [] {
        QTcpServer closed; // a port nobody listens on once this is gone
        closed.setProxy(QNetworkProxy::NoProxy);
        closed.listen(QHostAddress::LocalHost);
        return portBytes(closed.serverPort());
    }();
    QTest::newRow("not SOCKS5") << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray();
    QTest::newRow("no method without a password") << bytes({5, 1, 2}) << bytes({5, 0xff});
    QTest::newRow("BIND") << kGreeting + bytes({5, 2, 0, 1, 127, 0, 0, 1, 0, 80})
                          << kChosen + bytes({5, 7, 0, 1, 0, 0, 0, 0, 0, 0});
    QTest::newRow("unknown address type")
        << kGreeting + bytes({5, 1, 0, 9, 0, 0}) << kChosen + bytes({5, 8, 0, 1, 0, 0, 0, 0, 0, 0});
    QTest::newRow("nobody listening") << kGreeting + bytes({5, 1, 0, 1, 127, 0, 0, 1}) + refusedPort
                                      << kChosen + bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0});
}

void TestOfflineGate::answersWhatItDoesNotServe()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    Client client(gate->port());
    client.socket.write(sent);
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, kTimeout);
    QCOMPARE(client.received, answer);
    QCOMPARE(gate->relayedCount(), 0);
}

void TestOfflineGate::largeTransferArrivesWhole()
{
    std::unique_ptr<Client> client = tunnel();
    QVERIFY(client);
    QByteArray data(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    client->socket.write(data);
    QTRY_COMPARE_WITH_TIMEOUT(client->received.size(), data.size(), 60000);
    QVERIFY(client->received == data);
}

void TestOfflineGate::othersGetNothing_data()
{
    QTest::addColumn<bool>("throughProxy"); // to a web host through the user's proxy
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("own user, loopback") << false << false;
    QTest::newRow("nobody, loopback") << false << true;
    QTest::newRow("own user, through the user's proxy") << true << false;
    QTest::newRow("nobody, through the user's proxy") << true << true;
}

// Another local user reaches neither this machine's loopback services nor
// the network through the gate, and never gets the user's proxy password.
void TestOfflineGate::othersGetNothing()
{
    QFETCH(bool, throughProxy);
    QFETCH(bool, asNobody);
    if (asNobody && ::geteuid() != 0)
        QSKIP("a client of another user needs root to start (setpriv)");
    PasswordProxy proxy;
    if (throughProxy)
        qputenv("http_proxy",
                QByteArray("http://user:secret@127.0.0.1:") + QByteArray::number(proxy.port()));
    const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });

    QFile script(QStringLiteral(FRAMELOG_TEST_PAGES "/../support/socks_client.py"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QStringList arguments{QStringLiteral("-c"),
                          QString::fromUtf8(script.readAll()),
                          QString::number(gate->port()),
                          throughProxy ? QStringLiteral("camera.example")
                                       : QStringLiteral("127.0.0.1"),
                          QString::number(throughProxy ? 80 : echo->port()),
                          QStringLiteral("secret please")};
    // The system's, which another user may run (not one in root's home).
    arguments.prepend(QFile::exists(QStringLiteral("/usr/bin/python3"))
                          ? QStringLiteral("/usr/bin/python3")
                          : QStringLiteral("python3"));
    if (asNobody)
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")} +
                    arguments;
    QProcess client;
    client.start(asNobody ? QStringLiteral("setpriv") : arguments.takeFirst(), arguments);
    // The client runs while this thread serves the echo and the proxy.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 30000);
    const QByteArray said = client.readAllStandardOutput().trimmed();
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());

    if (asNobody) {
        QCOMPARE(said, QByteArray("closed"));
        QCOMPARE(gate->foreignCount(), 1);
        QCOMPARE(echo->connections, 0);
        QCOMPARE(proxy.connections, 0);
        QVERIFY(proxy.credentials.isEmpty());
    } else if (throughProxy) {
        // What another user must never get: the password, carried out.
        QCOMPARE(proxy.credentials,
                 QList<QByteArray>{"Basic " + QByteArray("user:secret").toBase64()});
    } else {
        QCOMPARE(said, "0 " + QByteArray("secret please").toHex());
        QCOMPARE(gate->foreignCount(), 0);
    }
}

void TestOfflineGate::turnsAwaySessionsOverTheLimit()
{
    limitGate({.sessions = 3});
    std::vector<std::unique_ptr<Client>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<Client>(gate->port()));
        served.back()->socket.write(kGreeting); // each half-way through its handshake
        QCOMPARE(served.back()->take(2), kChosen);
    }
    Client extra(gate->port());
    QTRY_COMPARE_WITH_TIMEOUT(extra.socket.state(), QAbstractSocket::UnconnectedState, kTimeout);
    QCOMPARE(gate->turnedAwayCount(), 1);

    // One goes: there is room again, once the gate has seen it go.
    served.front()->socket.abort();
    std::unique_ptr<Client> next;
    QVERIFY(QTest::qWaitFor(
        [&] {
            next = std::make_unique<Client>(gate->port());
            next->socket.write(kGreeting);
            return next->take(2) == kChosen;
        },
        kTimeout));
}

void TestOfflineGate::timesOut_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("cut");
    QTest::newRow("a handshake that never ends") << int(Handshake) << true;
    QTest::newRow("a silent tunnel") << int(SilentTunnel) << true;
    QTest::newRow("a tunnel in use") << int(BusyTunnel) << false;
}

void TestOfflineGate::timesOut()
{
    QFETCH(int, kind);
    QFETCH(bool, cut);
    constexpr int kIdleMs = 400;
    limitGate({.handshakeTimeoutMs = kIdleMs, .idleTimeoutMs = kIdleMs});
    std::unique_ptr<Client> client;
    if (kind == Handshake) {
        client = std::make_unique<Client>(gate->port());
        client->socket.write(bytes({5})); // and no more
    } else {
        client = tunnel();
        QVERIFY(client);
    }
    // Three idle times, with a byte each quarter of one when busy.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3 * kIdleMs &&
           client->socket.state() == QAbstractSocket::ConnectedState) {
        if (kind == BusyTunnel) {
            client->socket.write("x");
            QCOMPARE(client->take(1), QByteArray("x"));
        }
        QTest::qWait(kIdleMs / 4);
    }
    if (cut) {
        QTRY_COMPARE_WITH_TIMEOUT(client->socket.state(), QAbstractSocket::UnconnectedState,
                                  kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(echo->open.isEmpty(), kTimeout);
    } else {
        QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
    }
    QCOMPARE(gate->idleCutCount(), kind == SilentTunnel ? 1 : 0);
}

// Readers that stall cannot make the gate hold more than its limit, and a
// reader that comes back gets everything, in order.
void TestOfflineGate::holdsAtMostItsBytes()
{
    constexpr qint64 kLimit = 512 * 1024;
    constexpr qsizetype kSent = 4 * 1024 * 1024;
    limitGate({.sessions = 8, .bufferedBytes = kLimit});
    // Each sends much to the echo and reads nothing of what comes back.
    QByteArray data(kSent, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    std::vector<std::unique_ptr<Client>> readers;
    for (int i = 0; i < 8; ++i) {
        readers.push_back(tunnel());
        QVERIFY(readers.back());
        readers.back()->stall();
        readers.back()->socket.write(data);
    }
    // Until every tunnel is stuck: what the gate holds stops growing.
    qint64 held = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const qint64 before = held;
            QTest::qWait(300);
            held = gate->bufferedBytes();
            return held == before && held > 0;
        }(),
        30000);
    QVERIFY2(held <= kLimit, qPrintable(QString::number(held)));

    // One reader comes back and gets everything, in order.
    readers.front()->resume();
    QVERIFY(readers.front()->take(kSent) == data);
}

void TestOfflineGate::answersProbes_data()
{
    QTest::addColumn<bool>("throughGate");
    QTest::addColumn<bool>("toGate"); // the tunnel asked for 0.0.0.0:<the gate's port>
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("answer"); // how it begins; empty: hung up at once
    QTest::addColumn<QByteArray>("token");  // the one seen, or none
    const QByteArray noContent("HTTP/1.1 204");
    QTest::newRow("straight to the gate")
        << false << false << QByteArray("/framelog-probe/a1") << noContent << QByteArray("a1");
    QTest::newRow("through the gate")
        << true << true << QByteArray("/framelog-probe/b2") << noContent << QByteArray("b2");
    QTest::newRow("through the gate, not a probe")
        << true << true << QByteArray("/framelog-probe/") << QByteArray() << QByteArray();
    // Anything else at 0.0.0.0 is refused as any address is while closed.
    QTest::newRow("0.0.0.0, another port")
        << true << false << QByteArray("/framelog-probe/c3") << QByteArray() << QByteArray();
}

// The engine's probe is answered by the gate itself, closed as it is, and
// tells whether the engine sent it through the gate.
void TestOfflineGate::answersProbes()
{
    QFETCH(bool, throughGate);
    QFETCH(bool, toGate);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, token);
    gate->close();
    QSignalSpy seen(gate->probes(), &OfflineGateProbes::probeSeen);
    Client client(gate->port());
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 0.0.0.0\r\n\r\n";
    if (throughGate) {
        client.socket.write(kGreeting + bytes({5, 1, 0, 1, 0, 0, 0, 0}) +
                            portBytes(toGate ? gate->port() : echo->port()));
        QCOMPARE(client.take(2), kChosen);
        QCOMPARE(replyCode(client.take(10)), toGate ? 0 : 2);
    }
    client.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, kTimeout);
    QVERIFY2(client.received.startsWith(answer), client.received.constData());
    if (answer.isEmpty())
        QCOMPARE(client.received, QByteArray());
    if (token.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(seen.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, kTimeout);
        QCOMPARE(seen[0][0].toByteArray(), token);
        QCOMPARE(seen[0][1].toBool(), throughGate);
    }
    QCOMPARE(echo->connections, 0);
}

QTEST_MAIN(TestOfflineGate)
#include "test_offline_gate.moc"
