// A stand-in iiko server for the tests, the benchmarks and the demo. It listens on
// loopback addresses only, one port for all of them, and answers each address as its
// line of the table says:
//
//   orvinta_standin_iiko --table FILE [--port N] [--sub-url /resto] [--log FILE]
//                        [--lifetime SECONDS]
//
// Each line of the table: an address of 127.0.0.0/8 (or ::1), then what it does:
//   ADDR answer VERSION STATE [NAME...]   the server's page, the name the rest of the line
//   ADDR hold                             accept and never answer
//   ADDR refuse                           do not listen (a connection is refused)
//   ADDR endless                          200 with a body that never ends
//   ADDR redirect URL                     302 to URL
//   ADDR html                             200 with an HTML page
//   ADDR missing                          404
//   ADDR garbage                          200 with bytes that are not XML
//   ADDR sized BYTES                      200 with a body of exactly BYTES bytes
// Empty lines and lines starting with # are skipped. Only
// GET {sub-url}/get_server_info.jsp?encoding=UTF-8 is answered so; any other request
// gets a 404.
//
// When it listens it prints "ready PORT" on a line of its own (with --port 0, the
// default, the port is chosen by the system). Each request received is written to the
// log as "ADDR REQUEST-LINE", one a line, flushed at once. It ends on SIGTERM or SIGINT,
// and by itself after --lifetime seconds (60 by default), so a forgotten one never
// lingers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

struct Behaviour {
    std::string kind;
    std::string version;
    std::string state;
    std::string name;
    std::string url;
    std::size_t size = 0;  // sized
};

struct Listener {
    int fd = -1;
    std::string addr;
    const Behaviour* behaviour = nullptr;
};

struct Connection {
    int fd = -1;
    std::string addr;
    const Behaviour* behaviour = nullptr;
    std::string request;
    std::string out;  // what is left to send
    std::size_t sent = 0;
    bool answered = false;  // the answer is decided
    bool endless = false;   // keep sending after `out` is gone
    bool holding = false;   // never answer
};

[[noreturn]] void die(const std::string& what) {
    std::cerr << "orvinta_standin_iiko: " << what << "\n";
    std::exit(2);
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool is_loopback(const std::string& addr) {
    in_addr a4{};
    if (inet_pton(AF_INET, addr.c_str(), &a4) == 1) {
        return (ntohl(a4.s_addr) >> 24) == 127;
    }
    return addr == "::1";
}

std::string response(int status, const std::string& reason, const std::string& type,
                     const std::string& body, const std::string& extra = "") {
    std::ostringstream r;
    r << "HTTP/1.1 " << status << ' ' << reason << "\r\n";
    if (!type.empty()) {
        r << "Content-Type: " << type << "\r\n";
    }
    r << extra << "Content-Length: " << body.size() << "\r\nConnection: close\r\n\r\n" << body;
    return r.str();
}

std::string server_page(const Behaviour& b, const std::string& addr, int port,
                        const std::string& sub_url) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>"
      << "<serverName>" << escape(b.name) << "</serverName>"
      << "<edition>default</edition>"
      << "<version>" << escape(b.version) << "</version>"
      << "<computerName>STANDIN</computerName>"
      << "<serverState>" << escape(b.state) << "</serverState>"
      << "<protocol>http</protocol>"
      << "<serverAddr>" << escape(addr) << "</serverAddr>"
      << "<serverSubUrl>" << escape(sub_url) << "</serverSubUrl>"
      << "<port>" << port << "</port>"
      << "<isPresent>false</isPresent></r>\n";
    return x.str();
}

std::string answer_for(Connection& c, int port, const std::string& sub_url) {
    const std::string line = c.request.substr(0, c.request.find("\r\n"));
    const std::string wanted = "GET " + sub_url + "/get_server_info.jsp?encoding=UTF-8 HTTP/1.";
    const Behaviour& b = *c.behaviour;
    if (line.rfind(wanted, 0) != 0) {
        return response(404, "Not Found", "text/plain", "not found\n");
    }
    if (b.kind == "answer") {
        return response(200, "OK", "text/xml;charset=UTF-8", server_page(b, c.addr, port, sub_url));
    }
    if (b.kind == "redirect") {
        return response(302, "Found", "text/plain", "", "Location: " + b.url + "\r\n");
    }
    if (b.kind == "html") {
        return response(200, "OK", "text/html",
                        "<!DOCTYPE html>\n<html><head><title>Вход</title></head>"
                        "<body><p>Добро пожаловать</p></body></html>\n");
    }
    if (b.kind == "missing") {
        return response(404, "Not Found", "text/html", "<html><body>404</body></html>\n");
    }
    if (b.kind == "garbage") {
        return response(200, "OK", "application/octet-stream",
                        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage \xff\xfe", 31));
    }
    if (b.kind == "sized") {
        return response(200, "OK", "text/plain", std::string(b.size, 'x'));
    }
    // endless
    c.endless = true;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<r><x>";
}

std::vector<std::pair<std::string, Behaviour>> read_table(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        die("cannot read the table " + path);
    }
    std::vector<std::pair<std::string, Behaviour>> table;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string addr;
        Behaviour b;
        if (!(words >> addr) || addr[0] == '#') {
            continue;
        }
        if (!(words >> b.kind)) {
            die("no behaviour for " + addr);
        }
        if (!is_loopback(addr)) {
            die("not a loopback address: " + addr);
        }
        if (b.kind == "answer") {
            if (!(words >> b.version >> b.state)) {
                die("answer needs VERSION STATE: " + line);
            }
            std::getline(words >> std::ws, b.name);
        } else if (b.kind == "redirect") {
            if (!(words >> b.url)) {
                die("redirect needs URL: " + line);
            }
        } else if (b.kind == "sized") {
            if (!(words >> b.size)) {
                die("sized needs BYTES: " + line);
            }
        } else if (b.kind != "hold" && b.kind != "refuse" && b.kind != "endless" &&
                   b.kind != "html" && b.kind != "missing" && b.kind != "garbage") {
            die("unknown behaviour: " + line);
        }
        table.emplace_back(addr, b);
    }
    return table;
}

