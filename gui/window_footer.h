#pragma once
// The main window's footer: the status line, which shows the latest message, and the
// login button "Войти в iiko  →".
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace gui {

class WindowFooter : public QFrame {
    Q_OBJECT

public:
    explicit WindowFooter(QWidget* parent = nullptr);

    // Shows `text` as it is (never as markup) and tells screen readers.
    void set_status(const QString& text);
    QString status() const;
    // The login button is disabled exactly while a login runs.
    void set_login_enabled(bool enabled);

signals:
    void login_requested();

private:
    QLabel* status_label_;
    QPushButton* login_button_;
};

}  // namespace gui
