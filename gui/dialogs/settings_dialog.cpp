#include "gui/dialogs/settings_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <variant>

#include "gui/dialog_keys.h"
#include "gui/dialogs/named_credentials_section.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "iiko_core/text.h"
#include "platform/installed_clients.h"
#include "state/client_choice.h"

namespace gui {

namespace {

// The fixed height of the dialog: the layout of the settings and, below the client's
// path, the table of clients by version and the row of the team's list.
constexpr int VERSION_CLIENTS_HEIGHT = 110;
// The section of named credentials: its list, fields and buttons.
constexpr int NAMED_SECTION_HEIGHT = NAMED_LIST_HEIGHT + 100;
constexpr int TEAM_LIST_HEIGHT = 60;
constexpr int DIALOG_HEIGHT = 460 + VERSION_CLIENTS_HEIGHT + 40 + TEAM_LIST_HEIGHT;

// The dialog's own radio button style: a lighter background than the window's and a
// darker text, the same under the pointer. The table of clients by version is framed
// like an entry field, with headings and cell editors as compact as its small height
// asks.
const char* const DIALOG_STYLE = R"css(
QScrollArea#settings_scroll, QWidget#settings_content { background: transparent; }
QRadioButton[role="setting"] {
    background-color: #F4F7FB; color: #18263A; padding: 2px 0px;
}
QRadioButton[role="setting"]:hover { background-color: #F4F7FB; }
QTableWidget#version_clients_table, QTableWidget#named_credentials_table {
    background-color: #FFFFFF; color: #1D2939; font-size: 9pt;
    border: 1px solid #DCE4EF; border-radius: 3px; gridline-color: #EEF2F7;
    selection-background-color: #D8E9FF; selection-color: #1D2939;
}
QTableWidget#version_clients_table QHeaderView::section,
QTableWidget#named_credentials_table QHeaderView::section { padding: 3px 6px; }
QTableWidget#version_clients_table QLineEdit {
    padding: 0px 4px; border: none; border-radius: 0px; font-size: 9pt;
}
)css";

// These are positions in the table, so they must agree with the column count and the order of the
// header labels in build_version_clients().
enum VersionClientColumn { PREFIX_COLUMN = 0, PATH_COLUMN = 1 };

// QTableWidget returns null for a cell that was never given an item; such a cell reads as empty
// text.
QString cell_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The size is put into the label's own style sheet, so 15 gives "font-size: 15pt; font-weight:
// bold;".
QLabel* heading(const QString& text, int point_size) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: bold;").arg(point_size));
    return label;
}

// The box is appended to `body` at once, so the order of the calls is the order on screen. Two
// boxes in a row are 4 + 4 = 8 pixels apart. The layout belongs to the dialog, so adding the box
// also gives it its parent and owner.
QCheckBox* check_box(QVBoxLayout* body, const QString& text, bool checked, const QString& name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(checked);
    body->addSpacing(4);
    body->addWidget(box, 0, Qt::AlignLeft);
    body->addSpacing(4);
    return box;
}

// A label above a row for `field`, which takes the label's text as its accessible name
// and `name` as its object name; the caller adds the field and its buttons to the row.
QHBoxLayout* labelled_row(QVBoxLayout* body, const QString& text, QWidget* field,
                          const QString& name) {
    auto* label = new QLabel(text);
    body->addWidget(label, 0, Qt::AlignLeft);
    body->addSpacing(5);
    field->setObjectName(name);
    field->setAccessibleName(text);
    label->setBuddy(field);
    // The row is not yet part of `body`: the caller must add it with addLayout() after filling it,
    // otherwise the field never appears in the dialog.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    return row;
}

