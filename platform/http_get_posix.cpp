// The GET through libcurl's multi interface: curl_multi_poll waits for the socket, and
// curl_multi_wakeup from another thread interrupts that wait at once, so a cancel never
// waits for the time limit.
//
// libcurl is opened at the first request, not linked: linked, the loader would map and
// relocate it and its two dozen libraries (TLS, Kerberos, LDAP, SSH, HTTP/2, IDN …)
// before main, for every start, while the program asks no server before the user
// selects one. Its header gives the types only; the functions are looked up by name.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/http_get.h"
#include "platform/shared_library_posix.h"

namespace platform {

namespace {

// The library's runtime name, the SONAME of the libcurl the build found (libcurl.so.4,
// of the libcurl4 package), never the development link libcurl.so, which a user's
// machine does not have.
#ifndef ORVINTA_CURL_SONAME
#error "the build names libcurl's runtime name (platform/CMakeLists.txt)"
#endif

// The functions used, looked up by name.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_header) easy_header;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
};

struct Loaded {
    Curl curl{};
    bool ok = false;
    std::string error;  // why it could not be loaded
};

Loaded load_curl() {
    Loaded loaded;
    void* library = shared_library::open(ORVINTA_CURL_SONAME, loaded.error);
    if (library == nullptr) {
        return loaded;
    }
    Curl& c = loaded.curl;
    std::string& e = loaded.error;
    const bool found =
        shared_library::look_up(library, "curl_global_init", c.global_init, e) &&
        shared_library::look_up(library, "curl_easy_init", c.easy_init, e) &&
        shared_library::look_up(library, "curl_easy_cleanup", c.easy_cleanup, e) &&
        shared_library::look_up(library, "curl_easy_setopt", c.easy_setopt, e) &&
        shared_library::look_up(library, "curl_easy_getinfo", c.easy_getinfo, e) &&
        shared_library::look_up(library, "curl_easy_header", c.easy_header, e) &&
        shared_library::look_up(library, "curl_easy_strerror", c.easy_strerror, e) &&
        shared_library::look_up(library, "curl_multi_init", c.multi_init, e) &&
        shared_library::look_up(library, "curl_multi_cleanup", c.multi_cleanup, e) &&
        shared_library::look_up(library, "curl_multi_add_handle", c.multi_add_handle, e) &&
        shared_library::look_up(library, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
        shared_library::look_up(library, "curl_multi_perform", c.multi_perform, e) &&
        shared_library::look_up(library, "curl_multi_poll", c.multi_poll, e) &&
        shared_library::look_up(library, "curl_multi_wakeup", c.multi_wakeup, e) &&
        shared_library::look_up(library, "curl_multi_info_read", c.multi_info_read, e) &&
        shared_library::look_up(library, "curl_multi_strerror", c.multi_strerror, e);
    if (!found) {
        dlclose(library);
        return loaded;
    }
    const CURLcode init = c.global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) {
        loaded.error = c.easy_strerror(init);
        // Kept open: a library that began its set-up is not unloaded under it.
        return loaded;
    }
    // Kept open for the program's life.
    loaded.ok = true;
    return loaded;
}

// Loaded once, by the first request, whichever thread sends it.
const Loaded& curl_library() {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load_curl(); });
    return loaded;
}

struct Body {
    std::string* text;
    bool cut = false;  // a piece went beyond HTTP_BODY_LIMIT
};

// Keeps up to HTTP_BODY_LIMIT bytes; a piece beyond it ends the transfer (curl then
// reports a write error, which the caller turns back into the answer read so far).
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
        body->cut = true;
        return 0;
    }
    return n;
}

HttpFailure failure_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TIMEOUT;
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::REFUSED;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::NAME_NOT_FOUND;
        case CURLE_GOT_NOTHING:
            return HttpFailure::EMPTY_REPLY;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailure::CERTIFICATE;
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
            return HttpFailure::TLS;
        default:
            return HttpFailure::OTHER;
    }
}

struct EasyDeleter {
    const Curl* curl;
    void operator()(CURL* c) const { curl->easy_cleanup(c); }
};
struct MultiDeleter {
    const Curl* curl;
    void operator()(CURLM* m) const { curl->multi_cleanup(m); }
};

}  // namespace

HttpResult http_get(const std::string& url, std::chrono::milliseconds limit, HttpCancel* cancel) {
    HttpResult result;
    const Loaded& library = curl_library();
    if (!library.ok) {
        result.failure = HttpFailure::NO_LIBRARY;
        result.detail = library.error;
        return result;
    }
    const Curl& curl = library.curl;
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
    std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init(), MultiDeleter{&curl});
    if (!easy || !multi) {
        throw std::bad_alloc();
    }
    char error[CURL_ERROR_SIZE] = {};
    Body body{&result.body};
    CURL* e = easy.get();
    curl.easy_setopt(e, CURLOPT_URL, url.c_str());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, limit.count())));
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, keep_body);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl.multi_add_handle(multi.get(), e);

    CURLM* m = multi.get();
    if (cancel != nullptr && !cancel->set_wake([m, &curl] { curl.multi_wakeup(m); })) {
        curl.multi_remove_handle(m, e);
        result.failure = HttpFailure::CANCELLED;
        return result;
    }
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl.multi_perform(m, &running);
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            std::strncpy(error, curl.multi_strerror(mc), sizeof error - 1);
            break;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_FAILED_INIT;
            while (CURLMsg* msg = curl.multi_info_read(m, &left)) {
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
        curl.multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    if (cancel != nullptr) {
        cancel->clear_wake();
    }
    curl.multi_remove_handle(m, e);
    if (cancel != nullptr && cancel->is_cancelled()) {
        return HttpResult{HttpFailure::CANCELLED, 0, {}, {}, {}};
    }
    if (code == CURLE_WRITE_ERROR && body.cut) {
        code = CURLE_OK;
    }
    if (code != CURLE_OK) {
        result.failure = failure_of(code);
        result.detail = error[0] != '\0' ? error : curl.easy_strerror(code);
        result.body.clear();
        return result;
    }
    curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.status >= 300 && result.status < 400) {
        result.failure = HttpFailure::REDIRECT;
        curl_header* location = nullptr;
        if (curl.easy_header(e, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
            result.location = location->value;
        }
        result.body.clear();
    }
    return result;
}

}  // namespace platform
