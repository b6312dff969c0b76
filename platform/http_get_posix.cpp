// The GET through libcurl's multi interface: curl_multi_poll waits for the socket, and
// curl_multi_wakeup from another thread interrupts that wait at once, so a cancel never
// waits for the time limit.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/http_get.h"

namespace platform {

namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    std::string* text;
    bool* truncated;
};

// Keeps up to HTTP_BODY_LIMIT bytes; a piece beyond it ends the transfer (curl then
// reports a write error, which the caller turns back into a truncated answer).
size_t keep_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    const size_t room = HTTP_BODY_LIMIT - body->text->size();
    try {
        body->text->append(data, std::min(n, room));
    } catch (...) {
        return 0;
    }
    if (n > room) {
        *body->truncated = true;
        return 0;
    }
    return n;
}

HttpFailure failure_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::timeout;
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::refused;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::name_not_found;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailure::certificate;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return HttpFailure::tls;
        default:
            return HttpFailure::other;
    }
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

HttpResult http_get(const std::string& url, std::chrono::milliseconds limit, HttpCancel* cancel) {
    init_curl_once();
    HttpResult result;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        throw std::bad_alloc();
    }
    char error[CURL_ERROR_SIZE] = {};
    Body body{&result.body, &result.truncated};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, limit.count())));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_multi_add_handle(multi.get(), e);

    CURLM* m = multi.get();
    if (cancel != nullptr && !cancel->set_wake([m] { curl_multi_wakeup(m); })) {
        curl_multi_remove_handle(m, e);
        result.failure = HttpFailure::cancelled;
        return result;
    }
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m, &running);
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            std::strncpy(error, curl_multi_strerror(mc), sizeof error - 1);
            break;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_FAILED_INIT;
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                }
            }
            break;
        }
        if (cancel != nullptr && cancel->is_cancelled()) {
            break;
        }
        // curl's own timers (the time limit among them) shorten the wait as needed.
        curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    if (cancel != nullptr) {
        cancel->clear_wake();
    }
    curl_multi_remove_handle(m, e);
    if (cancel != nullptr && cancel->is_cancelled()) {
        return HttpResult{HttpFailure::cancelled, 0, {}, false, {}, {}};
    }
    if (code == CURLE_WRITE_ERROR && result.truncated) {
        code = CURLE_OK;
    }
    if (code != CURLE_OK) {
        result.failure = failure_of(code);
        result.detail = error[0] != '\0' ? error : curl_easy_strerror(code);
        result.body.clear();
        result.truncated = false;
        return result;
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.status >= 300 && result.status < 400) {
        result.failure = HttpFailure::redirect;
        curl_header* location = nullptr;
        if (curl_easy_header(e, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
            result.location = location->value;
        }
        result.body.clear();
        result.truncated = false;
    }
    return result;
}

}  // namespace platform
