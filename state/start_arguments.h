#pragma once
// What the program is asked to do by the arguments it was started with. Exactly one of:
//   (none)                 open the window
//   {link}                 select that server and show it (never signs in)
//   --login {link}         select that server and sign in to it
//   --register-links       make this program the handler of orvinta: links, and end
//   --unregister-links     stop being it, and end
// Anything else is refused. A link is recognised only as the first argument (that is
// what the link handler passes), so a link can never turn into a "--login". Two links in
// one start are refused naming both: neither is guessed to be the one meant.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace state {

struct StartRequest {
    enum class Action {
        OPEN_WINDOW,
        SHOW_SERVER,
        LOGIN,
        REGISTER_LINKS,
        UNREGISTER_LINKS,
        REFUSED_LINK,       // a link that is not understood; `refusal` says why
        REFUSED_ARGUMENTS,  // arguments that are not understood; `refusal` names them
    };
    Action action = Action::OPEN_WINDOW;
    // SHOW_SERVER and LOGIN: the server as the link names it (state::ParsedLink), for
    // state::find_linked_server.
    std::string address;
    std::optional<std::string> port;
    std::optional<std::string> path;
    std::string refusal;  // REFUSED_LINK and REFUSED_ARGUMENTS; shown as it stands

    bool refused() const {
        return action == Action::REFUSED_LINK || action == Action::REFUSED_ARGUMENTS;
    }
};

// `arguments` are the program's arguments as UTF-8, without the program's own name.
// Never throws.
StartRequest parse_start_arguments(const std::vector<std::string>& arguments);

// What a later start hands the running copy of the arguments it was started with, so
// that the copy acts on them as this start would have: the arguments themselves when
// they are short (every request that is not refused is), otherwise at most
// MAX_HANDED_ARGUMENTS of them, each cut to at most MAX_HANDED_ARGUMENT_BYTES (a few
// bytes more to end on a whole character). What is cut stays refused for the same
// reason: a link cut this way is still too long to be read, an argument of broken UTF-8
// stays broken, and the refusal names the same first bytes.
inline constexpr std::size_t MAX_HANDED_ARGUMENTS = 7;
inline constexpr std::size_t MAX_HANDED_ARGUMENT_BYTES = 8193;
std::vector<std::string> handed_arguments(const std::vector<std::string>& arguments);

// What the window shows (status line and log) for a refused request:
// "⚠ Ссылка не понята: {why}" or "⚠ Не понятны аргументы запуска: {what}". Empty for a
// request that is not refused.
std::string refusal_message(const StartRequest& request);

// What the window shows when a link selected the server named `name`.
std::string link_selected_message(const std::string& name);
// What it shows when the list holds no server that the link of `request` names: the
// address, and the port and path when the link gives them ("host:8081/resto2").
std::string link_unknown_server_message(const StartRequest& request);
// What it logs when a --login comes while another login runs or the box of a refused one
// is open, and is dropped: "⚠ Вход по ссылке на сервер {server} пропущен: идёт другой
// вход", the server named as above.
std::string link_login_dropped_message(const StartRequest& request);

}  // namespace state
