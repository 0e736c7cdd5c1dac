// The end of a connection whose peer still sends after our last byte: closed at once, the
// kernel resets it and the peer never gets what was still queued; closed after the peer, it
// reads everything.
#include "publish/lingering_close.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

using namespace vantrel::publish;

namespace {

using Closer = std::function<int(curl_socket_t)>;

// A connected pair on loopback: {ours, the peer's}. The peer's small receive buffer keeps most
// of what we send in our own send queue, as a server that reads slower than we write does.
std::pair<int, int> connectedPair()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {-1, -1};
    const int ours = socket(AF_INET, SOCK_STREAM, 0);
    const int large = 4 * 1024 * 1024;
    setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
    if (connect(ours, reinterpret_cast<sockaddr *>(&address), length) != 0)
        return {-1, -1};
    const int peer = accept(listener, nullptr, nullptr);
    close(listener);
    return {ours, peer};
}

// Waits until the connection from our local port has left the established state: our end is
// closed or shut for sending.
bool leftEstablished(int localPort)
{
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X ", localPort);
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        bool established = false;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if ((local + " ").find(wanted) != std::string::npos && local.rfind("0100007F", 0) == 0)
                established = established || state == "01";
        }
        if (!established)
            return true;
        usleep(10000);
    }
    return false;
}

int localPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// What the peer reads until the end, or until an error.
std::string readAll(int socket)
{
    std::string got;
    char buffer[4096];
    for (;;) {
        const auto n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

Q_DECLARE_METATYPE(Closer)

class TestLingeringClose : public QObject {
    Q_OBJECT
private slots:
    void uploadsEndWhole_data();
    void uploadsEndWhole();
    void givesUpOnAPeerThatStaysOpen();
    void peerPortNamesTheOtherSide();
};

void TestLingeringClose::uploadsEndWhole_data()
{
    QTest::addColumn<Closer>("closer");
    QTest::addColumn<bool>("whole");
    // The first row shows that the fixture loses an upload's end the way a server did.
    QTest::newRow("closed at once") << Closer(&closeNow) << false;
    QTest::newRow("closed after the peer")
        << Closer([](curl_socket_t s) { return closeAfterPeer(s, std::chrono::seconds(10)); }) << true;
}

void TestLingeringClose::uploadsEndWhole()
{
    QFETCH(Closer, closer);
    QFETCH(bool, whole);
    const auto [ours, peer] = connectedPair();
    QVERIFY(ours >= 0 && peer >= 0);
    const std::string upload(1024 * 1024, 'u');
    QCOMPARE(send(ours, upload.data(), upload.size(), 0), static_cast<ssize_t>(upload.size()));

    const int port = localPort(ours);
    int closed = -1;
    std::thread closing([&, s = ours] { closed = closer(s); });
    // The peer has read nothing yet when a late message of its own goes out, as a TLS 1.3
    // server's session ticket does.
    QVERIFY(leftEstablished(port));
    const std::string late(250, 't');
    QCOMPARE(send(peer, late.data(), late.size(), MSG_NOSIGNAL), static_cast<ssize_t>(late.size()));
    // A reset, should one come, is there before the peer reads.
    pollfd reset{peer, 0, 0};
    poll(&reset, 1, 200);
    const std::string got = readAll(peer);
    close(peer);
    closing.join();
    QCOMPARE(closed, 0);
    QCOMPARE(got == upload, whole);
}

void TestLingeringClose::givesUpOnAPeerThatStaysOpen()
{
    const auto [ours, peer] = connectedPair();
    QVERIFY(ours >= 0 && peer >= 0);
    const std::string upload(256 * 1024, 'u');
    QCOMPARE(send(ours, upload.data(), upload.size(), 0), static_cast<ssize_t>(upload.size()));
    // A server that never closes holds the publish only as long as the limit; what was sent
    // still goes out after the close.
    QCOMPARE(closeAfterPeer(ours, std::chrono::milliseconds(300)), 0);
    QVERIFY(readAll(peer) == upload);
    close(peer);
}

void TestLingeringClose::peerPortNamesTheOtherSide()
{
    const auto [ours, peer] = connectedPair();
    QVERIFY(ours >= 0 && peer >= 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    QVERIFY(getsockname(peer, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    QCOMPARE(peerPort(ours), static_cast<int>(ntohs(address.sin_port)));
    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    QCOMPARE(peerPort(unconnected), 0);
    closeNow(unconnected);
    closeNow(ours);
    closeNow(peer);
}

QTEST_APPLESS_MAIN(TestLingeringClose)
#include "test_lingering_close.moc"