// The "setting" role pairs with the QRadioButton[role="setting"] rules in DIALOG_STYLE; changing
// one without the other loses the style. Which buttons exclude each other is decided by the
// caller's button group.
QRadioButton* radio(QVBoxLayout* body, const QString& text, const QString& name) {
    auto* button = new QRadioButton(text);
    button->setObjectName(name);
    set_role(button, "setting");
    body->addSpacing(2);
    body->addWidget(button, 0, Qt::AlignLeft);
    body->addSpacing(2);
    return button;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, Prompter& prompter, const state::Settings& settings,
                               OnSave on_save, std::function<void()> on_open_log, Named named)
    : QDialog(parent),
      prompter_(prompter),
      on_save_(std::move(on_save)),
      on_open_log_(std::move(on_open_log)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settings_dialog"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowModality(Qt::NonModal);
    // As tall as its settings need, but never taller than the screen: on a small one the
    // settings scroll, and the buttons below them stay in view.
    const int natural = DIALOG_HEIGHT + (named.credentials ? NAMED_SECTION_HEIGHT : 0);
    const QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 24 : natural;
    setFixedSize(610, std::max(400, std::min(natural, room)));
    setStyleSheet(QLatin1String(DIALOG_STYLE));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settings_content"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    body->addWidget(heading(QStringLiteral("Настройки приложения"), 15), 0, Qt::AlignLeft);
    body->addSpacing(15);

    iiko_exe_entry_ = new QLineEdit(qs(settings.get(state::IIKO_EXE)));
    QHBoxLayout* iiko_exe_row = labelled_row(body, QStringLiteral("Путь к BackOffice.exe"),
                                             iiko_exe_entry_, QStringLiteral("iiko_exe_entry"));
    auto* browse = make_button(QStringLiteral("Обзор…"), QStringLiteral("browse_button"));
    iiko_exe_row->addWidget(iiko_exe_entry_, 1);
    iiko_exe_row->addWidget(browse);
    body->addLayout(iiko_exe_row);
    body->addSpacing(13);

    build_version_clients(body, settings.get(state::IIKO_EXE_BY_VERSION));

    team_list_entry_ = new QLineEdit(qs(settings.get(state::TEAM_LIST)));
    QHBoxLayout* team_list_row = labelled_row(body, QStringLiteral("Список команды"),
                                              team_list_entry_, QStringLiteral("team_list_entry"));
    auto* browse_team_list =
        make_button(QStringLiteral("Обзор…"), QStringLiteral("team_list_browse_button"));
    team_list_row->addWidget(team_list_entry_, 1);
    team_list_row->addWidget(browse_team_list);
    body->addLayout(team_list_row);
    body->addSpacing(13);
    connect(browse_team_list, &QPushButton::clicked, this, &SettingsDialog::pick_team_list);

    close_after_launch_check_ = check_box(
        body, QStringLiteral("Закрывать приложение после запуска iikoOffice"),
        settings.get(state::CLOSE_AFTER_LAUNCH), QStringLiteral("close_after_launch_check"));
    close_existing_backoffice_check_ =
        check_box(body, QStringLiteral("Закрывать открытые iikoOffice перед новым подключением"),
                  settings.get(state::CLOSE_EXISTING_BACKOFFICE),
                  QStringLiteral("close_existing_backoffice_check"));
    check_servers_check_ =
        check_box(body, QStringLiteral("Проверять доступность и версию серверов"),
                  settings.get(state::CHECK_SERVERS), QStringLiteral("check_servers_check"));
    topmost_check_ = check_box(body, QStringLiteral("Поверх всех окон"),
                               settings.get(state::TOPMOST), QStringLiteral("topmost_check"));

    body->addSpacing(12);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    body->addWidget(separator);
    body->addSpacing(8);

    body->addWidget(heading(QStringLiteral("Учётные данные"), 10), 0, Qt::AlignLeft);
    body->addSpacing(5);
    shared_radio_ = radio(body, QStringLiteral("Единые для всех серверов (по умолчанию)"),
                          QStringLiteral("shared_radio"));
    individual_radio_ = radio(body, QStringLiteral("Индивидуальные для каждого сервера"),
                              QStringLiteral("individual_radio"));
    auto* modes = new QButtonGroup(this);
    modes->addButton(shared_radio_);
    modes->addButton(individual_radio_);
    // A mode from a hand-edited file selects neither button.
    shared_radio_->setChecked(settings.get(state::LOGIN_MODE) == state::LOGIN_MODE_SHARED);
    individual_radio_->setChecked(settings.get(state::LOGIN_MODE) == state::LOGIN_MODE_INDIVIDUAL);
    if (named.credentials) {
        body->addSpacing(8);
        body->addWidget(new NamedCredentialsSection(this, prompter_, std::move(named)));
    }

    body->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    outer->addSpacing(18);
    body = outer;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (on_open_log_) {
        auto* log_button =
            make_button(QStringLiteral("Журнал работы"), QStringLiteral("log_button"));
        buttons->addWidget(log_button);
        connect(log_button, &QPushButton::clicked, this, &SettingsDialog::open_log);
    }
    buttons->addStretch(1);
    auto* cancel_button = make_button(QStringLiteral("Отмена"), QStringLiteral("cancel_button"));
    auto* save_button = make_button(QStringLiteral("Сохранить"), QStringLiteral("save_button"));
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    body->addLayout(buttons);

    // The version at the foot, so that a user reporting a problem can tell which one runs.
    body->addSpacing(10);
    QLabel* version = make_label(this, version_text(), "version_label", "muted");
    version->setAccessibleName(version->text());
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(version, 0, Qt::AlignLeft);

    connect(browse, &QPushButton::clicked, this, &SettingsDialog::pick);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
    connect(save_button, &QPushButton::clicked, this, &SettingsDialog::save);
    set_dialog_keys(*this, save_button);

    show();
    center_on_parent(this, parent);
}

