#pragma once

#include <curl/curl.h>

#include <chrono>

namespace vantrel::publish {

// The port a connected socket talks to on the other side, or 0 when it has none.
int peerPort(curl_socket_t socket);

// Closes a socket only once the other side has closed its end, or after `limit`.
// A socket closed while the peer still sends (a TLS 1.3 server's session ticket arriving after
// the upload) is reset by the kernel, and the reset makes the peer's kernel throw away what it
// had received but not yet handed on: the end of an upload. Waiting for the peer's close first
// lets everything sent be read.
int closeAfterPeer(curl_socket_t socket, std::chrono::milliseconds limit);

int closeNow(curl_socket_t socket);

} // namespace vantrel::publish
