// Start of the whole program to its first painted window, timed from the outside, and
// its peak resident memory, with 12, 1,000 and 10,000 servers; beside the same for a
// bare Qt window with one label and no data (bench_bare_window).
//
// Each start is one process: started with ORVINTA_EXIT_AFTER_FIRST_PAINT=1 and
// QT_QPA_PLATFORM=offscreen, timed from just before the start to its exit, its peak
// resident set taken from the kernel's accounting of the ended child (wait4). The
// figure thus includes the process's exit, which the program makes short.
//
// Every case runs on a sandbox of its own: a temporary APPDATA with a generated Default
// profile, and a copy of the program beside its own settings.json (colors, per-server
// logins, a saved shared password), as a developer build keeps it. The shared password
// is written to the system's credential store first when one is reachable (run-all.sh
// starts a private keyring for this); the note on stderr says whether it was.
//
//   bench_startup [--runs=N] [Google Benchmark flags]
//   bench_startup --prepare=FOLDER:SERVERS
//
// --prepare only writes such a sandbox to FOLDER (which must not exist) and ends, for
// profiling one start by hand:
//   APPDATA=FOLDER QT_QPA_PLATFORM=offscreen ORVINTA_EXIT_AFTER_FIRST_PAINT=1
//   valgrind --tool=callgrind FOLDER/app/orvinta    (in the same environment)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"
#include "platform/credentials.h"
#include "state/credentials.h"

#ifndef ORVINTA_PROGRAM_PATH
#error "ORVINTA_PROGRAM_PATH must name the program"
#endif
#ifndef ORVINTA_BARE_WINDOW_PATH
#error "ORVINTA_BARE_WINDOW_PATH must name the bare window"
#endif
#ifndef ORVINTA_BENCH_NOOP_CLIENT
#error "ORVINTA_BENCH_NOOP_CLIENT must name the no-op stand-in client"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto START_TIME_LIMIT = std::chrono::seconds(60);

struct Outcome {
    double seconds = 0;
    long peak_rss_kb = 0;
    double cpu_seconds = 0;  // user + system time of the process
    std::string failure;     // empty when the process ended normally with exit code 0
};

// The environment of the parent with these variables replaced.
std::vector<std::string> child_environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& o : overrides) {
            replaced = replaced || o.rfind(key, 0) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Starts `program`, waits for its exit (killing it after START_TIME_LIMIT) and gives the
// wall time from before the start to the exit and the child's peak resident set.
Outcome run_once(const fs::path& program, std::vector<std::string> env) {
    std::vector<std::string> args{program.string()};
    auto argv = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    Outcome outcome;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        outcome.failure = "cannot start " + program.string() + ": " + std::strerror(rc);
        return outcome;
    }

    // A watchdog, so a program that never paints cannot hang the run.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool killed = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, START_TIME_LIMIT, [&] { return done; })) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();

    outcome.seconds = std::chrono::duration<double>(end - start).count();
    outcome.peak_rss_kb = usage.ru_maxrss;
    const auto seconds_of = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    outcome.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (killed) {
        outcome.failure = program.string() + " did not end after its first paint";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.failure =
            program.string() + " ended abnormally (status " + std::to_string(status) + ")";
    }
    return outcome;
}

const std::vector<std::string>& common_overrides() {
    static const std::vector<std::string> overrides = {
        "QT_QPA_PLATFORM=offscreen",
        "ORVINTA_EXIT_AFTER_FIRST_PAINT=1",
    };
    return overrides;
}

// One start-up case: a program and the environment it starts with.
struct Case {
    fs::path program;
    std::vector<std::string> env;
};

// A sandbox for the program with `servers` generated servers.
// Writes the program's sandbox for `servers` generated servers into `folder` (used as
// APPDATA); gives the path of the program's copy.
fs::path prepare_program_sandbox(const fs::path& folder, std::size_t servers) {
    bench::write_bytes(folder / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml",
                       bench::default_profile(servers));
    const fs::path app_dir = folder / "app";
    fs::create_directories(app_dir);
    const fs::path program = app_dir / fs::path(ORVINTA_PROGRAM_PATH).filename();
    fs::copy_file(ORVINTA_PROGRAM_PATH, program);
    bench::write_bytes(app_dir / "settings.json",
                       bench::settings_json(servers, ORVINTA_BENCH_NOOP_CLIENT));
    return program;
}

class ProgramSandbox {
public:
    explicit ProgramSandbox(std::size_t servers)
        : program_(prepare_program_sandbox(sandbox_.path(), servers)) {}
    Case start_case() const {
        std::vector<std::string> overrides = common_overrides();
        overrides.push_back("APPDATA=" + sandbox_.path().string());
        return {program_, child_environment(overrides)};
    }

private:
    bench::Sandbox sandbox_;
    fs::path program_;
};

void run_case(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        const Outcome outcome = run_once(c.program, c.env);
        if (!outcome.failure.empty()) {
            state.SkipWithError(outcome.failure.c_str());
            break;
        }
        state.SetIterationTime(outcome.seconds);
        state.counters["peak_rss_MB"] = static_cast<double>(outcome.peak_rss_kb) / 1024.0;
        state.counters["process_cpu_ms"] = outcome.cpu_seconds * 1e3;
    }
}

// The shared password the settings say is saved; read by the program at its start.
void store_shared_password() {
    try {
        auto store = platform::make_system_credential_store();
        state::write_password(*store, state::CREDENTIAL_USER, "bench-password");
        std::fprintf(stderr, "bench_startup: shared password stored in the credential store\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "bench_startup: no credential store (%s); the program starts without "
                     "reading a saved password\n",
                     e.what());
    }
}

int runs_from(int& argc, char** argv) {
    int runs = 15;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--prepare=", 10) == 0) {
        const std::string wanted = argv[1] + 10;
        const auto colon = wanted.rfind(':');
        if (colon == std::string::npos || fs::exists(wanted.substr(0, colon))) {
            std::fprintf(stderr, "usage: bench_startup --prepare=NEW_FOLDER:SERVERS\n");
            return 2;
        }
        const fs::path program =
            prepare_program_sandbox(wanted.substr(0, colon),
                                    static_cast<std::size_t>(std::stoul(wanted.substr(colon + 1))));
        std::printf("%s\n", program.c_str());
        return 0;
    }
    const int runs = runs_from(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    store_shared_password();

    std::vector<std::pair<std::string, Case>> cases;
    cases.emplace_back("BM_Startup/bare_window",
                       Case{ORVINTA_BARE_WINDOW_PATH, child_environment(common_overrides())});
    std::vector<std::unique_ptr<ProgramSandbox>> sandboxes;
    for (const std::size_t servers : {std::size_t{12}, std::size_t{1000}, std::size_t{10000}}) {
        sandboxes.push_back(std::make_unique<ProgramSandbox>(servers));
        cases.emplace_back("BM_Startup/servers:" + std::to_string(servers),
                           sandboxes.back()->start_case());
    }
    for (const auto& [name, c] : cases) {
        // One untimed start first: the files in the page cache, the font cache made.
        const Outcome warm = run_once(c.program, c.env);
        if (!warm.failure.empty()) {
            std::fprintf(stderr, "bench_startup: %s\n", warm.failure.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&c = c](benchmark::State& s) { run_case(s, c); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(runs)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
