#pragma once
// The menu on the list's rows: a right click on the list, the Menu key or Shift+F10. It
// acts on the selection as the window's buttons do: "Войти" (one server), "Проверить"
// (while the checks are on), the addresses and the links copied one a line, a desktop
// shortcut that signs in to the server (one server), "Назначить цвет…", "Назначить
// доступ…" and "Удалить…" (the user's own rows); and with a team's list set, for the
// team's rows, a section of their own with the team's color and "Удалить из списка
// команды…".
// What does not apply to the selection is shown disabled.
#include <functional>

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

namespace gui {

class ActivityLog;
class Prompter;
class ServerListPanel;

class RowMenu : public QObject {
public:
    // What the window does for the items it shares with its buttons and keys.
    struct Actions {
        std::function<void()> login;
        std::function<void()> check;
        std::function<void()> color;
        std::function<void()> remove;
        std::function<void()> access;
        std::function<bool()> checks_on;
        // The team's list: whether one is set, why its edits are unavailable ("" when they
        // are), and its color and delete for the selected team rows.
        std::function<bool()> team_set;
        std::function<QString()> team_unavailable;
        std::function<void()> team_color;
        std::function<void()> team_remove;
    };

    // Opens over `window`, for the selection of `list`; a failure to make a shortcut is
    // a box through `prompter`, what was done a line in `log`. All of them must outlive
    // this object, which `window` owns.
    RowMenu(QWidget& window, ServerListPanel& list, Prompter& prompter, ActivityLog& log,
            Actions actions);

    // Opens the menu at `position` (global), for the selection as it is now. It does not
    // wait for a choice; the menu is deleted once closed.
    void open(const QPoint& position);

private:
    void copy_addresses();
    void copy_links();
    void make_desktop_shortcut();

    QWidget& window_;
    ServerListPanel& list_;
    Prompter& prompter_;
    ActivityLog& log_;
    Actions actions_;
};

}  // namespace gui
