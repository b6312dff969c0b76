// Start of the whole program to its first painted window, timed from the outside, and
// its peak resident memory, with 12, 1,000 and 10,000 servers, and with 12 and a team's
// list of 50,000 rows set ("team_list" in its settings; the file in a folder of the
// sandbox, in the export's form), which the window reads only after its first paint;
// beside the same for a bare Qt window with one label and no data (bench_bare_window).
//
// Each start is one process, started with ORVINTA_EXIT_AFTER_FIRST_PAINT=1, measured two
// ways:
//  - BM_Startup: with QT_QPA_PLATFORM=offscreen, timed from just before the start to its
//    exit. The figure thus includes the process's exit, which the program makes short.
//  - BM_StartupMapped: on an X server of its own (Xvfb, started here), timed from just
//    before the start to the moment a top-level window titled "Orvinta" is mapped: what a
//    user waits for. Left out, with a note, when Xvfb cannot be started.
// Either way the peak resident set is taken from the kernel's accounting of the ended
// child (wait4).
//
// Every case runs on a sandbox of its own: a temporary APPDATA with a generated Default
// profile, and a copy of the program beside its own settings.json (colors, per-server
// logins, a saved shared password), as a developer build keeps it. The shared password
// is written to the system's credential store first when one is reachable (run-all.sh
// starts a private keyring for this); the note on stderr says whether it was.
//
//   bench_startup [--runs=N] [--program=PATH] [Google Benchmark flags]
//   bench_startup --prepare=FOLDER:SERVERS[:TEAM_ROWS]
//
// --program measures another build of the program (an older one, say) in place of this
// build's, against this build's bare window.
//
// --prepare only writes such a sandbox to FOLDER (which must not exist), with a team's
// list of TEAM_ROWS rows when given, and ends, for profiling one start by hand:
//   APPDATA=FOLDER QT_QPA_PLATFORM=offscreen ORVINTA_EXIT_AFTER_FIRST_PAINT=1
//   valgrind --tool=callgrind FOLDER/app/orvinta    (in the same environment)
#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <malloc.h>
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
#include <optional>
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
// The rows of the team's list of the case that sets one.
constexpr std::size_t TEAM_ROWS = 50'000;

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

// An X server of the benchmark's own (Xvfb), and a connection to it that sees every
// top-level window mapped (there is no window manager: they stay the root's children).
class Display {
public:
    // Null, with `why` said, when Xvfb cannot be started or reached.
    static std::unique_ptr<Display> start(std::string& why) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            why = std::strerror(errno);
            return nullptr;
        }
        // Xvfb writes the number of the display it found free to this descriptor.
        std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(pipe_fds[1]),
                                      "-screen",   "0",          "1280x1024x24",
                                      "-nolisten", "tcp"};
        auto argv = pointers(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        if (rc != 0) {
            ::close(pipe_fds[0]);
            why = std::string("cannot start Xvfb: ") + std::strerror(rc);
            return nullptr;
        }
        auto display = std::unique_ptr<Display>(new Display(pid));
        std::string number;
        pollfd p{pipe_fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe_fds[0]);
        if (number.empty()) {
            why = "Xvfb did not say its display";
            return nullptr;
        }
        display->name_ = ":" + number;
        display->connection_ = xcb_connect(display->name_.c_str(), nullptr);
        if (xcb_connection_has_error(display->connection_)) {
            why = "cannot connect to Xvfb on " + display->name_;
            return nullptr;
        }
        xcb_connection_t* x = display->connection_;
        display->root_ = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, display->root_, XCB_CW_EVENT_MASK, &mask);
        display->net_wm_name_ = display->atom("_NET_WM_NAME");
        xcb_flush(x);
        return display;
    }

    ~Display() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    const std::string& name() const { return name_; }

    // Forgets the events of earlier starts.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    // Waits up to `ms` for a top-level window titled `title` to be mapped; true when one
    // was.
    bool wait_for_mapped(const std::string& title, int ms) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (mapped && title_of(window) == title) {
                    return true;
                }
            }
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            if (ms <= 0 || ::poll(&p, 1, std::min(ms, 20)) < 0) {
                return false;
            }
            ms -= 20;
        }
    }

private:
    explicit Display(pid_t pid) : pid_(pid) {}

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }

    std::string title_of(xcb_window_t window) {
        for (const xcb_atom_t property : {net_wm_name_, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
            auto* reply =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, window, property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                       nullptr);
            std::string title;
            if (reply != nullptr) {
                title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                std::free(reply);
            }
            if (!title.empty()) {
                return title;
            }
        }
        return {};
    }

    pid_t pid_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
};

