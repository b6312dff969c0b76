#include "gui/row_menu.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>

#include "gui/activity_log.h"
#include "gui/prompter.h"
#include "gui/server_list_panel.h"
#include "gui/window_support.h"
#include "iiko_core/server_identity.h"
#include "platform/env.h"
#include "platform/shortcut.h"
#include "state/server_link.h"

namespace gui {

namespace {

// The user's desktop folder: the system's own on Windows, Qt's elsewhere.
std::optional<std::filesystem::path> desktop_folder() {
    if (auto folder = platform::desktop_folder()) {
        return folder;
    }
    // Qt returns an empty string when it cannot determine the folder; the caller then gets nullopt
    // and tells the user.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return platform::path_from_utf8(u8(folder));
}

// The separator stands only between lines: one address gives its bare text with no line break at
// the end, two give "a", a break, "b".
QString joined_lines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) {
        out << qs(line);
    }
    return out.join(u'\n');
}

}  // namespace

RowMenu::RowMenu(QWidget& window, ServerListPanel& list, Prompter& prompter, ActivityLog& log,
                 Actions actions)
    : QObject(&window),
      window_(window),
      list_(list),
      prompter_(prompter),
      log_(log),
      actions_(std::move(actions)) {}

void RowMenu::open(const QPoint& position) {
    // A right click has just selected its row: the window learns of it first.
    list_.report_selection_now();
    const std::size_t selected = list_.selected_places().size();
    auto* menu = new QMenu(&window_);
    menu->setObjectName(QStringLiteral("row_menu"));
    menu->setAccessibleName(QStringLiteral("Действия с серверами"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The keys the window has for the same action stand beside it, after the tab.
    auto add = [menu](const char* object_name, const QString& text, bool enabled,
                      std::function<void()> act) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(object_name));
        action->setEnabled(enabled);
        // Acted on once the menu has closed, so a box it opens is not under the menu.
        QObject::connect(action, &QAction::triggered, menu, [menu, act = std::move(act)] {
            QMetaObject::invokeMethod(menu->parent(), act, Qt::QueuedConnection);
        });
    };
    add("login_action", QStringLiteral("Войти\tEnter"), selected == 1, actions_.login);
    add("check_action", QStringLiteral("Проверить"), selected > 0 && actions_.checks_on(),
        actions_.check);
    menu->addSeparator();
    add("copy_address_action", QStringLiteral("Скопировать адрес"), selected > 0,
        [this] { copy_addresses(); });
    add("copy_link_action", QStringLiteral("Скопировать ссылку"), selected > 0,
        [this] { copy_links(); });
    add("shortcut_action", QStringLiteral("Создать ярлык на рабочем столе"), selected == 1,
        [this] { make_desktop_shortcut(); });
    menu->addSeparator();
    std::size_t own = 0, team = 0;
    const state::ServerList& list = list_.model().list();
    for (const std::size_t place : list_.selected_places()) {
        own += list.is_own(place) ? 1 : 0;
        team += list.team_row(place) ? 1 : 0;
    }
    add("color_action", QStringLiteral("Назначить цвет…"), selected > 0, actions_.color);
    add("access_action", QStringLiteral("Назначить доступ…"), selected > 0, actions_.access);
    add("delete_action", QStringLiteral("Удалить…"), own > 0, actions_.remove);
    if (team > 0 && actions_.team_set && actions_.team_set()) {
        const QString unavailable = actions_.team_unavailable ? actions_.team_unavailable() : QString();
        menu->addSection(QStringLiteral("Список команды"));
        add("team_color_action", QStringLiteral("Назначить цвет…"), unavailable.isEmpty(),
            actions_.team_color);
        add("team_delete_action", QStringLiteral("Удалить из списка команды…"),
            unavailable.isEmpty(), actions_.team_remove);
        if (!unavailable.isEmpty()) {
            menu->setToolTipsVisible(true);
            for (const char* name : {"team_color_action", "team_delete_action"}) {
                menu->findChild<QAction*>(QString::fromLatin1(name))->setToolTip(unavailable);
            }
        }
    }
    menu->popup(position);
}

void RowMenu::copy_addresses() {
    // As the address column shows them: with the port and the path that tell a server
    // from the others at its host.
    std::vector<std::string> addresses;
    for (const auto& server : list_.selected_servers()) {
        addresses.push_back(iiko_core::server_key(server));
    }
    if (addresses.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(joined_lines(addresses));
    log_.write(addresses.size() == 1 ? "Адрес скопирован: " + addresses.front()
                                     : "Скопировано адресов: " + std::to_string(addresses.size()));
}

void RowMenu::copy_links() {
    std::vector<std::string> links;
    for (const iiko_core::ServerRecord& server : list_.selected_servers()) {
        links.push_back(state::make_server_link(server));
    }
    if (links.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(joined_lines(links));
    log_.write(links.size() == 1 ? "Ссылка скопирована: " + links.front()
                                 : "Скопировано ссылок: " + std::to_string(links.size()));
}

void RowMenu::make_desktop_shortcut() {
    const std::vector<iiko_core::ServerRecord> selected = list_.selected_servers();
    if (selected.size() != 1) {
        return;
    }
    const iiko_core::ServerRecord& server = selected.front();
    const QString title = QStringLiteral("Ярлык не создан");
    const std::optional<std::filesystem::path> folder = desktop_folder();
    if (!folder) {
        prompter_.error(&window_, title, QStringLiteral("Не найдена папка рабочего стола."));
        return;
    }
    platform::Shortcut shortcut;
    shortcut.folder = *folder;
    shortcut.name = server.name;
    shortcut.program = platform::executable_path();
    shortcut.arguments = {"--login", state::make_server_link(server)};
    shortcut.description = "Войти в iiko: " + server.name;
    try {
        const std::filesystem::path made = platform::create_shortcut(shortcut);
        log_.write("Ярлык на рабочем столе создан: " + platform::path_to_utf8(made));
    } catch (const std::exception& e) {
        prompter_.error(
            &window_, title,
            QStringLiteral("Не удалось создать ярлык на рабочем столе:\n") + qs(e.what()));
    }
}

}  // namespace gui
