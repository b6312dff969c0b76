// Starting programs and running commands on POSIX systems, through posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/error.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

std::vector<char*> make_argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void fail_start(const std::string& program, int err) {
    throw Error("не удалось запустить \"" + program + "\": " + error_words(err), err);
}

// Spawn attributes and file actions, released when they go out of scope.
struct SpawnSetup {
    posix_spawnattr_t attr{};
    posix_spawn_file_actions_t actions{};

    explicit SpawnSetup(bool new_session) {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        // The child starts with no blocked signals and default handlers, whatever the
        // calling program (a GUI toolkit, a test runner) changed for itself.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, sig);
        }
        posix_spawnattr_setsigdefault(&attr, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (new_session) {
            // Its own session: a Ctrl+C in our terminal, or our terminal closing, does
            // not reach a program we merely started.
            flags |= POSIX_SPAWN_SETSID;
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int wait_exit_code(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw Error(
                std::string("не удалось дождаться дочернего процесса: ") + std::strerror(errno),
                errno);
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);  // as a shell reports it; never 0
    }
    return -1;
}

}  // namespace

void spawn_detached(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) {
        throw Error("не удалось запустить программу: программа не указана", EINVAL);
    }
    SpawnSetup setup(true);
    auto argv = make_argv(args);
    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec (missing file, no execute permission)
    // as its result, so the caller learns of it here.
    int rc =
        ::posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) {
        fail_start(args[0], rc);
    }
    // Nobody waits for the program, so a small detached thread collects its exit status
    // when it ends; otherwise it would stay behind as a zombie while we run. If we end
    // first, the program passes to init, which does the same.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int run_and_wait(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) {
        throw Error("не удалось выполнить команду: программа не указана", EINVAL);
    }
    SpawnSetup setup(false);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    auto argv = make_argv(args);
    pid_t pid = 0;
    int rc =
        ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) {
        fail_start(args[0], rc);
    }
    return wait_exit_code(pid);
}

int kill_by_image_name(const std::string& image_name) {
    // pkill -x compares with the kernel's process name, which keeps only the first 15
    // bytes of the program's file name; a longer name is matched by those 15 bytes.
    // Only our own user's processes, as taskkill does without elevation. SIGKILL is the
    // force of taskkill /F. pkill answers 0 when it matched, 1 when nothing matched.
    // The pattern is an extended regular expression, so the dot of "BackOffice.exe"
    // and every other special character is escaped to match only itself.
    if (image_name.empty()) {
        throw Error("не удалось завершить процессы: не указано имя программы", EINVAL);
    }
    std::string name;
    for (char c : image_name.substr(0, 15)) {
        if (c != '\0' && std::strchr(".[]()*+?{}|^$\\", c) != nullptr) {
            name += '\\';
        }
        name += c;
    }
    return run_and_wait({"pkill", "-KILL", "-x", "-U", std::to_string(::getuid()), "--", name});
}

}  // namespace platform
