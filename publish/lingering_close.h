#pragma once

#include <curl/curl.h>

#include <chrono>

namespace vantrel::publish {

// The port a connected socket talks to on the other side, or 0 when it has none.
int peerPort(curl_socket_t socket);

// Closes a socket only once the other side has closed its end, or after `limit`.
// When anything arrives on a socket already closed (a TLS 1.3 server's session ticket coming in
// after the upload), the kernel resets the connection and drops what it still had to send: the
// end of an upload to a server that reads slower than we write. Shutting down our sending side
// and reading until the peer closes lets everything sent arrive.
int closeAfterPeer(curl_socket_t socket, std::chrono::milliseconds limit);

int closeNow(curl_socket_t socket);

} // namespace vantrel::publish
