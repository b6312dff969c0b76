#pragma once
// The credential card: the login and password fields, the check boxes "Сохранять
// пароль в системе" and "Показать пароль", and in the individual mode the choice "Доступ"
// ("Свой" or a named credential) for the one selected server. It shows what it is given and reports
// what the user does; which values belong in the fields is the login session's business.
#include <optional>

#include <QFrame>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace gui {

class CredentialsPanel : public QFrame {
    Q_OBJECT

public:
    explicit CredentialsPanel(QWidget* parent = nullptr);

    QString login() const;
    QString password() const;
    // Replaces what both fields hold.
    void set_credentials(const QString& login, const QString& password);
    void set_save_password(bool on);
    // Shows the choice "Доступ": "Свой" first, then `names`; `current` is the one in use
    // ("" for "Свой"; none selects no item).
    void show_access(const QStringList& names, const std::optional<QString>& current);
    void hide_access();
    // Puts the keyboard focus into the login or the password field.
    void focus_login();
    void focus_password();

signals:
    // The user clicked "Сохранять пароль в системе"; `on` is the box's new state.
    void save_password_toggled(bool on);
    // The user chose in "Доступ": a named credential's name, or "" for "Свой".
    void access_chosen(const QString& name);

private:
    void show_password(bool shown);

    QLineEdit* login_edit_;
    QLineEdit* password_edit_;
    QCheckBox* save_password_check_;
    QCheckBox* show_password_box_;
    QWidget* access_row_;
    QComboBox* access_combo_;
};

}  // namespace gui
