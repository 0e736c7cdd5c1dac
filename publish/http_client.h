#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace vantrel::publish {

// One request to a web address, as Verify and the test message make them.
struct HttpRequest {
    std::string url;
    // The Accept header; the script answers JSON when it rates application/json first.
    std::string accept = "text/html";
    // A urlencoded form to POST; without it the request is a GET.
    std::optional<std::string> formBody;
    long timeoutSeconds = 30;
    // Set from another thread to stop the transfer.
    const std::atomic<bool> *cancel = nullptr;
};

struct HttpAnswer {
    // False when no answer came: error then says why, in libcurl's words.
    bool answered = false;
    bool cancelled = false;
    long status = 0;
    // Lower case, without parameters: "application/json".
    std::string mediaType;
    std::string body;
    std::string error;
};

// Makes the request with libcurl: redirects of a GET followed, the system's certificate
// authorities, an answer of at most a few megabytes.
HttpAnswer httpFetch(const HttpRequest &request);

// The address with its query replaced by the one given and no fragment; the address as given
// when libcurl cannot read it.
std::string withQuery(const std::string &url, const char *query);

// The text escaped for a urlencoded form.
std::string formEscape(const std::string &text);

} // namespace vantrel::publish
