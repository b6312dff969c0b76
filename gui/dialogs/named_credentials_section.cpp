#include "gui/dialogs/named_credentials_section.h"

#include <exception>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/style.h"
#include "gui/window_support.h"
#include "iiko_core/text.h"

namespace gui {

namespace {

enum NamedColumn { NAME_COLUMN = 0, LOGIN_COLUMN = 1, PASSWORD_COLUMN = 2, USERS_COLUMN = 3 };

QString cell_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

NamedCredentialsSection::NamedCredentialsSection(QWidget* parent, Prompter& prompter,
                                                 NamedCredentialEdits named)
    : QWidget(parent), prompter_(prompter), named_(std::move(named)) {
    setObjectName(QStringLiteral("named_credentials_section"));
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Доступы"));
    body->addWidget(label, 0, Qt::AlignLeft);
    body->addSpacing(5);
    named_table_ = new QTableWidget(0, 4);
    named_table_->setObjectName(QStringLiteral("named_credentials_table"));
    named_table_->setAccessibleName(label->text());
    label->setBuddy(named_table_);
    auto* list_row = new QHBoxLayout;
    named_table_->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Логин"),
                                             QStringLiteral("Пароль"), QStringLiteral("Серверов")});
    named_table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    named_table_->horizontalHeader()->setSectionResizeMode(LOGIN_COLUMN, QHeaderView::Stretch);
    named_table_->setColumnWidth(NAME_COLUMN, 150);
    named_table_->verticalHeader()->hide();
    named_table_->verticalHeader()->setDefaultSectionSize(22);
    named_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    named_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    named_table_->setSelectionMode(QAbstractItemView::SingleSelection);
    named_table_->setFixedHeight(NAMED_LIST_HEIGHT);
    list_row->addWidget(named_table_, 1);
    body->addLayout(list_row);
    body->addSpacing(6);

    const auto field = [this](const QString& label, const char* name, bool secret) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(label);
        edit->setPlaceholderText(label);
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
        }
        return edit;
    };
    named_name_entry_ = field(QStringLiteral("Название"), "named_name_entry", false);
    named_login_entry_ = field(QStringLiteral("Логин"), "named_login_entry", false);
    named_password_entry_ = field(QStringLiteral("Пароль"), "named_password_entry", true);
    auto* fields_row = new QHBoxLayout;
    fields_row->setSpacing(8);
    for (QLineEdit* edit : {named_name_entry_, named_login_entry_, named_password_entry_}) {
        fields_row->addWidget(edit, 1);
    }
    body->addLayout(fields_row);
    body->addSpacing(6);

    auto* add = make_button(QStringLiteral("Добавить"), QStringLiteral("add_named_button"));
    change_named_button_ =
        make_button(QStringLiteral("Изменить"), QStringLiteral("change_named_button"));
    clear_named_password_button_ =
        make_button(QStringLiteral("Убрать пароль"), QStringLiteral("clear_named_password_button"));
    remove_named_button_ =
        make_button(QStringLiteral("Удалить"), QStringLiteral("remove_named_button"));
    auto* buttons_row = new QHBoxLayout;
    buttons_row->setSpacing(8);
    for (QPushButton* button :
         {add, change_named_button_, clear_named_password_button_, remove_named_button_}) {
        button->setAccessibleName(button->text());
        buttons_row->addWidget(button);
    }
    buttons_row->addStretch(1);
    body->addLayout(buttons_row);
    connect(add, &QPushButton::clicked, this, &NamedCredentialsSection::add_named);
    connect(change_named_button_, &QPushButton::clicked, this,
            &NamedCredentialsSection::change_named);
    connect(clear_named_password_button_, &QPushButton::clicked, this,
            &NamedCredentialsSection::clear_named_password);
    connect(remove_named_button_, &QPushButton::clicked, this,
            &NamedCredentialsSection::remove_named);
    connect(named_table_, &QTableWidget::itemSelectionChanged, this,
            &NamedCredentialsSection::fill_named_fields);
    show_named(QString());
}

