#!/usr/bin/env bash
# Builds the benchmarks (preset `bench`: Release, build-bench/), runs them all in one go
# and prints one table: each figure, the floor it is measured against and their ratio,
# medians over repetitions. Everything runs offscreen; the start-up cases run inside a
# private D-Bus session with a throwaway keyring, so the program reads its saved
# password from a real credential store, as at a user's start.
#
#   bash bench/run-all.sh [--quick]
#
# --quick runs shorter repetitions (a check that everything works, not figures to quote).
# The JSON output of every benchmark is kept in build-bench/bench/results/.
# The figures are worth quoting only from a quiet machine: compare ratios, not times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh
cmake --preset bench -DORVINTA_WINDOWS_TESTS=OFF >/dev/null
cmake --build --preset bench --target bench_load_servers bench_profile_edits bench_import \
    bench_refresh_list bench_team_list bench_startup bench_server_checker bench_table

bin=build-bench/bench
out=$bin/results
rm -rf "$out"
mkdir -p "$out"

quick=()
startup_runs=15
if [ "${1:-}" = "--quick" ]; then
    quick=(--benchmark_min_time=0.01)
    startup_runs=3
fi

export QT_QPA_PLATFORM=offscreen
# Repetitions of different benchmarks are interleaved in random order, so a burst of
# load on the machine spreads over figures and floors alike.
common=(--benchmark_enable_random_interleaving=true --benchmark_out_format=json)

run() {
    local name=$1
    shift
    echo "== $name" >&2
    "$@" "${common[@]}" ${quick[@]+"${quick[@]}"} --benchmark_out="$out/$name.json" >&2
}

run load_servers "$bin/bench_load_servers"
run profile_edits "$bin/bench_profile_edits"
run import "$bin/bench_import"
run refresh_list "$bin/bench_refresh_list"
run team_list "$bin/bench_team_list"
run server_checker "$bin/bench_server_checker"
run startup tests/support/keyring-session.sh "$bin/bench_startup" --runs="$startup_runs"

echo
echo "Medians; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
"$bin/bench_table" "$out"/*.json
