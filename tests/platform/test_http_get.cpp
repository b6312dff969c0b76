// The GET with limits against the stand-in iiko server on the loopback. The same cases
// run on Linux (libcurl) and under Wine (WinHTTP): the table of addresses is
// tests/platform/http_get.table for both. Under Wine the stand-in runs on the Linux side,
// started around the test by tools/standin_iiko/with-standin.sh, which passes its port
// in ORVINTA_STANDIN_IIKO_PORT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/http_get.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "standin_iiko.h"
#endif

namespace {

using namespace std::chrono_literals;
using platform::http_get;
using platform::HttpFailure;
using Clock = std::chrono::steady_clock;

// Under Windows the port comes from the environment; elsewhere the first call starts the server
// inside this process. A result of 0 means there is no server, and SetUp turns that into a
// failure.
int standin_port() {
#ifdef _WIN32
    const char* port = std::getenv("ORVINTA_STANDIN_IIKO_PORT");
    // atoi gives 0 for text without a leading number, so an unset variable and a meaningless one
    // end the same way.
    return port != nullptr ? std::atoi(port) : 0;
#else
    // A local static is built once, on the first call, even if several threads arrive together,
    // and it lives until the process exits. So the tests share one server and one port.
    static const auto standin =
        std::make_unique<test_support::StandinIiko>(ORVINTA_HTTP_GET_TABLE, "/resto");
    return standin->port();
#endif
}

// The loopback address alone selects the behaviour under test; the port is the same for all of
// them.
std::string url(const std::string& addr, const std::string& path = "/resto") {
    return "http://" + addr + ":" + std::to_string(standin_port()) + path +
           "/get_server_info.jsp?encoding=UTF-8";
}

class HttpGet : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so a missing server gives this one
    // message and no misleading network errors.
    void SetUp() override {
        ASSERT_GT(standin_port(), 0) << "the stand-in iiko server is not running";
    }
};

TEST_F(HttpGet, an_answer_comes_with_its_status_and_whole_body) {
    const auto r = http_get(url("127.0.0.51"), 5s);
    EXPECT_EQ(r.failure, HttpFailure::NONE) << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<version>8.4.6023.0</version>"), std::string::npos) << r.body;
    // The closing tag shows that the end of the body arrived, not just its first part.
    EXPECT_NE(r.body.find("</r>"), std::string::npos);
}

TEST_F(HttpGet, a_status_other_than_success_is_an_answer_too) {
    const auto r = http_get(url("127.0.0.56"), 5s);
    // A 404 still counts as NONE: failure tells whether an answer came, status tells what the
    // answer was.
    EXPECT_EQ(r.failure, HttpFailure::NONE) << r.detail;
    EXPECT_EQ(r.status, 404);
}

TEST_F(HttpGet, a_port_nobody_listens_on_is_refused_at_once) {
    const auto start = Clock::now();
    const auto r = http_get(url("127.0.0.52"), 5s);
    EXPECT_EQ(r.failure, HttpFailure::REFUSED) << r.detail;
    // The bound is well under the 5 s limit, so a refusal reported only after waiting out the
    // limit would fail here.
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(HttpGet, a_server_that_never_answers_ends_at_the_time_limit) {
    const auto start = Clock::now();
    const auto r = http_get(url("127.0.0.53"), 1s);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.failure, HttpFailure::TIMEOUT) << r.detail;
    // The lower bound proves that the request really waited, with 100 ms of slack for timer
    // differences; the upper one allows a second past the limit.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 2s);
}

TEST_F(HttpGet, an_endless_body_is_cut_at_the_limit) {
    // Repeated, so that a transfer stopped halfway is followed by new requests, which must come
    // out the same.
    for (int i = 0; i < 3; ++i) {
        const auto r = http_get(url("127.0.0.54"), 5s);
        EXPECT_EQ(r.failure, HttpFailure::NONE) << r.detail;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size(), platform::HTTP_BODY_LIMIT);
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check.
        EXPECT_EQ(r.body.rfind("<r><x>", 0), 0u);
    }
}

