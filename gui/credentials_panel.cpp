#include "gui/credentials_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "gui/style.h"

namespace gui {

namespace {

// Replaces the text only when it differs, so the cursor stays where the user left it.
void set_text(QLineEdit* edit, const QString& text) {
    // setText would also drop the selection and the undo history, even for an equal text.
    if (edit->text() != text) {
        edit->setText(text);
    }
}

}  // namespace

CredentialsPanel::CredentialsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("credentials"));
    set_role(this, "card");
    // A grid of four columns: the fields' columns share the spare width.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 0);
    grid->setColumnStretch(3, 1);

    auto* login_label = make_label(this, QStringLiteral("Логин"), "login_label", "card");
    auto* password_label = make_label(this, QStringLiteral("Пароль"), "password_label", "card");
    login_edit_ = new QLineEdit(this);
    login_edit_->setObjectName(QStringLiteral("login_entry"));
    login_edit_->setAccessibleName(QStringLiteral("Логин"));
    login_label->setBuddy(login_edit_);
    password_edit_ = new QLineEdit(this);
    password_edit_->setObjectName(QStringLiteral("pwd_entry"));
    password_edit_->setAccessibleName(QStringLiteral("Пароль"));
    password_edit_->setEchoMode(QLineEdit::Password);  // "●", set by the style sheet
    password_label->setBuddy(password_edit_);
    grid->addWidget(padded(login_label, 0, 0, 8, 5), 0, 0, Qt::AlignLeft);
    grid->addWidget(padded(password_label, 16, 0, 8, 5), 0, 2, Qt::AlignLeft);
    grid->addWidget(padded(login_edit_, 0, 0, 8, 0), 1, 0, 1, 2);
    grid->addWidget(padded(password_edit_, 16, 0, 0, 0), 1, 2, 1, 2);

    QFrame* options = make_frame(this, "opts", "card");
    auto* options_layout = new QHBoxLayout(options);
    options_layout->setContentsMargins(0, 0, 0, 0);
    options_layout->setSpacing(0);
    save_password_check_ = new QCheckBox(QStringLiteral("Сохранять пароль в системе"), options);
    save_password_check_->setObjectName(QStringLiteral("save_password_check"));
    connect(save_password_check_, &QCheckBox::clicked, this,
            &CredentialsPanel::save_password_toggled);
    show_password_box_ = new QCheckBox(QStringLiteral("Показать пароль"), options);
    show_password_box_->setObjectName(QStringLiteral("show_pwd_check"));
    connect(show_password_box_, &QCheckBox::toggled, this, &CredentialsPanel::show_password);
    options_layout->addWidget(save_password_check_);
    options_layout->addSpacing(18);
    options_layout->addWidget(show_password_box_);
    options_layout->addStretch(1);
    grid->addWidget(padded(options, 0, 9, 0, 0), 2, 0, 1, 4);

    // Below the options; shown only in the individual mode with one server selected.
    access_row_ = make_frame(this, "access_row", "card");
    auto* access_layout = new QHBoxLayout(access_row_);
    access_layout->setContentsMargins(0, 9, 0, 0);
    access_layout->setSpacing(8);
    auto* access_label = make_label(access_row_, QStringLiteral("Доступ"), "access_label", "card");
    access_combo_ = new ArrowComboBox(access_row_);
    access_combo_->setObjectName(QStringLiteral("access_combo"));
    access_combo_->setAccessibleName(QStringLiteral("Доступ"));
    access_label->setBuddy(access_combo_);
    access_layout->addWidget(access_label);
    access_layout->addWidget(access_combo_, 1);
    access_layout->addStretch(1);
    connect(access_combo_, &QComboBox::activated, this,
            [this](int index) { emit access_chosen(access_combo_->itemData(index).toString()); });
    grid->addWidget(access_row_, 3, 0, 1, 4);
    access_row_->hide();
}

void CredentialsPanel::show_access(const QStringList& names,
                                   const std::optional<QString>& current) {
    access_combo_->clear();
    access_combo_->addItem(QStringLiteral("Свой"), QString());
    for (const QString& name : names) {
        access_combo_->addItem(name, name);
    }
    if (!current) {
        access_combo_->setCurrentIndex(-1);
    } else if (current->isEmpty()) {
        access_combo_->setCurrentIndex(0);
    } else {
        access_combo_->setCurrentIndex(access_combo_->findData(*current));
    }
    access_row_->show();
}

void CredentialsPanel::hide_access() {
    access_row_->hide();
}

QString CredentialsPanel::login() const {
    return login_edit_->text();
}

QString CredentialsPanel::password() const {
    return password_edit_->text();
}

void CredentialsPanel::set_credentials(const QString& login, const QString& password) {
    set_text(login_edit_, login);
    set_text(password_edit_, password);
}

void CredentialsPanel::set_save_password(bool on) {
    save_password_check_->setChecked(on);
}

void CredentialsPanel::show_password(bool shown) {
    // The text in the field never changes; only how it is shown. Never stored.
    password_edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void CredentialsPanel::focus_login() {
    login_edit_->setFocus(Qt::OtherFocusReason);
}

void CredentialsPanel::focus_password() {
    password_edit_->setFocus(Qt::OtherFocusReason);
}

}  // namespace gui
