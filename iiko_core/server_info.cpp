#include "iiko_core/server_info.h"

#include <array>
#include <cstring>

#include "iiko_core/server_url.h"
#include "iiko_core/text.h"
#include "iiko_core/xml_reader.h"

namespace iiko_core {

namespace {

std::optional<std::string> sub_url_path(const std::string& sub_url) {
    for (const char ch : sub_url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#' || c == '\\' || c == '%') {
            return std::nullopt;
        }
    }
    std::string path = sub_url;
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    std::size_t lead = 0;
    while (lead < path.size() && path[lead] == '/') {
        ++lead;
    }
    path.erase(0, lead);
    // The test is on the sub URL as given, not on what is left of it: "" becomes "/resto", while
    // "/" or "//" is stripped to nothing and gives an empty path, so the page is asked for at the
    // host's root.
    if (sub_url.empty()) {
        path = "resto";
    }
    return path.empty() ? std::string() : "/" + path;
}

enum Field : int { VERSION, STATE, NAME, EDITION, FIELD_COUNT };

// The handlers' state for one parse. `capture` points into `info` of the same object, so the
// reader must stay where it is until the parse is over.
struct AnswerReader : xml::Guard {
    long depth = 0;
    std::array<bool, FIELD_COUNT> seen{};
    std::string* capture = nullptr;
    ServerInfo info;

    std::string* field(const XML_Char* element) {
        static constexpr std::array<const char*, FIELD_COUNT> names = {"version", "serverState",
                                                                       "serverName", "edition"};
        std::array<std::string*, FIELD_COUNT> texts = {&info.version, &info.server_state,
                                                       &info.server_name, &info.edition};
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::strcmp(element, names[i]) == 0 && !seen[i]) {
                // Set at the start tag, before any text is known, so a second `version` does not
                // fill in for an empty first one.
                seen[i] = true;
                return texts[i];
            }
        }
        return nullptr;
    }
};

void XMLCALL answer_start(void* data, const XML_Char* name, const XML_Char** /*atts*/) {
    auto* r = xml::reader_of<AnswerReader>(data);
    ++r->depth;
    // A field's text ends at its first child element, as in the profile.
    r->capture = r->depth == 2 ? r->field(name) : nullptr;
}

void XMLCALL answer_end(void* data, const XML_Char* /*name*/) {
    auto* r = xml::reader_of<AnswerReader>(data);
    // This runs at the end of a nested element too, so text after it is not picked up again:
    // "5<b>x</b>6" leaves "5".
    r->capture = nullptr;
    --r->depth;
}

// A server's page has no use for a DTD; refusing it leaves only the five predefined
// entities, whatever the document declares.
void XMLCALL refuse_doctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                            const XML_Char* /*pubid*/, int /*has_internal_subset*/) {
    xml::reader_of<AnswerReader>(data)->stop("DTD");
}

}  // namespace

CheckUrl check_url(const ServerRecord& record) {
    CheckUrl result;
    const std::string protocol = ascii_lower(record.protocol);
    if (protocol != "http" && protocol != "https") {
        result.problem = CheckUrlProblem::BAD_PROTOCOL;
        return result;
    }
    std::string_view addr = record.addr;
    std::string host;
    if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']' &&
        is_ipv6_literal(addr.substr(1, addr.size() - 2))) {
        host = std::string(addr);
    } else if (is_ipv6_literal(addr)) {
        host.append(1, '[').append(addr).append(1, ']');
    } else if (is_host_name(addr)) {
        host = std::string(addr);
    } else {
        result.problem = CheckUrlProblem::BAD_ADDRESS;
        return result;
    }
    const auto port = port_number(record.port);
    if (!port) {
        result.problem = CheckUrlProblem::BAD_PORT;
        return result;
    }
    const auto path = sub_url_path(record.server_sub_url);
    if (!path) {
        result.problem = CheckUrlProblem::BAD_SUB_URL;
        return result;
    }
    result.url =
        protocol + "://" + host + ":" + *port + *path + "/get_server_info.jsp?encoding=UTF-8";
    return result;
}

std::optional<ServerInfo> read_server_answer(long http_status, std::string_view body) {
    if (http_status != 200 || body.empty()) {
        return std::nullopt;
    }
    AnswerReader reader;
    const xml::Parser parser = xml::make_parser(reader);
    XML_SetElementHandler(parser.get(), answer_start, answer_end);
    XML_SetCharacterDataHandler(parser.get(), xml::capture_text<AnswerReader>);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuse_doctype);
    // The body is at most a few tens of KiB (platform::HTTP_BODY_LIMIT), far below the
    // parser's int lengths; anything larger is no server's page.
    if (body.size() > (std::size_t{1} << 30)) {
        return std::nullopt;
    }
    const XML_Status status =
        XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), 1);
    // Looked at before the status: an exception kept from a handler is the program's own trouble
    // and must not pass for a page that is no server's.
    if (reader.failure) {
        std::rethrow_exception(reader.failure);
    }
    if (status != XML_STATUS_OK) {
        return std::nullopt;
    }
    ServerInfo info = std::move(reader.info);
    for (std::string* text :
         {&info.version, &info.server_state, &info.server_name, &info.edition}) {
        trim_unicode_ws_in_place(*text);
    }
    // Tested after the trimming, so a version of white space alone counts as none.
    if (info.version.empty()) {
        return std::nullopt;
    }
    return info;
}

}  // namespace iiko_core
