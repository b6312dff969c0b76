// The GET through WinHTTP, synchronous, on a thread of its own (see http_get below).
//
// winhttp.dll is loaded at the first request, from the system folder only (never from
// the program's folder or the current one, where a planted copy could wait), and its
// functions are looked up by name: a start that sends nothing does not load it.
//
// The time limits are set on the request handle: Wine ignores those of the session for
// a server that accepts and never answers. Between reads of the body the limit left is
// set again, so the whole request keeps to it.
#include <windows.h>
// winhttp.h builds on windows.h
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/http_get.h"
#include "platform/win_text.h"

namespace platform {

namespace {

// The functions used, looked up by name.
struct WinHttp {
    decltype(&WinHttpCloseHandle) CloseHandle;
    decltype(&WinHttpConnect) Connect;
    decltype(&WinHttpCrackUrl) CrackUrl;
    decltype(&WinHttpOpen) Open;
    decltype(&WinHttpOpenRequest) OpenRequest;
    decltype(&WinHttpQueryHeaders) QueryHeaders;
    decltype(&WinHttpReadData) ReadData;
    decltype(&WinHttpReceiveResponse) ReceiveResponse;
    decltype(&WinHttpSendRequest) SendRequest;
    decltype(&WinHttpSetOption) SetOption;
    decltype(&WinHttpSetTimeouts) SetTimeouts;
};

struct Loaded {
    WinHttp functions{};
    bool ok = false;
    DWORD error = 0;  // why it could not be loaded
};

template <typename F>
bool look_up(HMODULE library, const char* name, F& function) {
    const FARPROC found = GetProcAddress(library, name);
    if (found == nullptr) {
        return false;
    }
    // Through the generic function pointer type, which the compiler accepts as a cast.
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
    return true;
}

Loaded load_winhttp() {
    Loaded loaded;
    HMODULE library = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        loaded.error = GetLastError();
        return loaded;
    }
    WinHttp& w = loaded.functions;
    const bool found = look_up(library, "WinHttpCloseHandle", w.CloseHandle) &&
                       look_up(library, "WinHttpConnect", w.Connect) &&
                       look_up(library, "WinHttpCrackUrl", w.CrackUrl) &&
                       look_up(library, "WinHttpOpen", w.Open) &&
                       look_up(library, "WinHttpOpenRequest", w.OpenRequest) &&
                       look_up(library, "WinHttpQueryHeaders", w.QueryHeaders) &&
                       look_up(library, "WinHttpReadData", w.ReadData) &&
                       look_up(library, "WinHttpReceiveResponse", w.ReceiveResponse) &&
                       look_up(library, "WinHttpSendRequest", w.SendRequest) &&
                       look_up(library, "WinHttpSetOption", w.SetOption) &&
                       look_up(library, "WinHttpSetTimeouts", w.SetTimeouts);
    if (!found) {
        loaded.error = GetLastError();
        FreeLibrary(library);
        return loaded;
    }
    // Kept loaded for the program's life.
    loaded.ok = true;
    return loaded;
}

// Loaded once, by the first request, whichever thread sends it.
const Loaded& winhttp() {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load_winhttp(); });
    return loaded;
}

// The functions; only called once winhttp() has loaded them.
const WinHttp& api() {
    return winhttp().functions;
}

HINTERNET session() {
    // One session for the program's life: WinHTTP keeps its proxy settings there.
    static HINTERNET handle = api().Open(L"Orvinta", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return handle;
}

std::string winhttp_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), code, 0,
                                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text != nullptr) {
        message = win::to_utf8(std::wstring_view(text, n));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return message.empty() ? "ошибка " + std::to_string(code) : message;
}

HttpFailure failure_of(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:  // what Wine reports for a time limit
            return HttpFailure::TIMEOUT;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return HttpFailure::REFUSED;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return HttpFailure::NAME_NOT_FOUND;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
            return HttpFailure::CERTIFICATE;
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return HttpFailure::TLS;
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return HttpFailure::CANCELLED;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return HttpFailure::EMPTY_REPLY;
        default:
            return HttpFailure::OTHER;
    }
}

struct Handle {
    HINTERNET h = nullptr;
    Handle() = default;
    explicit Handle(HINTERNET handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != nullptr) {
            api().CloseHandle(h);
        }
    }
};

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
}

void set_timeouts(HINTERNET request, Clock::time_point deadline) {
    const int ms = left_ms(deadline);
    api().SetTimeouts(request, ms, ms, ms, ms);
    DWORD value = static_cast<DWORD>(ms);
    api().SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value);
}

