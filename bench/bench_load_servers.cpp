// Reading the server list from Default profiles of 1,000, 5,000 and 20,000 entries
// through load_servers (file read, XML parse, records), beside its floor: the same file
// read and run through an expat parser of the same kind that extracts nothing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <expat.h>

#include "bench/bench_data.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "platform/fs.h"

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// The least any reader of this file must do: read its bytes and check them as XML.
// The parser is namespace-aware like load_servers', so both do the same XML work; it has
// no handlers, so expat builds no strings for elements or text.
std::size_t bare_parse(const std::filesystem::path& file) {
    const std::string bytes = platform::read_file(file);
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreateNS(nullptr, '}'));
    if (!parser) {
        throw std::bad_alloc();
    }
    if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), 1) != XML_STATUS_OK) {
        throw std::runtime_error("the generated profile is not well-formed");
    }
    return bytes.size();
}

void set_size_counters(benchmark::State& state, std::size_t bytes) {
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_LoadServers(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const bench::Sandbox sandbox;
    const std::size_t bytes = sandbox.write_default_profile(entries);
    iiko_core::set_appdata(sandbox.path());
    std::size_t count = 0;
    for (auto _ : state) {
        const auto servers = iiko_core::load_servers_from(iiko_core::DEFAULT_CONFIG);
        count = servers.size();
        benchmark::DoNotOptimize(servers);
    }
    if (count != entries) {
        state.SkipWithError("wrong number of servers read");
    }
    set_size_counters(state, bytes);
}

void BM_ExpatFloor(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const bench::Sandbox sandbox;
    const std::size_t bytes = sandbox.write_default_profile(entries);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bare_parse(sandbox.default_config()));
    }
    set_size_counters(state, bytes);
}

// Both at the same sizes, so each figure has its floor in the same run.
void profile_sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("entries")
        ->Arg(1000)
        ->Arg(5000)
        ->Arg(20000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(10)
        ->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_LoadServers)->Apply(profile_sizes);
BENCHMARK(BM_ExpatFloor)->Apply(profile_sizes);

BENCHMARK_MAIN();
