/*
 * Closes sockets, either at once or after giving the peer time to finish, and reads a peer's port.
 * Small wrappers hide the differences between Winsock and POSIX, so the waiting loop is written
 * once. closeAfterPeer shuts down the sending side, then polls and reads until the peer closes, an
 * error comes or the time is up, and closes the socket on every path.
 */
#include "publish/lingering_close.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstddef>

namespace vantrel::publish {

namespace {

#ifdef _WIN32
using SocketLength = int;
constexpr int kShutWrite = SD_SEND;
int pollOne(pollfd *entry, int timeout) { return WSAPoll(entry, 1, timeout); }
bool mayTryAgain() { return WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEINTR; }
int closeSocket(curl_socket_t socket) { return closesocket(socket); }
#else
using SocketLength = socklen_t;
constexpr int kShutWrite = SHUT_WR;
int pollOne(pollfd *entry, int timeout) { return poll(entry, 1, timeout); }
// True for errors that only mean "not now": no data yet, or a call broken off by a signal.
bool mayTryAgain()
{
#if EWOULDBLOCK != EAGAIN
    if (errno == EWOULDBLOCK)
        return true;
#endif
    return errno == EAGAIN || errno == EINTR;
}
int closeSocket(curl_socket_t socket) { return close(socket); }
#endif

} // namespace

int closeNow(curl_socket_t socket) { return closeSocket(socket); }

int peerPort(curl_socket_t socket)
{
    // sockaddr_storage has room for either address family; ss_family then tells which layout to
    // read. The port is stored in network byte order, hence ntohs.
    sockaddr_storage address{};
    SocketLength length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

int closeAfterPeer(curl_socket_t socket, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    // One fixed deadline on a clock that does not jump. The time left is worked out anew on each
    // turn, so a peer that keeps sending cannot stretch the wait.
    const auto deadline = Clock::now() + limit;
    // Our end is finished: say so, then read whatever still comes until the peer closes.
    if (shutdown(socket, kShutWrite) == 0) {
        std::array<char, 4096> discard{};
#ifdef _WIN32
        constexpr int kDiscardSize = static_cast<int>(discard.size());
#else
        constexpr std::size_t kDiscardSize = discard.size();
#endif
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd entry{};
            entry.fd = socket;
            entry.events = POLLIN;
            const int ready = pollOne(&entry, static_cast<int>(left.count()));
            if (ready < 0 && !mayTryAgain())
                break;
            // Nothing to read yet, or an interrupted poll: go round again, where the deadline
            // check ends the loop.
            if (ready <= 0)
                continue;
            const auto got = recv(socket, discard.data(), kDiscardSize, 0);
            // Zero bytes means that the peer has closed its end, which is what the loop waits for.
            if (got == 0 || (got < 0 && !mayTryAgain()))
                break;
        }
    }
    // Also reached when shutdown failed or the time ran out; the result is that of the close
    // alone.
    return closeSocket(socket);
}

} // namespace vantrel::publish
