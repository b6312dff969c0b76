/*
 * Replaces message boxes and file dialogs with a recorded list, points the profile and settings
 * paths into a temporary folder, and runs the list actions over the real files there. A Sandbox
 * has to exist, with its profile written, before a ListWindow is built, because the ListWindow
 * constructor reads the profile at once. Each action then goes through the shared state functions,
 * replaces the list only when a fresh one comes back, and leaves its traces in the prompter, the
 * log lines and the counters for a test to check.
 */
#include "dialog_fixture.h"

#include "profile_text.h"

#include <fstream>
#include <sstream>

#include "gui/window_support.h"
#include "gui/window_support.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"

namespace fs = std::filesystem;

namespace dialog_test {

void RecordingPrompter::info(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("info"), title, text, owner, {}});
}

void RecordingPrompter::warning(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("warning"), title, text, owner, {}});
}

void RecordingPrompter::error(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("error"), title, text, owner, {}});
}

bool RecordingPrompter::ask_yes_no(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("ask"), title, text, owner, {}});
    // The same answer serves every question until a test changes it; it starts as false, so a
    // confirmation is declined by default.
    return answer_yes;
}

QString RecordingPrompter::open_file(QWidget* owner, const QString& title, const QString& start_dir,
                                     const QString& filters) {
    shown.push_back({QStringLiteral("open_file"), title, filters, owner, start_dir});
    if (files.empty()) {
        return QString();
    }
    // Copied before the pop, which destroys the element that front() refers to.
    QString file = files.front();
    files.pop_front();
    return file;
}

Sandbox::Sandbox() {
    if (!dir_.isValid()) {
        // Stops the whole run: without a valid folder the paths set below would not lead into a
        // sandbox.
        qFatal("cannot create a sandbox folder");
    }
    iiko_core::set_appdata(path());
    iiko_core::set_profile_line_end("\n");
    // These paths are globals, so two Sandbox objects alive at once would overwrite each other's.
    state::APP_DIR = path() / "orvinta";
    state::SETTINGS_FILE = state::APP_DIR / "settings.json";
    fs::create_directories(state::APP_DIR);
}

Sandbox::~Sandbox() {
    iiko_core::set_profile_line_end(iiko_core::NATIVE_LINE_END);
}

fs::path Sandbox::path() const {
    return fs::path(dir_.path().toStdString());
}

void Sandbox::write_profile(const std::vector<std::pair<std::string, std::string>>& servers) const {
    write_raw_profile(test_support::default_profile_text(servers));
}

void Sandbox::write_raw_profile(const std::string& bytes) const {
    // The constructor creates only the settings folder, and an ofstream does not create missing
    // parents.
    fs::create_directories(iiko_core::DEFAULT_CONFIG.parent_path());
    // Binary mode keeps the bytes exactly as given, so broken profiles and line ends reach the
    // reader unchanged.
    std::ofstream out(iiko_core::DEFAULT_CONFIG, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Sandbox::read_profile() const {
    std::ifstream in(iiko_core::DEFAULT_CONFIG, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Sandbox::has_profile() const {
    return fs::exists(iiko_core::DEFAULT_CONFIG);
}

ListWindow::ListWindow() {
    try {
        servers = iiko_core::load_servers();
    } catch (const std::exception& e) {
        // Kept as text instead of rethrown, since on_add and delete_selected pass it on to the
        // rules that may refuse.
        load_error = state::describe_profile_error(e);
    }
}

bool ListWindow::on_add(const std::string& name, const std::string& addr, QWidget* dialog) {
    const auto log = [this](const std::string& line) { log_lines.push_back(line); };
    state::AddOutcome outcome = state::add_listed_server(servers, load_error, name, addr, log);
    if (outcome.fresh_servers) {
        servers = std::move(*outcome.fresh_servers);
        ++redraws;
    }
    if (outcome.box) {
        orvinta::show_box(prompter, dialog ? dialog : &root_, *outcome.box);
    }
    return outcome.close_dialog;
}

void ListWindow::delete_selected(const std::vector<std::string>& addrs) {
    // Checked before the question, so a refused deletion records one box and no "ask".
    if (auto refusal = state::delete_refusal(addrs, load_error)) {
        orvinta::show_box(prompter, &root_, *refusal);
        return;
    }
    if (!prompter.ask_yes_no(&root_, orvinta::qs(state::DELETE_QUESTION_TITLE),
                             orvinta::qs(state::delete_question(addrs)))) {
        return;
    }
    const auto log = [this](const std::string& line) { log_lines.push_back(line); };
    state::DeleteOutcome outcome = state::delete_servers(servers, addrs, server_colors, log);
    if (outcome.fresh_servers) {
        servers = std::move(*outcome.fresh_servers);
    }
    // Runs even when no fresh list came back: a confirmed deletion counts one save and one redraw
    // either way.
    save_all();
    ++redraws;
    if (outcome.box) {
        orvinta::show_box(prompter, &root_, *outcome.box);
    }
}

orvinta::ColorPicker* ListWindow::open_color_picker(const std::vector<std::string>& addrs) {
    if (addrs.empty()) {
        orvinta::show_box(prompter, &root_, state::color_refusal_box());
        return nullptr;
    }
    // The lambda copies addrs, so the color goes to the rows selected at opening; it also holds
    // this, so the ListWindow must outlive the picker.
    return new orvinta::ColorPicker(
        &root_, [this, addrs](const std::string& color) { apply_color(addrs, color); });
}

void ListWindow::apply_color(const std::vector<std::string>& addrs, const std::string& color) {
    state::apply_server_color(server_colors, servers, addrs, color);
    save_all();
    ++redraws;
    log_lines.push_back(state::color_applied_line(addrs.size()));
}

void ListWindow::save_all() {
    // Loaded first so that the other settings keys survive; only "server_colors" is replaced.
    state::SettingsMap cfg = state::load_settings();
    if (!cfg.is_object()) {
        cfg = state::SettingsMap::object();
    }
    cfg["server_colors"] = server_colors;
    state::save_settings(cfg);
    ++saves;
}

std::vector<std::string> addrs_of(const std::vector<iiko_core::ServerRecord>& servers) {
    std::vector<std::string> addrs;
    for (const auto& server : servers) {
        addrs.push_back(server.addr);
    }
    return addrs;
}

void type(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        // The event carries its text, so no key code is needed for Cyrillic.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void settle() {
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are asked for by type because processEvents() outside a running event loop
    // leaves them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void prepare_environment() {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // Static, so the folder lasts as long as the process that points to it.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
}

}  // namespace dialog_test
