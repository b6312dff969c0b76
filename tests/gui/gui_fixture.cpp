#include "gui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QItemSelectionModel>
#include <QTreeView>

#include "iiko_core/paths.h"
#include "iiko_core/text.h"
#include "gui/server_list_model.h"

namespace fs = std::filesystem;

namespace gui_test {

namespace {

void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

void prepare_environment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // A private runtime folder (mode 0700, as Qt wants it), removed at exit.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
}

Sandbox::Sandbox() {
    if (!dir_.isValid()) {
        qFatal("cannot create a sandbox folder");
    }
    iiko_core::set_appdata(path());
    state::APP_DIR = path() / "orvinta";
    state::SETTINGS_FILE = state::APP_DIR / "settings.json";
    fs::create_directories(state::APP_DIR);
}

fs::path Sandbox::path() const {
    return fs::path(dir_.path().toStdString());
}

fs::path Sandbox::default_config() const {
    return iiko_core::DEFAULT_CONFIG;
}

fs::path Sandbox::settings_file() const {
    return state::SETTINGS_FILE;
}

void Sandbox::write_profile(const std::vector<std::pair<std::string, std::string>>& servers) const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (const auto& [name, addr] : servers) {
        xml += "  <ServersList>\n    <ServerName>" + iiko_core::xml_escape(name) +
               "</ServerName>\n    <ServerAddr>" + iiko_core::xml_escape(addr) +
               "</ServerAddr>\n  </ServersList>\n";
    }
    xml += "  <Login>old</Login>\n</config>\n";
    write_raw_profile(xml);
}

void Sandbox::write_raw_profile(const std::string& bytes) const {
    write_file(default_config(), bytes);
}

void Sandbox::write_settings(const state::Settings& settings) const {
    write_raw_settings(settings.dump(2));
}

void Sandbox::write_raw_settings(const std::string& bytes) const {
    write_file(settings_file(), bytes);
}

std::string Sandbox::read_settings_text() const {
    std::ifstream in(settings_file(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Window::Window(bool show, std::unique_ptr<platform::MemoryCredentialStore> store) {
    if (!store) {
        store = std::make_unique<platform::MemoryCredentialStore>();
    }
    store_ = store.get();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<orvinta::App>(*root_, std::move(store),
                                          std::make_unique<RecordingPrompter>(shown_));
    if (show) {
        root_->show();
        QApplication::setActiveWindow(root_.get());
        if (!QTest::qWaitForWindowExposed(root_.get())) {
            qWarning("the main window was not exposed");
        }
    }
    settle();
}

Window::~Window() {
    app_.reset();
    root_.reset();
}

QStringList Window::row_names() const {
    QStringList names;
    auto* model = app_->tree->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, orvinta::ServerListModel::NAME).data().toString();
    }
    return names;
}

void Window::select_rows(const std::vector<int>& rows) {
    auto* selection = app_->tree->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        selection->select(app_->tree->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    settle();
}

void Window::type(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void Window::settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace gui_test