TEST_F(HttpGet, a_body_of_the_limit_is_whole_and_one_byte_more_is_cut) {
    const auto whole = http_get(url("127.0.0.57"), 5s);
    EXPECT_EQ(whole.failure, HttpFailure::NONE) << whole.detail;
    EXPECT_EQ(whole.body.size(), platform::HTTP_BODY_LIMIT);
    // The two answers look alike in these fields: a cut body is still NONE and has exactly the
    // limit's size, so neither field tells a caller that bytes were dropped.
    const auto cut = http_get(url("127.0.0.58"), 5s);
    EXPECT_EQ(cut.failure, HttpFailure::NONE) << cut.detail;
    EXPECT_EQ(cut.body.size(), platform::HTTP_BODY_LIMIT);
}

TEST_F(HttpGet, a_redirect_is_not_followed_and_says_where_it_leads) {
    const auto r = http_get(url("127.0.0.55"), 5s);
    EXPECT_EQ(r.failure, HttpFailure::REDIRECT) << r.detail;
    EXPECT_EQ(r.status, 302);
    // The target is handed back as text, here even with another scheme than the request had, and
    // the result keeps the 302.
    EXPECT_EQ(r.location, "https://127.0.0.1/resto/login.jsp");
    EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpGet, a_cancel_ends_a_request_in_flight_without_waiting_for_its_limit) {
    platform::HttpCancel cancel;
    const auto start = Clock::now();
    // http_get blocks this thread, so the cancel has to come from another one. The handle is
    // declared before the thread and outlives both of its users.
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel.cancel();
    });
    const auto r = http_get(url("127.0.0.53"), 20s, &cancel);
    // Taken before the join, so that it measures the request and not the end of the helper thread.
    const auto took = Clock::now() - start;
    canceller.join();
    EXPECT_EQ(r.failure, HttpFailure::CANCELLED) << r.detail;
    // 300 ms pass before the cancel, which leaves about 1200 ms for noticing it, far from the 20 s
    // limit.
    EXPECT_LT(took, 1500ms);
}

TEST_F(HttpGet, a_request_cancelled_before_it_starts_sends_nothing) {
    platform::HttpCancel cancel;
    // The handle remembers the cancel, so a request that receives it later ends too. The address
    // never answers, so a request that ignored the handle would run into the 20 s limit.
    cancel.cancel();
    const auto start = Clock::now();
    const auto r = http_get(url("127.0.0.53"), 20s, &cancel);
    EXPECT_EQ(r.failure, HttpFailure::CANCELLED);
    EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(HttpGet, several_requests_run_at_once_from_several_threads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts: each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<platform::HttpResult> results(6);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] { results[i] = http_get(url("127.0.0.51"), 5s); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& r : results) {
        EXPECT_EQ(r.failure, HttpFailure::NONE) << r.detail;
        EXPECT_EQ(r.status, 200);
    }
}

