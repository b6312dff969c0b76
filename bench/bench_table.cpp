// Prints the benchmark suite's table: every figure (the median over its repetitions)
// beside the floor it is measured against, their ratio (of wall time, and of CPU time)
// and the goal it is held to.
//
//   bench_table results1.json [results2.json ...]
//
// The files are Google Benchmark's JSON output (--benchmark_out, repetitions with
// aggregates). A figure that no file holds shows as "—".
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A benchmark's name without the parts that only say how it was run.
std::string base_name(const std::string& run_name) {
    // Matched by prefix against each "/"-separated part, so the values after the colon don't
    // matter. "BM_TeamShownAfterFirstPaint/iterations:1/repeats:5/manual_time" becomes
    // "BM_TeamShownAfterFirstPaint", while "BM_Startup/servers:12" keeps its argument. The
    // benchmark names in ROWS must be spelled as they come out of here, or their lookup finds
    // nothing.
    static const char* const RUN_PARTS[] = {"repeats:", "iterations:", "min_time:", "manual_time",
                                            "real_time"};
    std::string out;
    std::stringstream parts(run_name);
    std::string part;
    while (std::getline(parts, part, '/')) {
        bool drop = false;
        for (const char* p : RUN_PARTS) {
            // rfind with position 0 can match only at the start of the part, which makes it a
            // prefix test.
            drop = drop || part.rfind(p, 0) == 0;
        }
        if (!drop) {
            // The slash goes in only between kept parts, so a dropped part leaves no doubled or
            // trailing "/".
            out += (out.empty() ? "" : "/") + part;
        }
    }
    return out;
}

// 2,500,000 "ns" gives 2.5. A unit not tested here, "ms" among them, passes through unchanged.
double to_ms(double value, const std::string& unit) {
    if (unit == "ns") {
        return value / 1e6;
    }
    if (unit == "us") {
        return value / 1e3;
    }
    if (unit == "s") {
        return value * 1e3;
    }
    return value;
}

struct Measured {
    double real_ms = 0;
    double cpu_ms = 0;  // this process's CPU time; a started program's, where measured
    // Values as the file gives them, by counter name; to_ms is not applied to these.
    std::map<std::string, double> counters;
    int repetitions = 0;
};

// The medians of every benchmark in the files, by base name.
std::map<std::string, Measured> read_medians(const std::vector<std::string>& files) {
    std::map<std::string, Measured> out;
    for (const auto& file : files) {
        std::ifstream in(file);
        // An unreadable file is reported and passed over, so the other files still fill the table.
        // The messages go to stderr, which keeps them out of the table on stdout.
        if (!in) {
            std::fprintf(stderr, "bench_table: cannot read %s\n", file.c_str());
            continue;
        }
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next test catches.
        const Json doc = Json::parse(in, nullptr, false);
        // The test for the key has to come before doc["benchmarks"]: doc is const, and reading a
        // missing key of a const object through [] is undefined.
        if (doc.is_discarded() || !doc.contains("benchmarks")) {
            std::fprintf(stderr, "bench_table: %s is not benchmark output\n", file.c_str());
            continue;
        }
        for (const auto& b : doc["benchmarks"]) {
            // With repetitions, the file also holds entries for the mean, the deviation and
            // possibly the single runs; the median alone is kept. A benchmark run without
            // aggregates therefore adds nothing. The mere presence of "error_occurred" rejects an
            // entry, whatever its value.
            if (b.value("aggregate_name", "") != "median" || b.contains("error_occurred")) {
                continue;
            }
            Measured m;
            m.real_ms = to_ms(b.value("real_time", 0.0), b.value("time_unit", "ns"));
            m.cpu_ms = to_ms(b.value("cpu_time", 0.0), b.value("time_unit", "ns"));
            m.repetitions = b.value("repetitions", 0);
            for (const auto& [key, value] : b.items()) {
                // Google Benchmark writes user counters flat, beside its own fields, so a counter
                // is recognised as a number that is not one of these standard names. A further
                // standard number would merely become an entry that no row asks for.
                if (value.is_number() && key != "real_time" && key != "cpu_time" &&
                    key != "iterations" && key != "repetitions" && key != "repetition_index" &&
                    key != "threads" && key != "family_index" &&
                    key != "per_family_instance_index") {
                    m.counters[key] = value.get<double>();
                }
            }
            // This counter is already in milliseconds and takes the place of cpu_time, so the CPU
            // ratio then compares the started programs and not the process that started them.
            if (const auto c = m.counters.find("process_cpu_ms"); c != m.counters.end()) {
                m.cpu_ms = c->second;
            }
            // run_name is preferred because name carries the aggregate's suffix, such as
            // "_median". Assignment replaces an earlier entry: if two files hold the same base
            // name, the one later on the command line wins.
            out[base_name(b.value("run_name", b.value("name", "")))] = m;
        }
    }
    return out;
}

