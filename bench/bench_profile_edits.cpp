// The profile work of a login, an add and a removal on a 5,000-entry Default profile,
// and a delete of 100 servers out of 10,000, beside their floor: one plain read plus
// one crash-safe write of the same file.
//
// The profiles are written with CR LF line ends, as on Windows, so every edit writes
// as many bytes as the floor does. Each benchmark starts from a freshly generated
// profile; whatever an iteration changed beyond what it measures is put back with the
// timer paused. Every edit reads and parses the file whole, as after the client or
// another program changed it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "iiko_core/editing.h"
#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/server_record.h"
#include "platform/fs.h"

#ifndef ORVINTA_BENCH_NOOP_CLIENT
#error "ORVINTA_BENCH_NOOP_CLIENT must name the no-op stand-in client"
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ENTRIES = 5000;

// A delete of many servers: 100 servers spread over a 10,000-entry profile.
constexpr std::size_t DELETE_FROM = 10000;
constexpr std::size_t DELETED = 100;

void quiet(const std::string& /*line*/) {}

// A sandbox with a fresh Default profile of `entries` entries, and the server in the
// middle of it.
struct Profile {
    bench::Sandbox sandbox;
    std::size_t entries;
    std::string original;
    iiko_core::ServerRecord server;

    explicit Profile(std::size_t entries = ENTRIES)
        : entries(entries), original(bench::default_profile(entries)) {
        iiko_core::set_appdata(sandbox.path());
        iiko_core::set_profile_line_end("\r\n");
        restore();
        server = server_at(entries / 2);
    }
    void restore() const { bench::write_bytes(iiko_core::DEFAULT_CONFIG, original); }
    fs::path domain_dir() const {
        return iiko_core::domain_dir(iiko_core::domain_from_addr(server.addr));
    }
    static iiko_core::ServerRecord server_at(std::size_t i) {
        const bench::GeneratedServer s = bench::generated_server(i);
        return {s.name, s.addr, s.port, s.protocol, ""};
    }
};

// Two logins that take turns, so each login really rewrites the Default profile. The
// generated profile holds neither ("admin"), so a profile put back as generated is
// never the text the last login wrote.
const std::string& login_for(std::size_t i) {
    static const std::string logins[] = {"kassir", "cashier"};
    return logins[i % 2];
}

void set_counters(benchmark::State& state, std::size_t entries = ENTRIES) {
    state.counters["entries"] = static_cast<double>(entries);
}

// For the edits of 5,000 entries and for the delete from 10,000.
void BM_ReadWriteFloor(benchmark::State& state) {
    const Profile p(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::string bytes = platform::read_file(iiko_core::DEFAULT_CONFIG);
        platform::write_file_atomic(iiko_core::DEFAULT_CONFIG, bytes);
    }
    set_counters(state, p.entries);
}

// What do_login does to the profiles: the login written into the Default profile, then
// the domain profile created (first login to this domain) or its login updated.
void login_profile_work(const Profile& p, const std::string& login) {
    iiko_core::update_login_in_file(iiko_core::DEFAULT_CONFIG, login);
    benchmark::DoNotOptimize(iiko_core::ensure_domain_config(p.server, login, quiet));
}

// Logins that take turns, each after `between` has run with the timer paused.
template <class Between>
void time_logins(benchmark::State& state, const Profile& p, Between between) {
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        between();
        state.ResumeTiming();
        login_profile_work(p, login_for(i++));
    }
    set_counters(state);
}

void BM_LoginCreatesDomainProfile(benchmark::State& state) {
    const Profile p;
    time_logins(state, p, [&] {
        platform::remove_tree(p.domain_dir());
        p.restore();
    });
}

void BM_LoginUpdatesDomainProfile(benchmark::State& state) {
    const Profile p;
    login_profile_work(p, login_for(1));  // the first login made the domain profile
    time_logins(state, p, [&] { p.restore(); });
}

// do_login from end to end, second login to the server, after the client rewrote the
// Default profile. It always starts the client; here that is a program that exits at
// once, so the figure is the profile work plus one process start.
void BM_DoLoginWithNoopClient(benchmark::State& state) {
    const Profile p;
    login_profile_work(p, login_for(1));
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.restore();
        state.ResumeTiming();
        iiko_core::do_login(ORVINTA_BENCH_NOOP_CLIENT, login_for(i++), "secret", p.server, quiet);
    }
    set_counters(state);
}

std::string added_name(std::size_t i) {
    return "Кафе «Новое» №" + std::to_string(i);
}
std::string added_addr(std::size_t i) {
    return "new-" + std::to_string(i) + ".iiko.it";
}

void BM_AddServer(benchmark::State& state) {
    const Profile p;
    std::size_t i = 0;
    for (auto _ : state) {
        if (!iiko_core::add_server(added_name(i), added_addr(i), quiet)) {
            state.SkipWithError("the server was not added");
            break;
        }
        ++i;
        state.PauseTiming();
        p.restore();
        state.ResumeTiming();
    }
    set_counters(state);
}

// The server in the middle of the list, one that has been logged into: its domain
// folder goes with it.
void BM_RemoveServer(benchmark::State& state) {
    const Profile p;
    for (auto _ : state) {
        state.PauseTiming();
        p.restore();
        iiko_core::ensure_domain_config(p.server, "admin", quiet);
        state.ResumeTiming();
        if (!iiko_core::remove_server(p.server.addr, quiet)) {
            state.SkipWithError("the server was not removed");
            break;
        }
    }
    set_counters(state);
}

// A delete of 100 servers spread over a 10,000-entry profile, each one logged into (its
// domain folder goes with it), in one call as the program's delete makes it.
void BM_DeleteServers(benchmark::State& state) {
    const Profile p(DELETE_FROM);
    std::vector<iiko_core::ServerRecord> servers;
    std::vector<std::string> addrs;
    for (std::size_t i = DELETE_FROM / DELETED / 2; i < DELETE_FROM; i += DELETE_FROM / DELETED) {
        servers.push_back(Profile::server_at(i));
        addrs.push_back(servers.back().addr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        p.restore();
        for (const auto& server : servers) {
            iiko_core::ensure_domain_config(server, "admin", quiet);
        }
        state.ResumeTiming();
        if (iiko_core::remove_servers(addrs, quiet).size() != addrs.size()) {
            state.SkipWithError("not every server was removed");
            break;
        }
    }
    set_counters(state, DELETE_FROM);
    state.counters["deleted"] = static_cast<double>(addrs.size());
}

}  // namespace

#define ORVINTA_EDIT_BENCHMARK(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)

ORVINTA_EDIT_BENCHMARK(BM_ReadWriteFloor)->ArgName("entries")->Arg(ENTRIES)->Arg(DELETE_FROM);
ORVINTA_EDIT_BENCHMARK(BM_LoginCreatesDomainProfile);
ORVINTA_EDIT_BENCHMARK(BM_LoginUpdatesDomainProfile);
ORVINTA_EDIT_BENCHMARK(BM_DoLoginWithNoopClient);
ORVINTA_EDIT_BENCHMARK(BM_AddServer);
ORVINTA_EDIT_BENCHMARK(BM_RemoveServer);
ORVINTA_EDIT_BENCHMARK(BM_DeleteServers);

BENCHMARK_MAIN();