// Fills the table before connecting itemSelectionChanged, then sets the button states once by
// hand. All three buttons must exist before that call, because update_version_client_buttons()
// uses two of them through members.
void SettingsDialog::build_version_clients(QVBoxLayout* body,
                                           const state::VersionClients& clients) {
    version_clients_table_ = new QTableWidget(0, 2);
    // The object name given here is also what the #version_clients_table rules in DIALOG_STYLE
    // select, so the two must be renamed together.
    QHBoxLayout* clients_row =
        labelled_row(body, QStringLiteral("Клиенты по версиям"), version_clients_table_,
                     QStringLiteral("version_clients_table"));
    version_clients_table_->setHorizontalHeaderLabels(
        {QStringLiteral("Версия"), QStringLiteral("Путь к BackOffice.exe")});
    version_clients_table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft |
                                                                    Qt::AlignVCenter);
    version_clients_table_->verticalHeader()->hide();
    // At 24 pixels a row, the fixed table height of 110 leaves room for roughly three rows below
    // the header; further rows scroll.
    version_clients_table_->verticalHeader()->setDefaultSectionSize(24);
    version_clients_table_->horizontalHeader()->setSectionResizeMode(PATH_COLUMN,
                                                                     QHeaderView::Stretch);
    version_clients_table_->setColumnWidth(PREFIX_COLUMN, 110);
    // With whole-row, single selection there is at most one selected row, so the change and remove
    // buttons have one row to act on.
    version_clients_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    version_clients_table_->setSelectionMode(QAbstractItemView::SingleSelection);
    version_clients_table_->setFixedHeight(VERSION_CLIENTS_HEIGHT);
    for (const state::VersionClient& client : clients) {
        append_version_client(client);
    }
    auto* client_buttons = new QVBoxLayout;
    client_buttons->setSpacing(6);
    auto* add_client =
        make_button(QStringLiteral("Добавить…"), QStringLiteral("add_version_client_button"));
    change_version_client_button_ = make_button(QStringLiteral("Изменить путь…"),
                                                QStringLiteral("change_version_client_button"));
    remove_version_client_button_ =
        make_button(QStringLiteral("Удалить"), QStringLiteral("remove_version_client_button"));
    for (QPushButton* button :
         {add_client, change_version_client_button_, remove_version_client_button_}) {
        button->setAccessibleName(button->text());
        client_buttons->addWidget(button);
    }
    connect(add_client, &QPushButton::clicked, this, &SettingsDialog::add_version_client);
    connect(change_version_client_button_, &QPushButton::clicked, this,
            &SettingsDialog::change_version_client_path);
    connect(remove_version_client_button_, &QPushButton::clicked, this,
            &SettingsDialog::remove_version_client);
    // Only Windows has install folders and version resources to look at.
    if (platform::can_find_installed_clients()) {
        auto* find = make_button(QStringLiteral("Найти установленные"),
                                 QStringLiteral("find_installed_button"));
        find->setAccessibleName(find->text());
        client_buttons->addWidget(find);
        connect(find, &QPushButton::clicked, this, &SettingsDialog::find_installed_clients);
    }
    client_buttons->addStretch(1);
    clients_row->addWidget(version_clients_table_, 1);
    clients_row->addLayout(client_buttons);
    body->addLayout(clients_row);
    body->addSpacing(13);
    connect(version_clients_table_, &QTableWidget::itemSelectionChanged, this,
            &SettingsDialog::update_version_client_buttons);
    // A newly built table has no selection, so the change and remove buttons start disabled.
    update_version_client_buttons();
}

