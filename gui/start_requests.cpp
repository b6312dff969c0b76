#include "gui/start_requests.h"

#include <QWidget>

#include "gui/activity_log.h"
#include "gui/server_list_panel.h"

namespace gui {

void act_on_start_request(const state::StartRequest& request, QWidget& window,
                          ServerListPanel& list, ActivityLog& log,
                          const std::function<void()>& login) {
    using Action = state::StartRequest::Action;
    if (request.refused()) {
        log.write(state::refusal_message(request));
        return;
    }
    if (request.action != Action::SHOW_SERVER && request.action != Action::LOGIN) {
        return;
    }
    const auto server = list.select_server(request.address, request.port, request.path);
    if (!server) {
        // A link never adds a server; the selection stays as it was.
        log.write(state::link_unknown_server_message(request));
        return;
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    if (request.action == Action::LOGIN) {
        // The status line ends on the login's own line or its refusal.
        log.write_aside(QString::fromStdString(state::link_selected_message(server->name)));
        login();
    } else {
        log.write(state::link_selected_message(server->name));
    }
}

}  // namespace gui
