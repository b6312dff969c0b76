/*
 * Drives the real main window from GUI tests and reads back what it shows. Construction builds the
 * window around a credential store, a recording prompter and a network function that reaches only
 * loopback hosts, then hands ownership of these to it while keeping raw pointers for the tests.
 * Actions such as clicks and row selection end in settle(), so that the readers see their posted
 * consequences. The list readers and selection helpers share the view's own model, so row numbers
 * mean the same in each. prepare_environment() must run before the QApplication is created,
 * because Qt chooses its platform plugin then.
 */
#include "gui_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "gui/activity_log.h"
#include "gui/server_list_model.h"
#include "gui/server_list_panel.h"
#include "log_lines.h"

namespace gui_test {

void prepare_environment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // A private runtime folder (mode 0700, as Qt wants it), removed at exit.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The servers the suites ask stand on the loopback: no proxy of the environment's.
    qputenv("no_proxy", "*");
}

state::ServerChecker::Options loopback_checks() {
    state::ServerChecker::Options options;
    options.get = [](const std::string& url, std::chrono::milliseconds limit,
                     platform::HttpCancel* cancel) {
        // The host of "{protocol}://{host}:{port}/…", an IPv6 one in brackets.
        const std::size_t begin = url.find("://") + 3;
        const std::string host = url.substr(
            begin, url.find(':', url[begin] == '[' ? url.find(']', begin) : begin) - begin);
        if (host.rfind("127.", 0) == 0 || host == "[::1]" || host == "localhost") {
            return platform::http_get(url, limit, cancel);
        }
        // Any other server is never asked: the request waits, unanswered, until the
        // window goes.
        while (cancel && !cancel->is_cancelled()) {
            // The time limit plays no part here; the short sleep sets how soon a cancel is
            // noticed. With a null cancel the loop is skipped and CANCELLED is returned at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        platform::HttpResult none;
        none.failure = platform::HttpFailure::CANCELLED;
        return none;
    };
    return options;
}

Window::Window(bool show, std::unique_ptr<MemoryCredentialStore> store,
               std::unique_ptr<platform::CredentialStore> other_store,
               std::unique_ptr<state::SettingsRead> settings_read) {
    // A given other_store wins and store is then ignored. store_ is set only on the path where the
    // in-memory store is used.
    if (!other_store) {
        if (!store) {
            store = std::make_unique<MemoryCredentialStore>();
        }
        // The raw pointer must be taken before the move, which empties store.
        store_ = store.get();
        other_store = std::move(store);
    }
    auto prompter = std::make_unique<RecordingPrompter>();
    prompter_ = prompter.get();
    window_ =
        std::make_unique<gui::MainWindow>(std::move(other_store), std::move(prompter), nullptr,
                                          std::move(settings_read), loopback_checks());
    if (show) {
        // The parameter hides the method of the same name, hence this->.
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
    // Destroys the window while the fixture's other members still exist. store_ and prompter_ must
    // not be used after this.
    window_.reset();
}

void Window::click(QWidget& parent, const char* object_name) {
    QTest::mouseClick(find_named<QPushButton>(parent, object_name), Qt::LeftButton);
    settle();
}

// Settling first lets dialogs closed with deleteLater() disappear from the result. Only direct
// children of the main window count, so a dialog opened by another dialog is not found.
QList<QDialog*> Window::dialogs(const char* object_name) {
    settle();
    return window_->findChildren<QDialog*>(QString::fromLatin1(object_name),
                                           Qt::FindDirectChildrenOnly);
}

// Takes the last match in child order, or nullptr when there is none.
QDialog* Window::dialog(const char* object_name) {
    const QList<QDialog*> open = dialogs(object_name);
    return open.isEmpty() ? nullptr : open.back();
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

QCheckBox* Window::save_password_check() const {
    return find_named<QCheckBox>(*window_, "save_password_check");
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

gui::ServerListPanel* Window::server_list() const {
    return find_named<gui::ServerListPanel>(*window_, "list_card");
}

// selected_rows() is sorted, so the addresses come in list order, whatever the order of selection.
std::vector<std::string> Window::selected_addresses() const {
    const QStringList addresses = row_addresses();
    std::vector<std::string> selected;
    for (const int row : selected_rows()) {
        selected.push_back(addresses.at(row).toStdString());
    }
    return selected;
}

// The dialog must open without blocking, because it is looked up after the click returns. It must
// also exist, as the pointer is used unchecked.
void Window::choose_login_mode(const char* radio_name) {
    click("settings_button");
    QDialog* settings = dialog("settings_dialog");
    QTest::mouseClick(find_named<QRadioButton>(*settings, radio_name), Qt::LeftButton);
    click(*settings, "save_button");
}

QString Window::status() const {
    return status_label()->text();
}

const QStringList& Window::log_lines() const {
    return window_->activity_log().lines();
}

// Pass the log's size from before an action: with 5 lines then and 7 now, first = 5 gives the
// messages at 5 and 6. A first at or past the end gives an empty list.
QStringList Window::messages_after(qsizetype first) const {
    QStringList messages;
    const QStringList& lines = log_lines();
    for (qsizetype i = first; i < lines.size(); ++i) {
        messages << test_support::log_message(lines[i]);
    }
    return messages;
}

QStringList Window::row_names() const {
    QStringList names;
    auto* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, gui::ServerListModel::NAME).data().toString();
    }
    return names;
}

QStringList Window::row_addresses() const {
    QStringList addresses;
    auto* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        addresses << model->index(row, gui::ServerListModel::ADDR).data().toString();
    }
    return addresses;
}

std::vector<int> Window::selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list()->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Qt does not promise any order for selectedRows().
    std::sort(rows.begin(), rows.end());
    return rows;
}

QColor Window::row_color(int row) const {
    return list()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
}

QString Window::count_text() const {
    return find_named<QLabel>(*window_, "list_count")->text();
}

// Replaces the selection; an empty vector just clears it. The Rows flag extends each index over
// all columns, which selectedRows() needs in order to report the row.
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
        // The text travels in the event itself, so letters without a Qt key code, such as Cyrillic
        // ones, can be typed too. Unlike set_text(), this goes through the widget's key handling.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void Window::settle() {
    QCoreApplication::sendPostedEvents();
    // Deferred deletes need this explicit pass, since processEvents() leaves them pending outside
    // an event loop. It comes second so that objects released by the events just delivered go too.
    // Nothing here waits for work still running in other threads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace gui_test