// Returns an empty string when the user cancels, which each caller takes as "change nothing".
// Otherwise the separators become the platform's own: on Windows "C:/iiko/BackOffice.exe" turns
// into "C:\iiko\BackOffice.exe", the form in which a user would type it.
QString SettingsDialog::pick_client() {
    const QString file = prompter_.open_file(this, QString::fromUtf8(PICK_TITLE), QString(),
                                             QString::fromUtf8(PICK_FILTERS));
    return file.isEmpty() ? QString() : QDir::toNativeSeparators(file);
}

// Only the entry field changes here; the path reaches the settings through save(). A cancelled
// choice leaves what was typed.
void SettingsDialog::pick() {
    const QString file = pick_client();
    if (!file.isEmpty()) {
        iiko_exe_entry_->setText(file);
    }
}

void SettingsDialog::pick_team_list() {
    // No start folder: asking the system about a share that is away would hold the window.
    const QString file = prompter_.open_file(this, QString::fromUtf8(PICK_TEAM_LIST_TITLE),
                                             QString(), QString::fromUtf8(PICK_TEAM_LIST_FILTERS));
    if (!file.isEmpty()) {
        team_list_entry_->setText(QDir::toNativeSeparators(file));
    }
}

// The row count before insertion is the index of the new row: with two rows present, the new one
// is row 2. Both cells get an item, which the table then owns, and other methods rely on item()
// being non-null for such rows.
void SettingsDialog::append_version_client(const state::VersionClient& client) {
    const int row = version_clients_table_->rowCount();
    version_clients_table_->insertRow(row);
    version_clients_table_->setItem(row, PREFIX_COLUMN, new QTableWidgetItem(qs(client.prefix)));
    version_clients_table_->setItem(row, PATH_COLUMN, new QTableWidgetItem(qs(client.path)));
}

// Returns the rows in table order with the text exactly as it stands in the cells, blank cells
// included. Text in a cell editor that is still open is not in the item yet, which is why save()
// commits it first.
state::VersionClients SettingsDialog::version_client_rows() const {
    state::VersionClients rows;
    for (int row = 0; row < version_clients_table_->rowCount(); ++row) {
        rows.push_back({u8(cell_text(version_clients_table_, row, PREFIX_COLUMN)),
                        u8(cell_text(version_clients_table_, row, PATH_COLUMN))});
    }
    return rows;
}

void SettingsDialog::update_version_client_buttons() {
    const bool selected = !version_clients_table_->selectedItems().isEmpty();
    change_version_client_button_->setEnabled(selected);
    remove_version_client_button_->setEnabled(selected);
}

