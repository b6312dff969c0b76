#include "gui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "gui/activity_log.h"
#include "gui/server_list_model.h"
#include "gui/server_list_panel.h"
#include "iiko_core/paths.h"
#include "iiko_core/text.h"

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

void Sandbox::write_settings(const state::SettingsMap& settings) const {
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

Window::Window(bool show, std::unique_ptr<MemoryCredentialStore> store,
               std::unique_ptr<platform::CredentialStore> other_store) {
    if (!other_store) {
        if (!store) {
            store = std::make_unique<MemoryCredentialStore>();
        }
        store_ = store.get();
        other_store = std::move(store);
    }
    auto prompter = std::make_unique<RecordingPrompter>(shown_);
    prompter_ = prompter.get();
    window_ = std::make_unique<orvinta::MainWindow>(std::move(other_store), std::move(prompter));
    if (show) {
        this->show();
    } else {
        settle();
    }
}

void Window::show() {
    window_->show();
    QApplication::setActiveWindow(window_.get());
    if (!QTest::qWaitForWindowExposed(window_.get())) {
        qWarning("the main window was not exposed");
    }
    settle();
}

Window::~Window() {
    window_.reset();
}

QLineEdit* Window::login_field() const {
    return find_by_accessible_name<QLineEdit>(*window_, QStringLiteral("Логин"));
}

QLineEdit* Window::password_field() const {
    return find_by_accessible_name<QLineEdit>(*window_, QStringLiteral("Пароль"));
}

QLineEdit* Window::search_field() const {
    return find_by_accessible_name<QLineEdit>(*window_, QStringLiteral("Поиск"));
}

QComboBox* Window::color_filter() const {
    return find_by_accessible_name<QComboBox>(*window_, QStringLiteral("Цвет"));
}

QTreeView* Window::list() const {
    return find_by_accessible_name<QTreeView>(*window_, QStringLiteral("Серверы"));
}

QCheckBox* Window::save_password_box() const {
    return find_named<QCheckBox>(*window_, "save_pwd_check");
}

QCheckBox* Window::show_password_box() const {
    return find_named<QCheckBox>(*window_, "show_pwd_check");
}

QPushButton* Window::login_button() const {
    return find_named<QPushButton>(*window_, "login_button");
}

QLabel* Window::status_label() const {
    return find_named<QLabel>(*window_, "status_label");
}

orvinta::ServerListPanel* Window::server_list() const {
    return find_named<orvinta::ServerListPanel>(*window_, "list_card");
}

QString Window::status() const {
    return status_label()->text();
}

const QStringList& Window::log_lines() const {
    return window_->activity_log().lines();
}

QStringList Window::messages_after(qsizetype first) const {
    QStringList messages;
    const QStringList& lines = log_lines();
    for (qsizetype i = first; i < lines.size(); ++i) {
        messages << lines[i].mid(lines[i].indexOf(QLatin1String("] ")) + 2);
    }
    return messages;
}

QStringList Window::row_names() const {
    QStringList names;
    auto* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, orvinta::ServerListModel::NAME).data().toString();
    }
    return names;
}

void Window::select_rows(const std::vector<int>& rows) {
    QTreeView* view = list();
    auto* selection = view->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        selection->select(view->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    settle();
}

void Window::set_text(QLineEdit* field, const QString& text) {
    field->setText(text);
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
