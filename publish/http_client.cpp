/*
 * Fetches a page or posts a form through libcurl in one blocking call, and edits addresses and
 * form text with libcurl's own helpers. httpFetch sets up a fresh handle per request; during the
 * transfer libcurl calls back into collectBody, which fills the answer's body, and checkCancel,
 * which reads the caller's flag. The body is dropped when the transfer fails, so a partial page is
 * not handed out.
 */
#include "publish/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace vantrel::publish {

namespace {

// More than any page of the script; a larger answer is not the script's.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

void initialiseCurlOnce()
{
    static std::once_flag once;
    // call_once makes a second thread wait until the first has finished the global set-up, which
    // has to come before other use of libcurl.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than were offered makes libcurl stop with a write error, so an
    // oversized answer ends as a failure, not as a cut-off body.
    if (body->size() + bytes > kMaxBody)
        return 0;
    body->append(data, bytes);
    return bytes;
}

// libcurl calls this during the transfer, also while no data moves, so a cancel is noticed on a
// silent connection too. Non-zero aborts; with a null flag the request cannot be cancelled.
int checkCancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

std::string mediaTypeOf(const char *contentType)
{
    if (contentType == nullptr)
        return {};
    std::string type(contentType);
    // "Text/HTML; charset=utf-8" ends as "text/html". Without a semicolon find returns npos, and
    // substr keeps the whole text.
    type = type.substr(0, type.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               type.end());
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

} // namespace

HttpAnswer httpFetch(const HttpRequest &request)
{
    initialiseCurlOnce();
    HttpAnswer answer;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        answer.error = "libcurl could not start";
        return answer;
    }
    const std::string acceptHeader = "Accept: " + request.accept;
    std::unique_ptr<curl_slist, CurlDeleter> headers(curl_slist_append(nullptr, acceptHeader.c_str()));
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Vantrel");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
    // Progress reports are off by default; without this libcurl would not call checkCancel.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, request.cancel);
    if (request.formBody) {
        // libcurl keeps this pointer without copying the form, so the request must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.formBody->c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.formBody->size()));
    } else {
        // Only a GET follows redirects; a POST that is redirected comes back with its 3xx status.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    }
    const CURLcode result = curl_easy_perform(handle);
    // A 404 or 500 still gives CURLE_OK, as no option asks libcurl to fail on them, so callers
    // must look at status as well as answered.
    if (result != CURLE_OK) {
        answer.cancelled = result == CURLE_ABORTED_BY_CALLBACK;
        answer.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        answer.body.clear();
        return answer;
    }
    answer.answered = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    char *contentType = nullptr;
    // The text belongs to the handle and is null when the server named no type; mediaTypeOf copies
    // it before the handle goes.
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    answer.mediaType = mediaTypeOf(contentType);
    return answer;
}

std::string withQuery(const std::string &url, const char *query)
{
    initialiseCurlOnce();
    std::unique_ptr<CURLU, CurlDeleter> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return url;
    // With the query "y=2", an address ending in "/a?x=1#top" comes to end in "/a?y=2"; a null
    // query removes that part.
    curl_url_set(parts.get(), CURLUPART_QUERY, query, 0);
    curl_url_set(parts.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char *joined = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &joined, 0) != CURLUE_OK)
        return url;
    std::string result(joined);
    curl_free(joined);
    return result;
}

std::string formEscape(const std::string &text)
{
    initialiseCurlOnce();
    // Spaces become %20, not "+": "a b&c" gives "a%20b%26c". The buffer is libcurl's and has to go
    // back through curl_free.
    char *escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return {};
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

} // namespace vantrel::publish
