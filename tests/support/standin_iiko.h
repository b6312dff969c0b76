#pragma once
// The stand-in iiko server (tools/standin_iiko) run for one test or benchmark: started
// with a table of addresses and behaviours, waited for until it listens, ended with
// SIGTERM when this object goes. POSIX only.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct StandinLine {
    std::string addr;       // a loopback address
    std::string behaviour;  // as the stand-in's table says: "answer 8.4.6023.0 STARTED_SUCCESSFULLY
                            // Name", "hold", ...
};

class StandinIiko {
public:
    // Starts it and waits until it listens. Throws std::runtime_error when it does not
    // come up.
    explicit StandinIiko(const std::vector<StandinLine>& table,
                         const std::string& sub_url = "/resto");
    // The same with a table file of the stand-in's own format.
    StandinIiko(const std::filesystem::path& table_file, const std::string& sub_url);
    ~StandinIiko();
    StandinIiko(const StandinIiko&) = delete;
    StandinIiko& operator=(const StandinIiko&) = delete;

    // The one port it listens on, on every address of its table.
    int port() const { return port_; }
    // The request lines it received so far, each "ADDR REQUEST-LINE".
    std::vector<std::string> requests() const;

private:
    void start(const std::string& sub_url);

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace test_support