int listen_on(const std::string& addr, int& port) {
    const bool v6 = addr.find(':') != std::string::npos;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        die("socket: " + std::string(std::strerror(errno)));
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, addr.c_str(), &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, addr.c_str(), &a->sin_addr);
        len = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 64) != 0) {
        die("cannot listen on " + addr + ":" + std::to_string(port) + ": " + std::strerror(errno));
    }
    if (port == 0) {
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::string table_path, log_path, sub_url = "/resto";
    int port = 0;
    int lifetime = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const std::string value = argv[i + 1];
        if (opt == "--table")
            table_path = value;
        else if (opt == "--log")
            log_path = value;
        else if (opt == "--sub-url")
            sub_url = value;
        else if (opt == "--port")
            port = std::atoi(value.c_str());
        else if (opt == "--lifetime")
            lifetime = std::atoi(value.c_str());
        else
            die("unknown option " + opt);
    }
    if (table_path.empty()) {
        die("usage: orvinta_standin_iiko --table FILE [--port N] [--sub-url /resto] "
            "[--log FILE] [--lifetime SECONDS]");
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Behaviours are kept in a list that never moves, so listeners may point at them.
    const auto table = read_table(table_path);
    std::vector<Listener> listeners;
    for (const auto& [addr, b] : table) {
        if (b.kind != "refuse") {
            listeners.push_back({listen_on(addr, port), addr, &b});
        }
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
    if (!log_path.empty()) {
        log.reset(std::fopen(log_path.c_str(), "a"));
        if (!log) {
            die("cannot write the log " + log_path);
        }
    }
    std::printf("ready %d\n", port);
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    std::vector<Connection> connections;
    const std::string filler(16 * 1024, 'x');
    while (!stop_requested && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        fds.reserve(listeners.size() + connections.size());
        for (const auto& l : listeners) {
            fds.push_back({l.fd, POLLIN, 0});
        }
        for (const auto& c : connections) {
            short events = POLLIN;
            if (c.answered && !c.holding) {
                events |= POLLOUT;
            }
            fds.push_back({c.fd, events, 0});
        }
        if (poll(fds.data(), fds.size(), 200) < 0) {
            if (errno == EINTR) {
                continue;
            }
            die("poll: " + std::string(std::strerror(errno)));
        }
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                for (;;) {
                    const int fd =
                        accept4(listeners[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (fd < 0) {
                        break;
                    }
                    connections.push_back({fd,
                                           listeners[i].addr,
                                           listeners[i].behaviour,
                                           {},
                                           {},
                                           0,
                                           false,
                                           false,
                                           false});
                }
            }
        }
        // Connections accepted in this round have no poll entry yet.
        const std::size_t polled = fds.size() - listeners.size();
        for (std::size_t k = 0; k < polled; ++k) {
            Connection& c = connections[k];
            const short ev = fds[listeners.size() + k].revents;
            bool close_it = (ev & (POLLERR | POLLNVAL)) != 0;
            if (!close_it && (ev & (POLLIN | POLLHUP))) {
                char buf[4096];
                const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    close_it = n == 0 || (errno != EAGAIN && errno != EINTR);
                } else if (!c.answered) {
                    c.request.append(buf, static_cast<std::size_t>(n));
                    const auto head_end = c.request.find("\r\n\r\n");
                    // Bytes that cannot start a request (a TLS handshake, say) get a
                    // plain 400 at once, as a real server's HTTP port does.
                    const bool not_http = !(c.request[0] >= 'A' && c.request[0] <= 'Z');
                    if (not_http) {
                        c.answered = true;
                        c.out = response(400, "Bad Request", "text/plain", "bad request\n");
                    } else if (head_end != std::string::npos || c.request.size() > 16384) {
                        c.answered = true;
                        if (log) {
                            std::fprintf(log.get(), "%s %s\n", c.addr.c_str(),
                                         c.request.substr(0, c.request.find("\r\n")).c_str());
                            std::fflush(log.get());
                        }
                        if (c.behaviour->kind == "hold") {
                            c.holding = true;
                        } else {
                            c.out = answer_for(c, port, sub_url);
                        }
                    }
                }
            }
            if (!close_it && c.answered && !c.holding && (ev & POLLOUT)) {
                for (;;) {
                    if (c.sent == c.out.size()) {
                        if (!c.endless) {
                            shutdown(c.fd, SHUT_WR);
                            close_it = true;
                            break;
                        }
                        c.out = filler;
                        c.sent = 0;
                    }
                    const ssize_t n =
                        send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        close_it = !(n < 0 && (errno == EAGAIN || errno == EINTR));
                        break;
                    }
                    c.sent += static_cast<std::size_t>(n);
                }
            }
            if (close_it) {
                close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : connections) {
        close(c.fd);
    }
    for (auto& l : listeners) {
        close(l.fd);
    }
    return 0;
}
