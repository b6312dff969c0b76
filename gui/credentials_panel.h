#pragma once
// The credential card: the login and password fields and the check boxes "Сохранять
// пароль в системе" and "Показать пароль". It shows what it is given and reports what
// the user does; which values belong in the fields is the login session's business.
#include <QFrame>
#include <QString>

class QCheckBox;
class QLineEdit;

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
    // Puts the keyboard focus into the login or the password field.
    void focus_login();
    void focus_password();

signals:
    // The user clicked "Сохранять пароль в системе"; `on` is the box's new state.
    void save_password_toggled(bool on);

private:
    void show_password(bool shown);

    QLineEdit* login_edit_;
    QLineEdit* password_edit_;
    QCheckBox* save_password_check_;
    QCheckBox* show_password_box_;
};

}  // namespace gui
