#pragma once
// The section "Доступы" of the settings dialog: the named credentials listed (name, login,
// whether a password is kept, how many servers use it) and edited through the fields
// "Название", "Логин" and "Пароль" below the list. Their passwords live in the credential
// store, so each button acts at once, not at the dialog's "Сохранить".
#include <functional>
#include <string>

#include <QString>
#include <QWidget>

#include "gui/prompter.h"
#include "state/named_credentials.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gui {

// The height of the section's list.
inline constexpr int NAMED_LIST_HEIGHT = 96;

// The named credentials the settings dialog edits, and what the window does after each
// change (saves the settings, logs `line`, refills its fields).
struct NamedCredentialEdits {
    state::NamedCredentials* credentials = nullptr;
    std::function<void(const std::string& line)> changed;
};

class NamedCredentialsSection : public QWidget {
    Q_OBJECT

public:
    // `named.credentials` must be set; it and `prompter` must outlive the section. The
    // boxes it shows belong to its window.
    NamedCredentialsSection(QWidget* parent, Prompter& prompter, NamedCredentialEdits named);

    // "Добавить" a new one from the fields; "Изменить" the selected one's name, login and
    // (when one is typed) password; "Убрать пароль"; "Удалить" after a question that says
    // how many servers use it, which are on "Свой" after it. A refused name or a store
    // that refuses is a box; a refused name changes nothing.
    void add_named();
    void change_named();
    void clear_named_password();
    void remove_named();

private:
    // The list anew, the row of `select` selected (none for an empty name).
    void show_named(const QString& select);
    void fill_named_fields();
    QString selected_named() const;
    // Runs `edit`; a failure becomes a box and gives false.
    bool try_named(const QString& title, const std::function<void()>& edit);

    Prompter& prompter_;
    NamedCredentialEdits named_;
    QTableWidget* named_table_ = nullptr;
    QLineEdit* named_name_entry_ = nullptr;
    QLineEdit* named_login_entry_ = nullptr;
    QLineEdit* named_password_entry_ = nullptr;
    QPushButton* change_named_button_ = nullptr;
    QPushButton* clear_named_password_button_ = nullptr;
    QPushButton* remove_named_button_ = nullptr;
};

}  // namespace gui
