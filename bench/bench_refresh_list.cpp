// Rebuilding the server list on a keystroke, over 10,000 servers: the filter, the
// model reset, restoring a selection, and (second case) the repaint that follows, also
// (third case) while a check of all servers runs; and
// a change of the color filter, without and with its repaint.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "gui/main_window.h"
#include "gui/prompter.h"
#include "gui/server_list_panel.h"
#include "iiko_core/paths.h"
#include "memory_credential_store.h"
#include "state/settings.h"

namespace {

constexpr int SERVERS = 10'000;
// How long the stand-in takes to answer a check: with 8 out at a time, 400 outcomes a
// second reach the window, and a check of all lasts 25 s.
constexpr int ANSWER_DELAY_MS = 20;

const char* const WORDS[] = {"Кафе",    "Ресторан", "Пиццерия", "Бистро", "Столовая",
                             "Кофейня", "Бар",      "Пекарня",  "Гриль",  "Чайхана"};
const char* const COLORS[] = {"#D9F2E2", "#fff3cd", "#FBE0E2", "#dceBFF", ""};

struct Bench {
    QTemporaryDir sandbox;
    std::unique_ptr<gui::MainWindow> window;
    QLineEdit* search = nullptr;
    QComboBox* filter = nullptr;
    gui::ServerListPanel* list = nullptr;

    Bench() {
        const std::filesystem::path dir = sandbox.path().toStdString();
        iiko_core::set_appdata(dir);
        state::init_app_dir(dir, dir);
        // No server is asked: these servers are made up.
        state::ServerChecker::Options no_requests;
        no_requests.get = [](const std::string&, std::chrono::milliseconds, platform::HttpCancel*) {
            platform::HttpResult none;
            none.failure = platform::HttpFailure::CANCELLED;
            return none;
        };
        window = std::make_unique<gui::MainWindow>(
            std::make_unique<test_support::MemoryCredentialStore>(),
            std::make_unique<gui::QtPrompter>(), nullptr, nullptr, std::move(no_requests));
        std::vector<iiko_core::ServerRecord> servers;
        nlohmann::ordered_json colors = nlohmann::ordered_json::object();
        for (int i = 0; i < SERVERS; ++i) {
            const std::string n = std::to_string(i);
            servers.push_back({std::string(WORDS[i % 10]) + " «Ёлка " + n + "»",
                               "srv" + n + ".iiko.example", "443", "https", ""});
            if (i % 7 == 0) {
                colors["srv" + n + ".iiko.example"] = COLORS[i % 5];
            }
        }
        list = window->findChild<gui::ServerListPanel*>(QStringLiteral("list_card"));
        search = window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        filter = window->findChild<QComboBox*>(QStringLiteral("color_combo"));
        list->set_server_colors(colors);
        list->set_servers(std::move(servers));
        window->show();
        // One selected server that stays shown for every query below.
        auto* view = window->findChild<QTreeView*>(QStringLiteral("tree"));
        view->selectionModel()->select(view->model()->index(4242, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Bench> g_bench;

Bench& bench() {
    if (!g_bench) {
        g_bench = std::make_unique<Bench>();
    }
    return *g_bench;
}

// The texts of a user typing "ёлка 42" and deleting it again.
const std::vector<QString>& keystrokes() {
    static const std::vector<QString> texts = {"ё",      "ёл",      "ёлк",    "ёлка",  "ёлка ",
                                               "ёлка 4", "ёлка 42", "ёлка 4", "ёлка ", "ёлка",
                                               "ёлк",    "ёл",      "ё",      ""};
    return texts;
}

// The keystrokes run with a color filter active that keeps the selected server shown
// (server 4242 is red).
const QString KEYSTROKE_FILTER = QStringLiteral("Красный");

void BM_RefreshOnKeystroke(benchmark::State& state) {
    Bench& b = bench();
    b.filter->setCurrentText(KEYSTROKE_FILTER);
    std::size_t i = 0;
    for (auto _ : state) {
        b.search->setText(keystrokes()[i++ % keystrokes().size()]);  // refreshes
    }
    benchmark::DoNotOptimize(b.list->selected_places());
    b.filter->setCurrentText(QStringLiteral("Все"));
}

void BM_RefreshAndRepaintOnKeystroke(benchmark::State& state) {
    Bench& b = bench();
    b.filter->setCurrentText(KEYSTROKE_FILTER);
    std::size_t i = 0;
    for (auto _ : state) {
        b.search->setText(keystrokes()[i++ % keystrokes().size()]);
        b.window->repaint();
        QCoreApplication::processEvents();  // the selection report and status line
    }
    b.filter->setCurrentText(QStringLiteral("Все"));
}

// As above, while a check of every server runs and its outcomes arrive.
void BM_RefreshAndRepaintOnKeystrokeWhileChecking(benchmark::State& state) {
    Bench& b = bench();
    b.filter->setCurrentText(QStringLiteral("Все"));
    b.search->setText(QString());
    auto* check = b.window->findChild<QPushButton*>(QStringLiteral("check_button"));
    check->click();  // "Проверить"
    b.filter->setCurrentText(KEYSTROKE_FILTER);
    std::size_t i = 0;
    for (auto _ : state) {
        b.search->setText(keystrokes()[i++ % keystrokes().size()]);
        b.window->repaint();
        QCoreApplication::processEvents();  // the outcomes that came meanwhile
    }
    check->click();  // "Остановить"
    QCoreApplication::processEvents();
    b.filter->setCurrentText(QStringLiteral("Все"));
}

// Steps the color filter through four choices, repainting after each when asked.
void step_color_filter(benchmark::State& state, bool repaint) {
    Bench& b = bench();
    b.search->setText(QString());
    const QString filters[] = {"Зелёный", "Все", "Без цвета", "Жёлтый"};
    std::size_t i = 0;
    for (auto _ : state) {
        b.filter->setCurrentText(filters[i++ % 4]);
        if (repaint) {
            b.window->repaint();
            QCoreApplication::processEvents();
        }
    }
    b.filter->setCurrentText(QStringLiteral("Все"));
}

void BM_ColorFilterAll(benchmark::State& state) {
    step_color_filter(state, false);
}

void BM_ColorFilterAndRepaint(benchmark::State& state) {
    step_color_filter(state, true);
}

// Every case the same way: milliseconds, medians over five repetitions.
void per_change(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_RefreshOnKeystroke)->Apply(per_change);
BENCHMARK(BM_RefreshAndRepaintOnKeystroke)->Apply(per_change);
BENCHMARK(BM_RefreshAndRepaintOnKeystrokeWhileChecking)->Apply(per_change);
BENCHMARK(BM_ColorFilterAll)->Apply(per_change);
BENCHMARK(BM_ColorFilterAndRepaint)->Apply(per_change);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset();  // the window goes before the application
    return 0;
}