// The file is asked for first, so cancelling leaves no half-filled row behind. The new row starts
// with an empty version.
void SettingsDialog::add_version_client() {
    const QString file = pick_client();
    if (file.isEmpty()) {
        return;
    }
    append_version_client({"", u8(file)});
    // The version is what only the user knows: its cell is edited at once.
    const int row = version_clients_table_->rowCount() - 1;
    // Selecting the row fires itemSelectionChanged, which enables the change and remove buttons
    // for it.
    version_clients_table_->selectRow(row);
    version_clients_table_->setCurrentCell(row, PREFIX_COLUMN);
    version_clients_table_->editItem(version_clients_table_->item(row, PREFIX_COLUMN));
}

// currentRow() is -1 when no cell is current, and then the file dialog is not opened at all.
// Cancelling it keeps the old path, and the version cell is left alone in either case.
void SettingsDialog::change_version_client_path() {
    const int row = version_clients_table_->currentRow();
    if (row < 0) {
        return;
    }
    const QString file = pick_client();
    if (!file.isEmpty()) {
        version_clients_table_->item(row, PATH_COLUMN)->setText(file);
    }
}

void SettingsDialog::remove_version_client() {
    const int row = version_clients_table_->currentRow();
    if (row >= 0) {
        version_clients_table_->removeRow(row);
    }
    // Evaluated again after the removal, so the buttons reflect whatever selection the table has
    // left.
    update_version_client_buttons();
}

// The comparison uses the rows now in the table, unsaved ones included, and not the stored
// settings. What is found is only appended for the user to look over or remove; it is stored by
// save() like rows added by hand.
void SettingsDialog::find_installed_clients() {
    const state::VersionClients proposed =
        state::proposed_clients(version_client_rows(), platform::find_installed_clients());
    if (proposed.empty()) {
        prompter_.info(this, QStringLiteral("Клиенты по версиям"),
                       QStringLiteral("Новых установленных клиентов не найдено."));
        return;
    }
    for (const state::VersionClient& client : proposed) {
        append_version_client(client);
    }
}

void SettingsDialog::open_log() {
    if (on_open_log_) {
        on_open_log_();
    }
}

void SettingsDialog::save() {
    // A version being typed counts as typed.
    if (QWidget* editor = version_clients_table_->focusWidget();
        editor && version_clients_table_->isAncestorOf(editor)) {
        version_clients_table_->setCurrentItem(nullptr);
    }
    auto clients = state::checked_version_clients(version_client_rows());
    if (const auto* refusal = std::get_if<state::Box>(&clients)) {
        show_box(prompter_, this, *refusal);
        return;
    }
    const Change change = [&, clients = std::move(std::get<state::VersionClients>(clients))](
                              state::Settings& settings) {
        settings.set(state::IIKO_EXE, iiko_core::trim_unicode_ws(u8(iiko_exe_entry_->text())));
        settings.set(state::IIKO_EXE_BY_VERSION, clients);
        // As typed: the path is the user's way to the share, and is shown back the same.
        settings.set(state::TEAM_LIST, u8(team_list_entry_->text()));
        settings.set(state::CLOSE_AFTER_LAUNCH, close_after_launch_check_->isChecked());
        settings.set(state::CLOSE_EXISTING_BACKOFFICE,
                     close_existing_backoffice_check_->isChecked());
        settings.set(state::CHECK_SERVERS, check_servers_check_->isChecked());
        settings.set(state::TOPMOST, topmost_check_->isChecked());
        // A mode from a hand-edited file stays unless one was chosen.
        if (shared_radio_->isChecked()) {
            settings.set(state::LOGIN_MODE, std::string(state::LOGIN_MODE_SHARED));
        } else if (individual_radio_->isChecked()) {
            settings.set(state::LOGIN_MODE, std::string(state::LOGIN_MODE_INDIVIDUAL));
        }
    };
    if (on_save_) {
        on_save_(change);
    }
    close();
}

}  // namespace gui
