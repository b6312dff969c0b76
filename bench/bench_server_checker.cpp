// "Проверить" over 1,000 servers: the checker asks 1,000 stand-in iiko servers on the
// loopback, 8 at a time, and the figure is the wall time until the last outcome is in.
// The stand-in is one process serving every address, so the figure includes its own
// work too; it is the upper end of what the checker costs.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "standin_iiko.h"
#include "state/server_checker.h"

namespace {

std::string address(int i) {
    return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

void BM_CheckServers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<test_support::StandinLine> table;
    std::vector<iiko_core::ServerRecord> servers;
    for (int i = 0; i < count; ++i) {
        // Most answer; one in fifty refuses, as a list always has a few servers down.
        table.push_back(
            {address(i),
             i % 50 == 49 ? "refuse"
                          : "answer 8.4.6023.0 STARTED_SUCCESSFULLY Сервер " + std::to_string(i)});
    }
    test_support::StandinIiko standin(table);
    for (int i = 0; i < count; ++i) {
        servers.push_back({"Сервер " + std::to_string(i), address(i),
                           std::to_string(standin.port()), "http", "", "/resto"});
    }
    std::size_t answered = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t ended = 0;
        answered = 0;
        state::ServerChecker checker([&](const state::CheckTarget&, const state::CheckOutcome& o) {
            std::lock_guard lock(mutex);
            ++ended;
            answered += o.kind == state::CheckOutcome::Kind::ANSWERED ? 1 : 0;
            done.notify_all();
        });
        for (const auto& s : servers) {
            checker.check(s);
        }
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return ended == servers.size(); });
    }
    state.counters["answered"] = static_cast<double>(answered);
}
BENCHMARK(BM_CheckServers)
    ->Arg(1000)
    ->ArgName("servers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Only the loopback is asked: a proxy of the user's environment must not come between.
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
