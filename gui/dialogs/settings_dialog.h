#pragma once
// The settings dialog: the client's path, the clients kept for servers of given
// versions, the team's list file, the two closing options, the checks of the servers,
// always-on-top, the login mode and the named credentials ("Доступы").
// Not modal; the window keeps one open at a time. It shows the settings of the moment it was
// opened; "Сохранить" hands back its change, which writes what it shows into the settings.
// The named credentials are the exception: their passwords live in the credential store, so
// each of their buttons acts at once (and "Отмена" does not undo it).
#include <functional>
#include <string>

#include <QDialog>

#include "gui/dialogs/named_credentials_section.h"
#include "gui/prompter.h"
#include "state/settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

namespace gui {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Writes the values the dialog shows into `settings`. It is applied to the settings
    // as they are at the save, so what changed meanwhile elsewhere (a login, a color)
    // stays.
    using Change = std::function<void(state::Settings& settings)>;
    using OnSave = std::function<void(const Change& change)>;

    // The file dialog's title and its two filters, in this order.
    static constexpr const char* PICK_TITLE = "Выберите BackOffice.exe";
    static constexpr const char* PICK_FILTERS = "Исполняемые файлы (*.exe);;Все файлы (*.*)";
    // The same for the team's list.
    static constexpr const char* PICK_TEAM_LIST_TITLE = "Выберите список команды";
    static constexpr const char* PICK_TEAM_LIST_FILTERS = "Файлы CSV (*.csv);;Все файлы (*.*)";

    using Named = NamedCredentialEdits;

    // Builds the dialog on `parent`, shows it and returns at once; it is deleted once
    // closed. Without `on_open_log` there is no "Журнал работы" button; without
    // `named.credentials` no "Доступы". `prompter` and the credentials must outlive the
    // dialog.
    SettingsDialog(QWidget* parent, Prompter& prompter, const state::Settings& settings,
                   OnSave on_save, std::function<void()> on_open_log = {}, Named named = {});

    // "Обзор…": a chosen file replaces the path; cancelling changes nothing.
    void pick();
    // "Обзор…" of "Список команды", likewise for the team's list file.
    void pick_team_list();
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
    // "Сохранить": the path trimmed of Unicode white space, the team's list exactly as
    // typed (a UNC path stays as it is), the rest as shown (the settings themselves say
    // which of them a save writes when unchanged); a login mode
    // the dialog does not know stays unless one was chosen. Then the dialog closes. A client row
    // without a version, or two rows of one version, are refused with a box, and the dialog stays
    // open with nothing saved.
    void save();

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
    QLineEdit* iiko_exe_entry_ = nullptr;
    QLineEdit* team_list_entry_ = nullptr;
    QTableWidget* version_clients_table_ = nullptr;
    QPushButton* change_version_client_button_ = nullptr;
    QPushButton* remove_version_client_button_ = nullptr;
    QCheckBox* close_after_launch_check_ = nullptr;
    QCheckBox* close_existing_backoffice_check_ = nullptr;
    QCheckBox* check_servers_check_ = nullptr;
    QCheckBox* topmost_check_ = nullptr;
    QRadioButton* shared_radio_ = nullptr;
    QRadioButton* individual_radio_ = nullptr;
};

}  // namespace gui
