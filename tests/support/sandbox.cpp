/*
 * Gives tests a folder of their own and helpers that fill it, put a runnable client in it and read
 * back what that client recorded. Failures to create, write or read throw, so a test stops at the
 * cause. Two cases stay quiet: clean-up in the destructor, and a record that does not appear in
 * time.
 */
#include "sandbox.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace test_support {

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("orvinta-test-" + std::to_string(gen()));
        std::error_code ec;
        // Returns false for a folder that already exists, so a name clash leads to another number
        // instead of sharing a folder.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path standin_client() {
    return fs::path(ORVINTA_STANDIN_CLIENT);
}

fs::path install_standin_client(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    fs::path target = dir / name;
    fs::copy_file(standin_client(), target, fs::copy_options::overwrite_existing);
    // Adds the owner's read, write and execute bits to those the copy already has.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    return target;
}

std::vector<std::string> wait_for_recorded_args(const fs::path& record_file, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The file is read once, as soon as it exists, so its writer must make it appear complete, as
    // a rename does.
    while (!fs::exists(record_file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> args;
    std::istringstream in(read_bytes(record_file));
    for (std::string line; std::getline(in, line);) {
        args.push_back(line);
    }
    return args;
}

}  // namespace test_support