// What the limit applies to: RATIO holds value / floor to it, MILLIS holds the value itself, and
// NONE prints the figures without a verdict.
enum class Goal { NONE, RATIO, MILLIS };

// ROWS fills this by position, so the order of the fields matters. floor is only the label shown,
// while floor_bench is the key looked up; a row sets both or neither. A RATIO goal needs
// floor_bench, since without it no ratio is ever computed.
struct Row {
    const char* figure;
    const char* figure_bench;
    const char* floor;  // nullptr: an absolute goal, no floor
    const char* floor_bench;
    const char* counter;  // nullptr: the median time; otherwise this counter's median
    Goal goal;
    // A multiple of the floor for RATIO, milliseconds for MILLIS, not read for NONE.
    double limit;
};

// clang-format off
const Row ROWS[] = {
    {"load_servers, 1,000 entries", "BM_LoadServers/entries:1000",
     "read + bare expat parse", "BM_ExpatFloor/entries:1000", nullptr, Goal::RATIO, 1.5},
    {"load_servers, 5,000 entries", "BM_LoadServers/entries:5000",
     "read + bare expat parse", "BM_ExpatFloor/entries:5000", nullptr, Goal::RATIO, 1.5},
    {"load_servers, 20,000 entries", "BM_LoadServers/entries:20000",
     "read + bare expat parse", "BM_ExpatFloor/entries:20000", nullptr, Goal::RATIO, 1.5},
    // Every edit reads and parses the profile whole, as after the client changed it.
    {"login profile work, domain profile created (5,000)", "BM_LoginCreatesDomainProfile",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:5000", nullptr, Goal::NONE, 0},
    {"login profile work, domain profile updated (5,000)", "BM_LoginUpdatesDomainProfile",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:5000", nullptr, Goal::NONE, 0},
    {"do_login whole, no-op client started (5,000)", "BM_DoLoginWithNoopClient",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:5000", nullptr, Goal::NONE, 0},
    {"add_server (5,000)", "BM_AddServer",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:5000", nullptr, Goal::NONE, 0},
    {"remove_server (5,000)", "BM_RemoveServer",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:5000", nullptr, Goal::NONE, 0},
    {"delete of 100 servers out of 10,000 (remove_servers)", "BM_DeleteServers",
     "read + crash-safe write", "BM_ReadWriteFloor/entries:10000", nullptr, Goal::NONE, 0},
    {"import plan of a 10,000-row file against 10,000 servers", "BM_ImportPlan",
     nullptr, nullptr, nullptr, Goal::MILLIS, 1000},
    {"import of 10,000 entries into 10,000, one edit", "BM_ImportWrite",
     "read + crash-safe write", "BM_ImportWriteFloor", nullptr, Goal::NONE, 0},
    {"start to first paint, 12 servers", "BM_Startup/servers:12",
     "bare Qt window", "BM_Startup/bare_window", nullptr, Goal::NONE, 0},
    {"start to first paint, 1,000 servers", "BM_Startup/servers:1000",
     "bare Qt window", "BM_Startup/bare_window", nullptr, Goal::RATIO, 1.2},
    {"start to first paint, 10,000 servers", "BM_Startup/servers:10000",
     "bare Qt window", "BM_Startup/bare_window", nullptr, Goal::RATIO, 2},
    {"peak RSS, 12 servers", "BM_Startup/servers:12",
     "bare Qt window", "BM_Startup/bare_window", "peak_rss_MB", Goal::NONE, 0},
    {"peak RSS, 1,000 servers", "BM_Startup/servers:1000",
     "bare Qt window", "BM_Startup/bare_window", "peak_rss_MB", Goal::NONE, 0},
    {"peak RSS, 10,000 servers", "BM_Startup/servers:10000",
     "bare Qt window", "BM_Startup/bare_window", "peak_rss_MB", Goal::RATIO, 1.3},
    // As a user waits: from the start to a mapped window titled Orvinta on an X server.
    {"start to mapped window (Xvfb), 12 servers", "BM_StartupMapped/servers:12",
     "bare Qt window", "BM_StartupMapped/bare_window", nullptr, Goal::NONE, 0},
    {"start to mapped window (Xvfb), 1,000 servers", "BM_StartupMapped/servers:1000",
     "bare Qt window", "BM_StartupMapped/bare_window", nullptr, Goal::RATIO, 1.3},
    {"start to mapped window (Xvfb), 10,000 servers", "BM_StartupMapped/servers:10000",
     "bare Qt window", "BM_StartupMapped/bare_window", nullptr, Goal::RATIO, 1.6},
    {"peak RSS (Xvfb), 1,000 servers", "BM_StartupMapped/servers:1000",
     "bare Qt window", "BM_StartupMapped/bare_window", "peak_rss_MB", Goal::RATIO, 1.3},
    {"search keystroke, 10,000 servers, no repaint", "BM_RefreshOnKeystroke",
     nullptr, nullptr, nullptr, Goal::NONE, 0},
    {"search keystroke, 10,000 servers, repaint", "BM_RefreshAndRepaintOnKeystroke",
     nullptr, nullptr, nullptr, Goal::MILLIS, 5},
    {"search keystroke, 10,000 servers, repaint, a check of all running",
     "BM_RefreshAndRepaintOnKeystrokeWhileChecking", nullptr, nullptr, nullptr, Goal::MILLIS, 16},
    {"color filter change, 10,000 servers, no repaint", "BM_ColorFilterAll",
     nullptr, nullptr, nullptr, Goal::NONE, 0},
    {"color filter change, 10,000 servers, repaint", "BM_ColorFilterAndRepaint",
     nullptr, nullptr, nullptr, Goal::MILLIS, 5},
    {"check of 1,000 stand-in servers, 8 at a time", "BM_CheckServers/servers:1000",
     nullptr, nullptr, nullptr, Goal::MILLIS, 2000},
    // The team's list of 50,000 rows beside a profile of 12 servers.
    {"team's list (50,000): first paint to its rows shown", "BM_TeamShownAfterFirstPaint",
     nullptr, nullptr, nullptr, Goal::MILLIS, 1000},
    {"team's list (50,000): read_team_list", "BM_TeamRead",
     nullptr, nullptr, nullptr, Goal::NONE, 0},
    {"team's list (50,000): join with the own 12 (set_team)", "BM_TeamJoin",
     nullptr, nullptr, nullptr, Goal::NONE, 0},
    {"team's list (50,000): join, filter and the model's rows", "BM_TeamShowInModel",
     nullptr, nullptr, nullptr, Goal::NONE, 0},
    {"team's list (50,000): add_team_server", "BM_TeamAdd",
     "read + crash-safe write", "BM_TeamEditFloor", nullptr, Goal::MILLIS, 1000},
    {"team's list (50,000): remove_team_server, its copy kept", "BM_TeamRemove",
     "read + crash-safe write", "BM_TeamEditFloor", nullptr, Goal::MILLIS, 1000},
    {"start to mapped window (Xvfb), 12 servers, team's list of 50,000 set",
     "BM_StartupMapped/servers:12/team:50000", "the same without it",
     "BM_StartupMapped/servers:12", nullptr, Goal::NONE, 0},
    {"peak RSS (Xvfb), 12 servers, team's list of 50,000 set",
     "BM_StartupMapped/servers:12/team:50000", "the same without it",
     "BM_StartupMapped/servers:12", "peak_rss_MB", Goal::NONE, 0},
};
// clang-format on

std::optional<double> value_of(const std::map<std::string, Measured>& medians, const char* bench,
                               const char* counter, bool cpu = false) {
    // bench must not be null, as it is turned into a std::string for the lookup; main tests
    // floor_bench before calling.
    const auto it = medians.find(bench);
    if (it == medians.end()) {
        return std::nullopt;
    }
    if (counter == nullptr) {
        return cpu ? it->second.cpu_ms : it->second.real_ms;
    }
    if (cpu) {
        return std::nullopt;  // memory has no CPU figure
    }
    // A benchmark that ran but did not report this counter counts as having no value, the same as
    // one that did not run.
    const auto c = it->second.counters.find(counter);
    if (c == it->second.counters.end()) {
        return std::nullopt;
    }
    return c->second;
}

// Empty if either side is missing or the floor is not above zero. The zero case matters because a
// time absent from the JSON is read as 0, and dividing by it would give no usable ratio. 30 ms
// over a floor of 20 ms gives 1.5.
std::optional<double> ratio_of(std::optional<double> value, std::optional<double> floor) {
    if (value && floor && *floor > 0) {
        return *value / *floor;
    }
    return std::nullopt;
}

std::string shown_ratio(std::optional<double> ratio) {
    if (!ratio) {
        return "—";
    }
    // Rounded for display only; main compares the unrounded ratio. A ratio of 1.504 prints as
    // 1.50× and still misses a limit of 1.5.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f×", *ratio);
    return buf;
}

std::string shown(std::optional<double> value, const char* counter) {
    if (!value) {
        return "—";
    }
    char buf[64];
    // Any counter is printed as megabytes, which fits because the one counter ROWS names is
    // peak_rss_MB. A row with a counter in another unit would need its own case here. Times below
    // 10 ms get a second decimal: 4.256 prints as "4.26 ms", 12.34 as "12.3 ms".
    if (counter != nullptr) {
        std::snprintf(buf, sizeof buf, "%.1f MB", *value);
    } else if (*value < 10) {
        std::snprintf(buf, sizeof buf, "%.2f ms", *value);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f ms", *value);
    }
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_table results.json...\n");
        return 2;
    }
    const auto medians = read_medians(files);
    std::printf(
        "| Figure (median) | Value | Floor | Floor value | Ratio | CPU ratio | Goal | Held |\n");
    // Eight columns, as in the header above and in the row format below; all three have to change
    // together.
    std::printf("|---|---:|---|---:|---:|---:|---|---|\n");
    for (const Row& row : ROWS) {
        const auto value = value_of(medians, row.figure_bench, row.counter);
        // These three stay empty for a row without a floor and then print as dashes.
        std::optional<double> floor;
        std::optional<double> ratio;
        std::optional<double> cpu_ratio;
        if (row.floor_bench != nullptr) {
            floor = value_of(medians, row.floor_bench, row.counter);
            ratio = ratio_of(value, floor);
            // For a memory row both lookups return nothing, so this column shows a dash there.
            cpu_ratio = ratio_of(value_of(medians, row.figure_bench, row.counter, true),
                                 value_of(medians, row.floor_bench, row.counter, true));
        }
        char goal_text[32] = "—";
        const char* held = "—";
        if (row.goal == Goal::RATIO) {
            // %g drops needless zeros: 1.5 prints as "≤ 1.5×" and 2 as "≤ 2×".
            std::snprintf(goal_text, sizeof goal_text, "≤ %g×", row.limit);
            // A value exactly at the limit is held. "not run" also covers a figure that was
            // measured while its floor was not.
            held = !ratio ? "not run" : *ratio <= row.limit ? "held" : "MISSED";
        } else if (row.goal == Goal::MILLIS) {
            std::snprintf(goal_text, sizeof goal_text, "≤ %g ms", row.limit);
            // Judged by the value alone, even when the row has a floor. An add_team_server of 300
            // ms over a floor of 40 ms shows 7.50× and is held to its 1000 ms.
            held = !value ? "not run" : *value <= row.limit ? "held" : "MISSED";
        }
        // The strings behind these c_str() calls are temporaries that live until the end of the
        // full statement, so the pointers are valid for this call but must not be stored for
        // later.
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.figure,
                    shown(value, row.counter).c_str(), row.floor ? row.floor : "—",
                    row.floor_bench ? shown(floor, row.counter).c_str() : "—",
                    shown_ratio(ratio).c_str(), shown_ratio(cpu_ratio).c_str(), goal_text, held);
    }
    std::printf(
        "\nRatio: of the medians of wall time (memory: of peak resident sets). CPU ratio: of "
        "the medians of CPU time\n(the benchmark process's own, or the started program's), "
        "steadier than wall time on a busy machine;\nthe floors' waits for the disk (fsync) "
        "are not CPU time. Held: by the wall-time ratio.\n");
    // Goals that were missed or not run do not change the exit code; a script has to read the Held
    // column.
    return 0;
}
