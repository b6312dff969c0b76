#include "state/team_edits.h"

#include <utility>

#include "iiko_core/server_identity.h"

namespace state {

namespace {

std::string quoted(const iiko_core::ServerRecord& server) {
    return "«" + server.name + "» (" + iiko_core::server_key(server) + ")";
}

std::string done_line(const TeamEditRequest& request, const iiko_core::ServerRecord& server) {
    switch (request.kind) {
        case TeamEditKind::ADD:
            return "Сервер " + quoted(server) + " добавлен в список команды";
        case TeamEditKind::REMOVE:
            return "Сервер " + quoted(server) + " удалён из списка команды";
        case TeamEditKind::COLOR:
            break;
    }
    return request.color.empty() ? "Цвет сервера " + quoted(server) + " снят в списке команды"
                                 : "Цвет сервера " + quoted(server) + " в списке команды: " +
                                       request.color;
}

std::string not_done_line(const TeamEditRequest& request, const iiko_core::ServerRecord& server,
                          const std::string& why) {
    switch (request.kind) {
        case TeamEditKind::ADD:
            return "Сервер " + quoted(server) + " не добавлен в список команды: " + why;
        case TeamEditKind::REMOVE:
            return "Сервер " + quoted(server) + " не удалён из списка команды: " + why;
        case TeamEditKind::COLOR:
            break;
    }
    return "Цвет сервера " + quoted(server) + " в списке команды не изменён: " + why;
}

}  // namespace

TeamEditReport team_edit_report(const TeamEditRequest& request,
                                std::vector<TeamEditResult> results) {
    TeamEditReport report;
    std::vector<std::string> problems;
    bool failed = false;
    for (std::size_t i = 0; i < results.size() && i < request.servers.size(); ++i) {
        TeamEditResult& result = results[i];
        const iiko_core::ServerRecord& server = request.servers[i];
        if (result.list) {
            report.list = std::move(result.list);
        }
        if (result.done()) {
            ++report.done;
            report.lines.push_back(done_line(request, server));
            continue;
        }
        failed = failed || result.outcome == TeamEditResult::Outcome::FAILED;
        report.lines.push_back(not_done_line(request, server, result.why));
        problems.push_back(report.lines.back());
    }
    if (!problems.empty()) {
        Box box;
        box.kind = failed ? Box::Kind::FAILURE : Box::Kind::INFO;
        box.title = "Список команды";
        for (const std::string& problem : problems) {
            box.text += (box.text.empty() ? "" : "\n") + problem + ".";
        }
        if (failed) {
            box.text += "\n\nФайл списка оставлен как был.";
        }
        report.box = std::move(box);
    }
    return report;
}

TeamEditReport edit_team_list(const std::filesystem::path& file, const TeamEditRequest& request,
                              const TeamEditOptions& options) {
    std::vector<TeamEditResult> results;
    for (const iiko_core::ServerRecord& server : request.servers) {
        switch (request.kind) {
            case TeamEditKind::ADD: {
                TeamRow row;
                row.server = server;
                row.color = request.color;
                results.push_back(add_team_server(file, row, options));
                break;
            }
            case TeamEditKind::REMOVE:
                results.push_back(remove_team_server(file, server, options));
                break;
            case TeamEditKind::COLOR:
                results.push_back(set_team_color(file, server, request.color, options));
                break;
        }
    }
    return team_edit_report(request, std::move(results));
}

std::string team_delete_question(const std::vector<iiko_core::ServerRecord>& servers) {
    // Appended piece by piece: mingw's GCC 12 warns falsely on a literal + string here.
    std::string text = "Удалить из списка команды ";
    text += std::to_string(servers.size());
    text += " сервер(ов)?\n";
    for (const auto& server : servers) {
        text += "\n" + iiko_core::server_key(server);
    }
    text += "\n\nОни пропадут из списка у всей команды. Копия файла сохраняется перед удалением.";
    return text;
}

std::string team_read_only_tip(const std::string& why) {
    return "Список команды нельзя изменить: " + why;
}

}  // namespace state