void NamedCredentialsSection::show_named(const QString& select) {
    const QSignalBlocker quiet(named_table_);
    named_table_->setRowCount(0);
    int selected_row = -1;
    for (const state::NamedCredential& named : named_.credentials->list()) {
        const int row = named_table_->rowCount();
        named_table_->insertRow(row);
        const bool has_password = !named_.credentials->password(named.name).empty();
        named_table_->setItem(row, NAME_COLUMN, new QTableWidgetItem(qs(named.name)));
        named_table_->setItem(row, LOGIN_COLUMN, new QTableWidgetItem(qs(named.login)));
        named_table_->setItem(row, PASSWORD_COLUMN,
                              new QTableWidgetItem(has_password ? QStringLiteral("сохранён")
                                                                : QStringLiteral("нет")));
        named_table_->setItem(
            row, USERS_COLUMN,
            new QTableWidgetItem(QString::number(named_.credentials->users(named.name))));
        if (qs(named.name) == select) {
            selected_row = row;
        }
    }
    if (selected_row >= 0) {
        named_table_->selectRow(selected_row);
    } else {
        named_table_->clearSelection();
    }
    fill_named_fields();
}

QString NamedCredentialsSection::selected_named() const {
    const QList<QTableWidgetItem*> items = named_table_->selectedItems();
    return items.isEmpty() ? QString() : cell_text(named_table_, items.front()->row(), NAME_COLUMN);
}

void NamedCredentialsSection::fill_named_fields() {
    const QString name = selected_named();
    const bool selected = !name.isEmpty();
    change_named_button_->setEnabled(selected);
    clear_named_password_button_->setEnabled(selected);
    remove_named_button_->setEnabled(selected);
    if (selected) {
        const int row = named_table_->selectedItems().front()->row();
        named_name_entry_->setText(name);
        named_login_entry_->setText(cell_text(named_table_, row, LOGIN_COLUMN));
    }
    // A password is never shown back: the field takes a new one.
    named_password_entry_->clear();
}

bool NamedCredentialsSection::try_named(const QString& title, const std::function<void()>& edit) {
    try {
        edit();
        return true;
    } catch (const std::exception& e) {
        prompter_.error(window(), title, qs(e.what()));
        return false;
    }
}

void NamedCredentialsSection::add_named() {
    const std::string name = iiko_core::trim_unicode_ws(u8(named_name_entry_->text()));
    if (!try_named(QStringLiteral("Доступ не добавлен"), [&] {
            named_.credentials->add(name, u8(named_login_entry_->text()),
                                    secret_of(named_password_entry_->text()).str());
        })) {
        return;
    }
    named_.changed("Доступ «" + name + "» добавлен");
    show_named(qs(name));
}

void NamedCredentialsSection::change_named() {
    const QString selected = selected_named();
    if (selected.isEmpty()) {
        return;
    }
    std::string name = u8(selected);
    const std::string new_name = iiko_core::trim_unicode_ws(u8(named_name_entry_->text()));
    // The name first: a refused one changes nothing at all.
    if (!try_named(QStringLiteral("Доступ не изменён"),
                   [&] { named_.credentials->rename(name, new_name); })) {
        return;
    }
    if (named_.credentials->find(new_name)) {
        name = new_name;
    }
    named_.credentials->set_login(name, u8(named_login_entry_->text()));
    if (!named_password_entry_->text().isEmpty()) {
        try_named(QStringLiteral("Пароль не сохранён"), [&] {
            named_.credentials->set_password(name, secret_of(named_password_entry_->text()).str());
        });
    }
    named_.changed("Доступ «" + name + "» изменён");
    show_named(qs(name));
}

void NamedCredentialsSection::clear_named_password() {
    const QString name = selected_named();
    if (name.isEmpty()) {
        return;
    }
    named_.credentials->clear_password(u8(name));
    named_.changed("Пароль доступа «" + u8(name) + "» удалён из системного хранилища");
    show_named(name);
}

void NamedCredentialsSection::remove_named() {
    const QString name = selected_named();
    if (name.isEmpty()) {
        return;
    }
    const std::size_t users = named_.credentials->users(u8(name));
    if (!prompter_.ask_yes_no(window(), QStringLiteral("Удалить доступ?"),
                              QStringLiteral("Удалить доступ «%1»?\nЕго используют серверов: "
                                             "%2; они перейдут на «Свой».")
                                  .arg(name)
                                  .arg(users))) {
        return;
    }
    const std::size_t moved = named_.credentials->remove(u8(name));
    named_.changed("Доступ «" + u8(name) +
                   "» удалён; серверов на «Свой»: " + std::to_string(moved));
    show_named(QString());
}

}  // namespace gui
