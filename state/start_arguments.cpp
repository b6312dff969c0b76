#include "state/start_arguments.h"

#include <algorithm>
#include <cstddef>

#include "iiko_core/text.h"
#include "state/server_link.h"

namespace state {

namespace {

constexpr std::string_view LOGIN_SWITCH = "--login";
constexpr std::string_view REGISTER_SWITCH = "--register-links";
constexpr std::string_view UNREGISTER_SWITCH = "--unregister-links";
// How much of the arguments not understood is named, in bytes; longer is cut with "…".
constexpr std::size_t MAX_NAMED_BYTES = 300;

// One argument as it can be shown: invalid UTF-8 and control characters become "�",
// and an empty argument or one with a space is put in quotes.
std::string shown(const std::string& argument) {
    std::string text;
    if (!iiko_core::is_valid_utf8(argument)) {
        for (const char c : argument) {
            text += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
        }
    } else {
        text = argument;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else if (c1) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += text[i];
        }
    }
    if (out.empty() || out.find(' ') != std::string::npos) {
        return "\"" + out + "\"";
    }
    return out;
}

// The arguments from `first` on, as the refusal names them.
StartRequest refuse_arguments(const std::vector<std::string>& arguments, std::size_t first) {
    std::string named;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        if (i != first) {
            named += ' ';
        }
        named += shown(arguments[i]);
    }
    if (named.size() > MAX_NAMED_BYTES) {
        named = named.substr(0, iiko_core::utf8_boundary_before(named, MAX_NAMED_BYTES)) + "…";
    }
    StartRequest out;
    out.action = StartRequest::Action::REFUSED_ARGUMENTS;
    out.refusal = std::move(named);
    return out;
}

StartRequest from_link(const std::string& link, StartRequest::Action action) {
    ParsedLink parsed = parse_server_link(link);
    StartRequest out;
    if (!parsed.understood()) {
        out.action = StartRequest::Action::REFUSED_LINK;
        out.refusal = std::move(parsed.reason);
        return out;
    }
    out.action = action;
    out.address = std::move(parsed.address);
    out.port = std::move(parsed.port);
    out.path = std::move(parsed.path);
    return out;
}

// The server a link names, as the messages name it: the address, and the port and path
// when the link gives them ("host:8081/resto2").
std::string linked_server(const StartRequest& request) {
    std::string server = request.address;
    if (request.port) {
        server += ":" + *request.port + request.path.value_or("");
    }
    return server;
}

}  // namespace

StartRequest parse_start_arguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {};
    }
    const std::string& first = arguments[0];
    // How many arguments the form of the first one takes; any more are not understood.
    std::size_t taken = 1;
    StartRequest request;
    if (looks_like_link(first)) {
        request = from_link(first, StartRequest::Action::SHOW_SERVER);
    } else if (first == LOGIN_SWITCH) {
        if (arguments.size() < 2 || !looks_like_link(arguments[1])) {
            // "--login" without a link: the switch and what stands in the link's place.
            return refuse_arguments(arguments, 0);
        }
        request = from_link(arguments[1], StartRequest::Action::LOGIN);
        taken = 2;
    } else if (first == REGISTER_SWITCH) {
        request.action = StartRequest::Action::REGISTER_LINKS;
    } else if (first == UNREGISTER_SWITCH) {
        request.action = StartRequest::Action::UNREGISTER_LINKS;
    } else {
        return refuse_arguments(arguments, 0);
    }
    if (arguments.size() > taken) {
        // A second link is no more the one meant than the first: the refusal names both.
        const bool two_links =
            looks_like_link(arguments[taken - 1]) &&
            std::any_of(arguments.begin() + static_cast<std::ptrdiff_t>(taken), arguments.end(),
                        [](const std::string& argument) { return looks_like_link(argument); });
        return refuse_arguments(arguments, two_links ? taken - 1 : taken);
    }
    return request;
}

std::vector<std::string> handed_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> handed;
    for (std::size_t i = 0; i < arguments.size() && i < MAX_HANDED_ARGUMENTS; ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() <= MAX_HANDED_ARGUMENT_BYTES) {
            handed.push_back(argument);
        } else if (iiko_core::is_valid_utf8(argument)) {
            // Cut after the character the limit falls in: never shorter than the limit,
            // so a cut link is still longer than any link read.
            handed.push_back(argument.substr(
                0, iiko_core::utf8_boundary_after(argument, MAX_HANDED_ARGUMENT_BYTES)));
        } else {
            // A byte that is never UTF-8 after the cut keeps it broken, as the whole was.
            handed.push_back(argument.substr(0, MAX_HANDED_ARGUMENT_BYTES) + "\xFF");
        }
    }
    return handed;
}

std::string refusal_message(const StartRequest& request) {
    switch (request.action) {
        case StartRequest::Action::REFUSED_LINK:
            return "⚠ Ссылка не понята: " + request.refusal;
        case StartRequest::Action::REFUSED_ARGUMENTS:
            return "⚠ Не понятны аргументы запуска: " + request.refusal;
        default:
            return {};
    }
}

std::string link_selected_message(const std::string& name) {
    return "Сервер «" + name + "» выбран по ссылке. Enter — войти";
}

std::string link_unknown_server_message(const StartRequest& request) {
    return "⚠ Сервера " + linked_server(request) + " нет в списке";
}

std::string link_login_dropped_message(const StartRequest& request) {
    return "⚠ Вход по ссылке на сервер " + linked_server(request) + " пропущен: идёт другой вход";
}

}  // namespace state
