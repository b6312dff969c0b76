#pragma once
// The main window's footer: the status line, which shows the latest message, and the
// login button "Войти в iiko  →".
#include <cstdint>

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace gui {

class WindowFooter : public QFrame {
    Q_OBJECT

public:
    explicit WindowFooter(QWidget* parent = nullptr);

    // Shows `text` as it is (never as markup) and tells screen readers. Gives the mark of
    // this writing: it names what the status line shows until the next writing.
    std::uint64_t set_status(const QString& text);
    QString status() const;
    // Whether the status line still shows what the writing `mark` put there: nothing
    // was written since (a later action's outcome is not to be covered by an older
    // action's report).
    bool shows(std::uint64_t mark) const { return mark == writings_; }
    // The login button is disabled exactly while a login runs.
    void set_login_enabled(bool enabled);

signals:
    void login_requested();

private:
    QLabel* status_label_;
    QPushButton* login_button_;
    std::uint64_t writings_ = 0;  // the writings of the status line so far
};

}  // namespace gui
