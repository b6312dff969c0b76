#include "gui/access_actions.h"

#include <vector>

#include <QStringList>

#include "gui/credentials_panel.h"
#include "gui/dialogs/access_picker.h"
#include "gui/server_list_panel.h"
#include "gui/window_support.h"
#include "state/login_session.h"

namespace gui {

AccessActions::AccessActions(QWidget& window, state::LoginSession& session,
                             CredentialsPanel& fields, ServerListPanel& list)
    : QObject(&window), window_(window), session_(session), fields_(fields), list_(list) {
    connect(&fields_, &CredentialsPanel::access_chosen, this, [this](const QString& name) {
        assign(name.isEmpty() ? std::nullopt : std::optional<std::string>(u8(name)));
    });
    connect(&list_, &ServerListPanel::access_requested, this, &AccessActions::open_picker);
}

void AccessActions::show_choice() {
    const std::vector<state::ServerKeys> keys = list_.selected_keys();
    if (!session_.individual_mode() || keys.size() != 1) {
        fields_.hide_access();
        return;
    }
    QStringList names;
    for (const state::NamedCredential& named : session_.named().list()) {
        names << qs(named.name);
    }
    const state::ResolvedAccess access = session_.access_of(keys.front());
    std::optional<QString> current;
    switch (access.kind) {
        case state::ResolvedAccess::Kind::OWN:
            current = QString();
            break;
        case state::ResolvedAccess::Kind::NAMED:
            current = qs(access.name);
            break;
        case state::ResolvedAccess::Kind::TEAM_MISSING:
            // The team's name is not among the user's yet: no item is theirs.
            break;
    }
    fields_.show_access(names, current);
}

void AccessActions::refill() {
    if (auto fields = session_.credentials_for_selection(list_.selected_keys())) {
        fields_.set_credentials(qs(fields->login), qs(fields->password));
    }
    show_choice();
}

void AccessActions::open_picker() {
    list_.report_selection_now();
    const std::size_t count = list_.selected_places().size();
    if (count == 0) {
        return;
    }
    std::vector<std::string> names;
    for (const state::NamedCredential& named : session_.named().list()) {
        names.push_back(named.name);
    }
    new AccessPicker(&window_, names, count,
                     [this](const std::optional<std::string>& name) { assign(name); });
}

void AccessActions::assign(const std::optional<std::string>& name) {
    session_.assign_access(list_.selected_keys(), name);
    refill();
}

}  // namespace gui
