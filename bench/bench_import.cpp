// Servers brought in from a file: the preview's plan of a 10,000-row CSV table against a
// list of 10,000 servers (half of the rows listed already), read from disk; and the
// write of 10,000 new entries into that list as one edit (the copy of the profile, the
// edit, the list read again), beside its floor: one plain read plus one crash-safe
// write of the profile as the import leaves it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "platform/fs.h"
#include "state/server_csv.h"
#include "state/server_import.h"
#include "state/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t LISTED = 10000;
constexpr std::size_t ROWS = 10000;

void quiet(const std::string& /*line*/) {}

// A table as a spreadsheet saves it, of the generated servers `first` to
// `first + count - 1`; the profile lists those below LISTED.
std::string csv_rows(std::size_t first, std::size_t count) {
    std::string csv = "\xEF\xBB\xBFИмя;Адрес;Порт;Протокол;Путь\r\n";
    for (std::size_t i = first; i < first + count; ++i) {
        const bench::GeneratedServer s = bench::generated_server(i);
        csv += state::csv_cell(s.name, ';') + ";" + state::csv_cell(s.addr, ';') + ";" + s.port +
               ";" + s.protocol + ";/resto\r\n";
    }
    return csv;
}

struct Setup {
    bench::Sandbox sandbox;
    std::string profile;
    fs::path file;
    iiko_core::ServerRecords listed;

    Setup(std::size_t first_row, std::size_t rows)
        : profile(bench::default_profile(LISTED)), file(sandbox.path() / "list.csv") {
        iiko_core::set_appdata(sandbox.path());
        iiko_core::set_profile_line_end("\r\n");
        state::APP_DIR = sandbox.path() / "orvinta";
        restore();
        bench::write_bytes(file, csv_rows(first_row, rows));
        listed = iiko_core::read_server_list().servers;
    }
    void restore() const { bench::write_bytes(iiko_core::DEFAULT_CONFIG, profile); }
};

void BM_ImportPlan(benchmark::State& state) {
    const Setup s(LISTED / 2, ROWS);
    for (auto _ : state) {
        const auto preview = state::prepare_import(s.file, s.listed, std::nullopt);
        benchmark::DoNotOptimize(preview.plan->rows.data());
    }
    state.counters["rows"] = static_cast<double>(ROWS);
}

void BM_ImportWrite(benchmark::State& state) {
    const Setup s(LISTED, ROWS);  // every row new
    const auto plan = state::prepare_import(s.file, s.listed, std::nullopt).plan;
    std::vector<std::size_t> chosen(plan->rows.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        chosen[i] = i;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
        const auto outcome = state::import_servers(*plan, chosen, s.file, quiet);
        if (outcome.added != ROWS) {
            state.SkipWithError("the import did not add every row");
            break;
        }
    }
    state.counters["entries"] = static_cast<double>(ROWS);
}

// One read and one crash-safe write of the profile as the import leaves it.
void BM_ImportWriteFloor(benchmark::State& state) {
    const Setup s(LISTED, ROWS);
    const auto plan = state::prepare_import(s.file, s.listed, std::nullopt).plan;
    std::vector<std::size_t> chosen(plan->rows.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        chosen[i] = i;
    }
    state::import_servers(*plan, chosen, s.file, quiet);
    for (auto _ : state) {
        const std::string bytes = platform::read_file(iiko_core::DEFAULT_CONFIG);
        platform::write_file_atomic(iiko_core::DEFAULT_CONFIG, bytes);
    }
}

}  // namespace

BENCHMARK(BM_ImportPlan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ImportWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ImportWriteFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

BENCHMARK_MAIN();
