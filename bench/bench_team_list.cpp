// The team's list at 50,000 rows, beside the user's own profile of 12 servers (the
// first 12 of the team's rows are the profile's, so the join meets both kinds):
//  - BM_TeamShownAfterFirstPaint: the real window, built offscreen on a sandbox whose
//    settings.json names the list ("team_list"), from its first paint (when it begins
//    to follow the file) to the team's rows in the list and painted: the look at the
//    file on the watcher's thread (its stamp, the read and parse, the copy kept), and on
//    the window's thread the join with the user's own list, the filter and the model's
//    reset, and one repaint. Each repetition is a new window; the copy of the list in the
//    settings folder is there from the one before, as at a user's usual start.
//  - the pieces of it: read_team_list, look_at_team_list (the read and the copy),
//    ServerList::set_team (the join, from a copy of the list as the window makes one)
//    and ServerListModel::set_team (the join, the filter and the model's rows);
//  - one edit of the file: add_team_server and remove_team_server (with its copy of the
//    file kept first), beside their floor: one plain read plus one crash-safe write of
//    the file.
// The list is the export's form (bench::team_list_file): UTF-8 with a byte-order mark,
// ";", CR LF, the colors, a "Логин" column.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>

#include "bench/bench_data.h"
#include "gui/main_window.h"
#include "gui/prompter.h"
#include "gui/server_list_model.h"
#include "gui/server_list_panel.h"
#include "iiko_core/paths.h"
#include "memory_credential_store.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/server_list.h"
#include "state/settings.h"
#include "state/team_list.h"
#include "state/team_list_edit.h"

#ifndef ORVINTA_BENCH_NOOP_CLIENT
#error "ORVINTA_BENCH_NOOP_CLIENT must name the no-op stand-in client"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t TEAM_ROWS = 50'000;
constexpr std::size_t OWN_SERVERS = 12;
// The rows the list shows with the team's: the profile's 12 are among the team's.
constexpr int SHOWN_ROWS = static_cast<int>(TEAM_ROWS);
// A bound against a hang, not a goal.
constexpr int WAIT_MS = 60'000;

// One sandbox for the whole run: APPDATA with the profile, the settings folder with
// settings.json naming the list, the list in a folder of its own (the share).
struct Setup {
    bench::Sandbox sandbox;
    fs::path share = sandbox.path() / "share";
    fs::path file = share / "Список команды.csv";
    fs::path copies = sandbox.path() / "copies";
    std::string bytes = bench::team_list_file(TEAM_ROWS);

    Setup() {
        iiko_core::set_appdata(sandbox.path());
        sandbox.write_default_profile(OWN_SERVERS);
        const fs::path app_dir = sandbox.path() / "orvinta";
        fs::create_directories(app_dir);
        state::init_app_dir(app_dir, app_dir);
        bench::write_bytes(app_dir / "settings.json",
                           bench::settings_json(OWN_SERVERS, ORVINTA_BENCH_NOOP_CLIENT, file));
        restore();
        state::keep_team_copy(bytes, state::team_copy_file());
    }
    void restore() const { bench::write_bytes(file, bytes); }
    state::TeamEditOptions edit_options() const {
        state::TeamEditOptions options;
        options.copies_dir = copies;
        return options;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::vector<iiko_core::ServerRecord> own_records() {
    std::vector<iiko_core::ServerRecord> own;
    for (std::size_t i = 0; i < OWN_SERVERS; ++i) {
        bench::GeneratedServer s = bench::generated_server(i);
        own.push_back({s.name, s.addr, s.port, s.protocol, "8.0.6000.0", "/resto"});
    }
    return own;
}

state::TeamList team_list() {
    state::TeamRead read = state::read_team_list(setup().file);
    if (!read.ok()) {
        throw std::runtime_error("the generated team's list does not read: " + read.why);
    }
    return std::move(*read.list);
}

// The moment of a widget's first paint event.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QObject& window) { window.installEventFilter(this); }
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !at) {
            at = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }
};

