/*
 * Runs the server as a child process around one private folder. The constructors put the table
 * there, then start forks, launches the server and blocks until it reports its port on a pipe. The
 * server logs to the same folder, and requests rereads that log on each call. The destructor ends
 * the child before it removes the folder.
 */
#include "standin_iiko.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace test_support {

namespace {

std::filesystem::path make_dir() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               ("orvinta-standin-iiko-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

StandinIiko::StandinIiko(const std::vector<StandinLine>& table, const std::string& sub_url)
    : dir_(make_dir()) {
    {
        // The inner block closes the stream, so the table is fully written before the server opens
        // it.
        std::ofstream out(dir_ / "table");
        for (const auto& line : table) {
            out << line.addr << ' ' << line.behaviour << '\n';
        }
    }
    start(sub_url);
}

StandinIiko::StandinIiko(const std::filesystem::path& table_file, const std::string& sub_url)
    : dir_(make_dir()) {
    std::filesystem::copy_file(table_file, dir_ / "table");
    start(sub_url);
}

void StandinIiko::start(const std::string& sub_url) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    const std::string table_path = (dir_ / "table").string();
    const std::string log_path = (dir_ / "requests.log").string();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The lifetime of 300 seconds ends the server even if this process dies without running
        // the destructor.
        execl(ORVINTA_STANDIN_IIKO, ORVINTA_STANDIN_IIKO, "--table", table_path.c_str(), "--log",
              log_path.c_str(), "--sub-url", sub_url.c_str(), "--lifetime", "300",
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this write end open, fgets would never see end of file from a child
    // that died silently.
    close(out[1]);
    std::FILE* from = fdopen(out[0], "r");
    char line[64] = {};
    const bool ready = from != nullptr && std::fgets(line, sizeof line, from) != nullptr &&
                       std::sscanf(line, "ready %d", &port_) == 1;
    if (from != nullptr) {
        std::fclose(from);
    }
    if (!ready) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("the stand-in iiko server did not start");
    }
}

StandinIiko::~StandinIiko() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it no longer writes to the folder.
    waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> StandinIiko::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "requests.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace test_support
