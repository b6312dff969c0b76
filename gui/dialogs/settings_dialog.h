#pragma once
// The settings dialog: the client's path, the clients kept for servers of given
// versions, the two closing options, always-on-top and the login mode. Not modal;
// several may be open, each with the values of the moment it was opened. "Сохранить"
// hands them all back through `on_save`.
#include <functional>
#include <string>

#include <QDialog>

#include "gui/prompter.h"
#include "state/settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

namespace orvinta {

// The values the dialog shows and hands back, named as their settings.
struct SettingsValues {
    std::string iiko_exe;
    state::VersionClients iiko_exe_by_version;
    bool close_after_launch = false;
    bool close_existing_backoffice = false;
    bool topmost = false;
    std::string login_mode = std::string(state::LOGIN_MODE_UNIFIED);

    bool operator==(const SettingsValues&) const = default;
};

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    using OnSave = std::function<void(const SettingsValues& values)>;

    // The file dialog's title and its two filters, in this order.
    static constexpr const char* PICK_TITLE = "Выберите BackOffice.exe";
    static constexpr const char* PICK_FILTERS = "Исполняемые файлы (*.exe);;Все файлы (*.*)";

    // Builds the dialog on `parent`, shows it and returns at once; it is deleted once
    // closed. Without `on_open_log` there is no "Журнал работы" button. `prompter` must
    // outlive the dialog.
    SettingsDialog(QWidget* parent, Prompter& prompter, const SettingsValues& values,
                   OnSave on_save, std::function<void()> on_open_log = {});

    // "Обзор…": a chosen file replaces the path; cancelling changes nothing.
    void pick();
    // The buttons of "Клиенты по версиям". "Добавить…" picks a client through the same
    // file dialog as "Обзор…" and adds its row, its version to be typed; "Изменить
    // путь…" picks a new file for the selected row; "Удалить" removes that row;
    // "Найти установленные" adds a row for each installed client the table lacks.
    void add_version_client();
    void change_version_client_path();
    void remove_version_client();
    void find_installed_clients();
    // "Журнал работы".
    void open_log();
    // "Сохранить": the path trimmed of Unicode white space, the rest as shown; a login
    // mode the dialog does not know goes back as it came unless one was chosen. Then
    // the dialog closes. A client row without a version, or two rows of one version,
    // are refused with a box, and the dialog stays open with nothing saved.
    void save();

    QLineEdit* iiko_exe_entry() const { return iiko_exe_entry_; }
    QCheckBox* close_after_launch_check() const { return close_after_launch_check_; }
    QCheckBox* close_existing_backoffice_check() const { return close_existing_backoffice_check_; }
    QCheckBox* topmost_check() const { return topmost_check_; }
    QRadioButton* unified_radio() const { return unified_radio_; }
    QRadioButton* individual_radio() const { return individual_radio_; }
    QPushButton* log_button() const { return log_button_; }  // nullptr without a log
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

private:
    // The section "Клиенты по версиям": its label, the table and its buttons.
    void build_version_clients(QVBoxLayout* body, const state::VersionClients& clients);
    QString pick_client();
    state::VersionClients version_client_rows() const;
    void append_version_client(const state::VersionClient& client);
    void update_version_client_buttons();

    Prompter& prompter_;
    OnSave on_save_;
    std::function<void()> on_open_log_;
    std::string initial_login_mode_;
    QLineEdit* iiko_exe_entry_ = nullptr;
    QTableWidget* version_clients_table_ = nullptr;
    QPushButton* change_version_client_button_ = nullptr;
    QPushButton* remove_version_client_button_ = nullptr;
    QCheckBox* close_after_launch_check_ = nullptr;
    QCheckBox* close_existing_backoffice_check_ = nullptr;
    QCheckBox* topmost_check_ = nullptr;
    QRadioButton* unified_radio_ = nullptr;
    QRadioButton* individual_radio_ = nullptr;
    QPushButton* log_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace orvinta