void BM_TeamShownAfterFirstPaint(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        // No server is asked: these servers are made up.
        state::ServerChecker::Options no_requests;
        no_requests.get = [](const std::string&, std::chrono::milliseconds, platform::HttpCancel*) {
            platform::HttpResult none;
            none.failure = platform::HttpFailure::CANCELLED;
            return none;
        };
        auto window = std::make_unique<gui::MainWindow>(
            std::make_unique<test_support::MemoryCredentialStore>(),
            std::make_unique<gui::QtPrompter>(), nullptr, nullptr, std::move(no_requests));
        const FirstPaint first_paint(*window);
        auto* list = window->findChild<gui::ServerListPanel*>(QStringLiteral("list_card"));
        gui::ServerListModel& model = list->model();
        QEventLoop loop;
        QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, [&] {
            if (model.rowCount() == SHOWN_ROWS) {
                loop.quit();
            }
        });
        QTimer::singleShot(WAIT_MS, &loop, [&] { loop.exit(1); });
        window->show();
        const bool shown = loop.exec() == 0;
        window->repaint();
        const Clock::time_point end = Clock::now();
        if (!shown || !first_paint.at) {
            state.SkipWithError("the team's rows were not shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - *first_paint.at).count());
        window.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(SHOWN_ROWS);
}

void BM_TeamRead(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        const state::TeamRead read = state::read_team_list(s.file);
        if (!read.ok() || read.list->rows.size() != TEAM_ROWS) {
            state.SkipWithError("the team's list did not read whole");
            break;
        }
    }
}

void BM_TeamLook(benchmark::State& state) {
    const Setup& s = setup();
    const fs::path copy = state::team_copy_file();
    for (auto _ : state) {
        const state::TeamShown shown = state::look_at_team_list(s.file, copy);
        if (!shown.list || shown.from_copy) {
            state.SkipWithError("the team's list did not read");
            break;
        }
    }
}

void BM_TeamJoin(benchmark::State& state) {
    const state::TeamList team = team_list();
    state::ServerList list;
    list.set_records(own_records());
    for (auto _ : state) {
        list.set_team(team);  // a copy, as the window hands the watcher's list on
        list.set_team(std::nullopt);
    }
    list.set_team(team);
    if (list.size() != TEAM_ROWS) {
        state.SkipWithError("the join gave another number of records");
    }
}

void BM_TeamShowInModel(benchmark::State& state) {
    const state::TeamList team = team_list();
    gui::ServerListModel model;
    model.set_records(own_records(), "", "Все");
    const QString file = QString::fromStdString(platform::path_to_utf8(setup().file));
    for (auto _ : state) {
        model.set_team(team, file, "", "Все");
        if (model.rowCount() != SHOWN_ROWS) {
            state.SkipWithError("the model shows another number of rows");
            break;
        }
        state.PauseTiming();
        model.set_team(std::nullopt, file, "", "Все");
        state.ResumeTiming();
    }
}

void BM_TeamAdd(benchmark::State& state) {
    const Setup& s = setup();
    bench::GeneratedServer g = bench::generated_server(TEAM_ROWS);
    const state::TeamRow row{{g.name, g.addr, g.port, g.protocol, "", "/resto"}, g.color, g.login};
    for (auto _ : state) {
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
        const state::TeamEditResult result = state::add_team_server(s.file, row, s.edit_options());
        if (!result.done()) {
            state.SkipWithError(("the add failed: " + result.why).c_str());
            break;
        }
    }
    s.restore();
}

void BM_TeamRemove(benchmark::State& state) {
    const Setup& s = setup();
    bench::GeneratedServer g = bench::generated_server(TEAM_ROWS / 2);
    const iiko_core::ServerRecord server{g.name, g.addr, g.port, g.protocol, "", "/resto"};
    for (auto _ : state) {
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
        const state::TeamEditResult result =
            state::remove_team_server(s.file, server, s.edit_options());
        if (!result.done()) {
            state.SkipWithError(("the removal failed: " + result.why).c_str());
            break;
        }
    }
    s.restore();
}

// One plain read and one crash-safe write of the file.
void BM_TeamEditFloor(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        const std::string bytes = platform::read_file(s.file);
        platform::write_file_atomic(s.file, bytes);
    }
}

void each(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_TeamShownAfterFirstPaint)->UseManualTime()->Iterations(1)->Apply(each);
BENCHMARK(BM_TeamRead)->Apply(each);
BENCHMARK(BM_TeamLook)->Apply(each);
BENCHMARK(BM_TeamJoin)->Apply(each);
BENCHMARK(BM_TeamShowInModel)->Apply(each);
BENCHMARK(BM_TeamAdd)->Apply(each);
BENCHMARK(BM_TeamRemove)->Apply(each);
BENCHMARK(BM_TeamEditFloor)->Apply(each);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