#ifndef _WIN32
// An HTTPS server with a certificate made for the test and trusted by nobody: openssl's
// s_server on the loopback.
class SelfSignedServer {
public:
    // Makes a key and a certificate, picks a port, starts the server in a child process and waits
    // until it accepts connections, so a test may connect as soon as the object exists.
    SelfSignedServer() {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("orvinta-https-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string key = (dir_ / "key.pem").string();
        const std::string cert = (dir_ / "cert.pem").string();
        // The certificate names the very address the test connects to, so the missing trust is
        // what remains to be refused. The key has no passphrase, so the server starts without
        // asking for one.
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
        port_ = free_port();
        const std::string accept = "127.0.0.1:" + std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                   "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit skips the exit handlers and static destructors
            // copied from the parent, among them the one of the shared HTTP server.
            _exit(127);
        }
        // Listening within a few seconds, or the test fails on a refused connection.
        for (int i = 0; i < 100 && !listening(); ++i) {
            // At most 100 pauses of 50 ms, about 5 s.
            std::this_thread::sleep_for(50ms);
        }
    }
    ~SelfSignedServer() {
        kill(pid_, SIGTERM);
        // Waiting reaps the child and makes sure it is gone before its key and certificate are
        // deleted.
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(dir_, ignored);
    }
    int port() const { return port_; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads the choice back.
    // The socket is closed again so that the server can bind that port itself.
    static int free_port() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), len);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }
    // Only a TCP connection is tried, without a TLS handshake: success means that the server has
    // reached its listening state.
    bool listening() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port_);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(HttpsGet, a_certificate_nobody_trusts_is_its_own_outcome) {
    SelfSignedServer server;
    const auto r = http_get("https://127.0.0.1:" + std::to_string(server.port()) +
                                "/resto/get_server_info.jsp?encoding=UTF-8",
                            5s);
    EXPECT_EQ(r.failure, HttpFailure::CERTIFICATE) << r.detail;
    EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpGet, https_to_a_plain_http_server_is_a_tls_failure) {
    const auto r = http_get("https://127.0.0.51:" + std::to_string(standin_port()) +
                                "/resto/get_server_info.jsp?encoding=UTF-8",
                            5s);
    // The server answers the handshake with something that is not TLS, so no certificate is ever
    // seen; that must stay distinct from CERTIFICATE.
    EXPECT_EQ(r.failure, HttpFailure::TLS) << r.detail;
}

// The SONAME a loaded library declares in its dynamic section; "" when none.
std::string soname_of(const link_map& library) {
    // The two entries may come in either order, so both are collected first and combined after the
    // loop.
    const char* strings = nullptr;
    const ElfW(Dyn)* soname = nullptr;
    for (const ElfW(Dyn)* entry = library.l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) {
            // The loader makes the address absolute where it can write the section.
            const auto at = static_cast<ElfW(Addr)>(entry->d_un.d_ptr);
            // An address below the load base is still relative: with a base of 0x7000 and an entry
            // of 0x500, the table is at 0x7500. An entry of 0x7500 is used as it is.
            strings = reinterpret_cast<const char*>(at < library.l_addr ? at + library.l_addr : at);
        } else if (entry->d_tag == DT_SONAME) {
            soname = entry;
        }
    }
    // The value of DT_SONAME is an offset into the string table, not a pointer.
    return strings != nullptr && soname != nullptr ? strings + soname->d_un.d_val : "";
}

// A user's machine has libcurl's runtime library and no development link: the GET
// opens the library by the runtime name of the very libcurl the build found.
TEST(HttpGetLibrary, the_first_request_opens_libcurl_by_its_runtime_name) {
    // The outcome does not matter here; the request is made only so that the library gets loaded.
    http_get("http://127.0.0.1:9/", 2s);
    // RTLD_NOLOAD never loads anything: it gives a handle only if the library is already in the
    // process, so the check cannot satisfy itself.
    void* opened = dlopen(ORVINTA_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(opened, nullptr) << ORVINTA_CURL_SONAME << " is not loaded";
    link_map* library = nullptr;
    ASSERT_EQ(dlinfo(opened, RTLD_DI_LINKMAP, &library), 0);
    // Opened by that name (the loader keeps the name it was given), not by libcurl.so.
    EXPECT_EQ(std::filesystem::path(library->l_name).filename(), ORVINTA_CURL_SONAME);
    EXPECT_EQ(soname_of(*library), ORVINTA_CURL_SONAME);
    EXPECT_NE(std::string(ORVINTA_CURL_SONAME), "libcurl.so");
    // Resolving symbolic links on both sides compares the real files, whatever names lead to them.
    EXPECT_EQ(std::filesystem::canonical(library->l_name),
              std::filesystem::canonical(ORVINTA_CURL_FILE));
    // Gives back only the reference taken by the dlopen above.
    dlclose(opened);
}
#endif

}  // namespace