// The request proper; `request` is closed by the caller (or by a cancel).
HttpResult run(HINTERNET request, Clock::time_point deadline,
               const std::atomic<bool>& cancelled_by_close) {
    HttpResult result;
    auto fail = [&](DWORD code) {
        result = HttpResult{};
        result.failure = (code == ERROR_INVALID_HANDLE || cancelled_by_close)
                             ? HttpFailure::CANCELLED
                         : Clock::now() >= deadline && failure_of(code) == HttpFailure::OTHER
                             ? HttpFailure::TIMEOUT
                             : failure_of(code);
        if (result.failure != HttpFailure::CANCELLED) {
            result.detail = winhttp_message(code);
        }
        return result;
    };
    if (!api().SendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                           0) ||
        !api().ReceiveResponse(request, nullptr)) {
        return fail(GetLastError());
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!api().QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
        return fail(GetLastError());
    }
    result.status = static_cast<long>(status);
    if (status >= 300 && status < 400) {
        result.failure = HttpFailure::REDIRECT;
        DWORD bytes = 0;
        api().QueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                           WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes > 0) {
            std::wstring location(bytes / sizeof(wchar_t), L'\0');
            if (api().QueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                   location.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
                location.resize(bytes / sizeof(wchar_t));
                result.location = win::to_utf8(location);
            }
        }
        return result;
    }
    // The body, up to the limit; what goes on beyond it is left unread.
    for (;;) {
        if (Clock::now() >= deadline) {
            return fail(ERROR_WINHTTP_TIMEOUT);
        }
        set_timeouts(request, deadline);
        const std::size_t have = result.body.size();
        const std::size_t room = HTTP_BODY_LIMIT - have;
        if (room == 0) {
            return result;
        }
        DWORD got = 0;
        result.body.resize(have + std::min<std::size_t>(room, 16 * 1024));
        const BOOL ok = api().ReadData(request, result.body.data() + have,
                                       static_cast<DWORD>(result.body.size() - have), &got);
        result.body.resize(have + (ok ? got : 0));
        if (!ok) {
            return fail(GetLastError());
        }
        if (got == 0) {
            return result;
        }
    }
}

// What the request's thread and the calling thread share. The request's thread owns
// the handles; a cancel closes the request handle under the lock, and the request's
// thread closes it itself only when no cancel did.
struct InFlight {
    std::mutex mutex;
    std::condition_variable changed;
    HINTERNET request = nullptr;
    std::atomic<bool> closed_by_cancel = false;
    bool done = false;
    HttpResult result;

    void close_for_cancel() {
        std::lock_guard lock(mutex);
        if (request != nullptr) {
            closed_by_cancel = true;
            api().CloseHandle(request);
            request = nullptr;
        }
        changed.notify_all();
    }
};

HttpResult request_on_this_thread(const std::string& url, Clock::time_point deadline,
                                  InFlight& flight) {
    HttpResult result;
    const std::wstring wide = win::to_wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!api().CrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        result.failure = HttpFailure::OTHER;
        result.detail = "неверный адрес запроса";
        return result;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (session() == nullptr) {
        result.failure = HttpFailure::OTHER;
        result.detail = winhttp_message(GetLastError());
        return result;
    }
    Handle connection(api().Connect(session(), host.c_str(), parts.nPort, 0));
    if (connection.h == nullptr) {
        const DWORD code = GetLastError();
        result.failure = failure_of(code);
        result.detail = winhttp_message(code);
        return result;
    }
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    HINTERNET request = api().OpenRequest(connection.h, L"GET", path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure);
    if (request == nullptr) {
        const DWORD code = GetLastError();
        result.failure = HttpFailure::OTHER;
        result.detail = winhttp_message(code);
        return result;
    }
    // No redirects followed, no cookies, no authentication of any kind.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                     WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
    api().SetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    api().SetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
    set_timeouts(request, deadline);
    {
        std::lock_guard lock(flight.mutex);
        flight.request = request;
    }
    result = run(request, deadline, flight.closed_by_cancel);
    std::lock_guard lock(flight.mutex);
    if (flight.request != nullptr) {
        api().CloseHandle(flight.request);
        flight.request = nullptr;
    }
    return result;
}

}  // namespace

// The request runs on a thread of its own while the caller waits for it or for a cancel.
// Windows ends a blocked WinHTTP call when its handle is closed; Wine does not (it waits
// for the time limit), so a cancelled caller returns at once and leaves the request's
// thread to end by its limit, holding nothing of the caller's.
HttpResult http_get(const std::string& url, std::chrono::milliseconds limit, HttpCancel* cancel) {
    const auto deadline = Clock::now() + limit;
    if (const Loaded& library = winhttp(); !library.ok) {
        HttpResult failed;
        failed.failure = HttpFailure::NO_LIBRARY;
        failed.detail = winhttp_message(library.error);
        return failed;
    }
    auto flight = std::make_shared<InFlight>();
    if (cancel != nullptr && !cancel->set_wake([flight] { flight->close_for_cancel(); })) {
        return HttpResult{HttpFailure::CANCELLED, 0, {}, {}, {}};
    }
    std::thread worker([flight, url, deadline] {
        HttpResult r;
        try {
            r = request_on_this_thread(url, deadline, *flight);
        } catch (...) {
            r.failure = HttpFailure::OTHER;
        }
        std::lock_guard lock(flight->mutex);
        flight->result = std::move(r);
        flight->done = true;
        flight->changed.notify_all();
    });
    worker.detach();
    HttpResult result;
    {
        std::unique_lock lock(flight->mutex);
        flight->changed.wait(lock, [&] { return flight->done || flight->closed_by_cancel; });
        if (flight->done && !flight->closed_by_cancel) {
            result = std::move(flight->result);
        } else {
            result.failure = HttpFailure::CANCELLED;
        }
    }
    if (cancel != nullptr) {
        cancel->clear_wake();
    }
    return result;
}

}  // namespace platform