// The kernel gives a started program's peak resident set as at least the starting
// process's own (posix_spawn shares this process's memory until the exec, and the exec
// keeps the high-water mark of what it leaves), so this process's is brought down to
// what it holds now before each start: the heap's free pages given back, the mark reset.
void lower_own_peak_rss() {
    ::malloc_trim(0);
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// Starts `program`, waits for its exit (killing it after START_TIME_LIMIT) and gives the
// wall time from before the start to the exit (with `display`: to its window titled
// "Orvinta" mapped there) and the child's peak resident set.
Outcome run_once(const fs::path& program, std::vector<std::string> env,
                 Display* display = nullptr) {
    std::vector<std::string> args{program.string()};
    auto argv = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    Outcome outcome;
    if (display != nullptr) {
        display->drain();
    }
    lower_own_peak_rss();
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
    std::optional<std::chrono::steady_clock::time_point> mapped;
    if (display != nullptr &&
        display->wait_for_mapped(
            "Orvinta", static_cast<int>(std::chrono::milliseconds(START_TIME_LIMIT).count()))) {
        mapped = std::chrono::steady_clock::now();
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = mapped.value_or(std::chrono::steady_clock::now());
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
    if (display != nullptr && !mapped) {
        outcome.failure = program.string() + " mapped no window titled Orvinta";
    } else if (killed) {
        outcome.failure = program.string() + " did not end after its first paint";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.failure =
            program.string() + " ended abnormally (status " + std::to_string(status) + ")";
    }
    return outcome;
}

// Offscreen, or on the X server `display` names.
std::vector<std::string> common_overrides(const std::string& display = {}) {
    std::vector<std::string> overrides = {"ORVINTA_EXIT_AFTER_FIRST_PAINT=1"};
    if (display.empty()) {
        overrides.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        overrides.push_back("QT_QPA_PLATFORM=xcb");
        overrides.push_back("DISPLAY=" + display);
        overrides.push_back("WAYLAND_DISPLAY=");
    }
    return overrides;
}

// One start-up case: a program, the environment it starts with, the X server it shows
// on (null: offscreen).
struct Case {
    fs::path program;
    std::vector<std::string> env;
    Display* display = nullptr;
};

// Writes the program's sandbox for `servers` generated servers into `folder` (used as
// APPDATA), and with `team_rows` a team's list of that many rows in folder/share that
// its settings name; gives the path of the program's copy.
fs::path prepare_program_sandbox(const fs::path& folder, std::size_t servers,
                                 const fs::path& built = ORVINTA_PROGRAM_PATH,
                                 std::size_t team_rows = 0) {
    bench::write_bytes(folder / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml",
                       bench::default_profile(servers));
    const fs::path app_dir = folder / "app";
    fs::create_directories(app_dir);
    const fs::path program = app_dir / built.filename();
    fs::copy_file(built, program);
    fs::path team_file;
    if (team_rows > 0) {
        team_file = folder / "share" / "Список команды.csv";
        bench::write_bytes(team_file, bench::team_list_file(team_rows));
    }
    bench::write_bytes(app_dir / "settings.json",
                       bench::settings_json(servers, ORVINTA_BENCH_NOOP_CLIENT, team_file));
    return program;
}

class ProgramSandbox {
public:
    ProgramSandbox(std::size_t servers, const fs::path& built, std::size_t team_rows = 0)
        : program_(prepare_program_sandbox(sandbox_.path(), servers, built, team_rows)) {}
    Case start_case(Display* display) const {
        std::vector<std::string> overrides =
            common_overrides(display != nullptr ? display->name() : std::string());
        overrides.push_back("APPDATA=" + sandbox_.path().string());
        return {program_, child_environment(overrides), display};
    }

private:
    bench::Sandbox sandbox_;
    fs::path program_;
};

void run_case(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        const Outcome outcome = run_once(c.program, c.env, c.display);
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

int runs_from(int& argc, char** argv, fs::path& program) {
    int runs = 15;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
        } else if (std::strncmp(argv[i], "--program=", 10) == 0) {
            program = argv[i] + 10;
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
        // FOLDER:SERVERS or FOLDER:SERVERS:TEAM_ROWS, the numbers taken from the right.
        std::string folder = argv[1] + 10;
        std::vector<std::size_t> numbers;
        for (std::size_t colon = folder.rfind(':');
             numbers.size() < 2 && colon != std::string::npos && colon + 1 < folder.size() &&
             folder.find_first_not_of("0123456789", colon + 1) == std::string::npos;
             colon = folder.rfind(':')) {
            numbers.insert(numbers.begin(),
                           static_cast<std::size_t>(std::stoul(folder.substr(colon + 1))));
            folder.resize(colon);
        }
        if (numbers.empty() || folder.empty() || fs::exists(folder)) {
            std::fprintf(stderr, "usage: bench_startup --prepare=NEW_FOLDER:SERVERS[:TEAM_ROWS]\n");
            return 2;
        }
        const fs::path program = prepare_program_sandbox(folder, numbers[0], ORVINTA_PROGRAM_PATH,
                                                         numbers.size() > 1 ? numbers[1] : 0);
        std::printf("%s\n", program.c_str());
        return 0;
    }
    fs::path built = ORVINTA_PROGRAM_PATH;
    const int runs = runs_from(argc, argv, built);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    store_shared_password();
    std::string no_display;
    const std::unique_ptr<Display> display = Display::start(no_display);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no mapped-window figures (%s)\n", no_display.c_str());
    }

    std::vector<std::pair<std::string, Case>> cases;
    std::vector<std::unique_ptr<ProgramSandbox>> sandboxes;
    for (Display* on : {static_cast<Display*>(nullptr), display.get()}) {
        if (on == nullptr && !cases.empty()) {
            break;
        }
        const std::string family = on == nullptr ? "BM_Startup/" : "BM_StartupMapped/";
        cases.emplace_back(
            family + "bare_window",
            Case{ORVINTA_BARE_WINDOW_PATH,
                 child_environment(common_overrides(on != nullptr ? on->name() : std::string())),
                 on});
        for (const std::size_t servers : {std::size_t{12}, std::size_t{1000}, std::size_t{10000}}) {
            sandboxes.push_back(std::make_unique<ProgramSandbox>(servers, built));
            cases.emplace_back(family + "servers:" + std::to_string(servers),
                               sandboxes.back()->start_case(on));
        }
        sandboxes.push_back(std::make_unique<ProgramSandbox>(12, built, TEAM_ROWS));
        cases.emplace_back(family + "servers:12/team:" + std::to_string(TEAM_ROWS),
                           sandboxes.back()->start_case(on));
    }
    for (const auto& [name, c] : cases) {
        // One untimed start first: the files in the page cache, the font cache made.
        const Outcome warm = run_once(c.program, c.env, c.display);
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
