#include "state/client_choice.h"

namespace state {

bool version_fits(std::string_view prefix, std::string_view version) {
    if (prefix.empty() || !version.starts_with(prefix)) {
        return false;
    }
    return version.size() == prefix.size() || version[prefix.size()] == '.';
}

ClientChoice choose_client(const VersionClients& clients, std::string_view version,
                           const std::string& main_client) {
    const VersionClient* best = nullptr;
    for (const VersionClient& client : clients) {
        // Prefixes that fit one version all begin it, so the longest has the most parts.
        if (version_fits(client.prefix, version) &&
            (!best || client.prefix.size() > best->prefix.size())) {
            best = &client;
        }
    }
    if (best) {
        return {best->path, best->prefix, "Клиент для версии " + best->prefix + ": " + best->path};
    }
    ClientChoice choice{main_client, "", ""};
    if (!clients.empty()) {
        choice.log_line = version.empty()
                              ? "Версия сервера не указана, основной клиент: " + main_client
                              : "Нет клиента для версии " + std::string(version) +
                                    ", основной клиент: " + main_client;
    }
    return choice;
}

}  // namespace state
