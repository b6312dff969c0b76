// Reading a large Default profile: 5,000 server entries, as the client writes them,
// through load_servers (file read, XML parse, records).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "iiko_core/paths.h"
#include "iiko_core/servers.h"

namespace fs = std::filesystem;

namespace {

constexpr int ENTRIES = 5000;

std::string make_profile() {
    std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n";
    for (int i = 0; i < ENTRIES; ++i) {
        const std::string n = std::to_string(i);
        doc +=
            "  <ServersList>\r\n"
            "    <ServerName>Ресторан «Ёлка» №" +
            n +
            " &amp; бар</ServerName>\r\n"
            "    <Edition>default</Edition>\r\n"
            "    <Version>8.4.6012.0</Version>\r\n"
            "    <ComputerName></ComputerName>\r\n"
            "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\r\n"
            "    <Protocol>https</Protocol>\r\n"
            "    <ServerAddr>restaurant-" +
            n +
            ".iiko.it</ServerAddr>\r\n"
            "    <ServerSubUrl>/resto</ServerSubUrl>\r\n"
            "    <Port>443</Port>\r\n"
            "    <IsPresent>true</IsPresent>\r\n"
            "  </ServersList>\r\n";
    }
    doc +=
        "  <serverChooserIsOpened>true</serverChooserIsOpened>\r\n"
        "  <Login>admin</Login>\r\n"
        "  <UICultureName>ru-RU</UICultureName>\r\n"
        "</config>\r\n";
    return doc;
}

class ProfileSandbox {
public:
    ProfileSandbox() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() / ("orvinta-bench-" + std::to_string(stamp));
        iiko_core::set_appdata(root_);
        fs::create_directories(iiko_core::DEFAULT_CONFIG.parent_path());
        const std::string doc = make_profile();
        std::ofstream(iiko_core::DEFAULT_CONFIG, std::ios::binary)
            .write(doc.data(), static_cast<std::streamsize>(doc.size()));
        bytes_ = doc.size();
    }
    ~ProfileSandbox() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::size_t bytes() const { return bytes_; }

private:
    fs::path root_;
    std::size_t bytes_ = 0;
};

void BM_LoadServers5000(benchmark::State& state) {
    const ProfileSandbox sandbox;
    std::size_t count = 0;
    for (auto _ : state) {
        const auto servers = iiko_core::load_servers();
        count = servers.size();
        benchmark::DoNotOptimize(servers.data());
    }
    if (count != ENTRIES) {
        state.SkipWithError("wrong number of servers read");
    }
    state.counters["entries"] = static_cast<double>(count);
    state.counters["file_MB"] = static_cast<double>(sandbox.bytes()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sandbox.bytes()));
}

}  // namespace

BENCHMARK(BM_LoadServers5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
