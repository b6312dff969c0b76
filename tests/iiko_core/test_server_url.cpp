// An address typed as a URL: which texts are taken apart and into what, and which stay
// the address exactly as typed; and the port check shared with the server checks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_url.h"

using iiko_core::ServerUrl;
using iiko_core::split_server_url;

TEST(ServerUrl, TakesApartExactlyTheUrlsOfAServer) {
    struct Case {
        std::string addr;
        std::optional<ServerUrl> url;
    };
    const std::vector<Case> cases = {
        {"http://host.example:8080/resto", ServerUrl{"http", "host.example", "8080", "/resto"}},
        {"HTTPS://Host.Example/resto/", ServerUrl{"https", "Host.Example", "", "/resto"}},
        {"https://a.example", ServerUrl{"https", "a.example", "", ""}},
        {"https://a.example/", ServerUrl{"https", "a.example", "", ""}},
        {"http://a.example:9080", ServerUrl{"http", "a.example", "9080", ""}},
        {"http://a.example/x/y", ServerUrl{"http", "a.example", "", "/x/y"}},
        {"http://[::1]:8080/resto", ServerUrl{"http", "[::1]", "8080", "/resto"}},
        {"https://[2001:db8::10]/resto", ServerUrl{"https", "[2001:db8::10]", "", "/resto"}},
        {"http://кафе.рф:8080/resto", ServerUrl{"http", "кафе.рф", "8080", "/resto"}},
        // A port out of range is still taken apart: the caller says what is wrong.
        {"http://a.example:99999/resto", ServerUrl{"http", "a.example", "99999", "/resto"}},
        {"http://a.example:0/resto", ServerUrl{"http", "a.example", "0", "/resto"}},
        // Everything else stays as typed.
        {"a.example", std::nullopt},
        {"a.example:8080", std::nullopt},
        {"ftp://a.example/resto", std::nullopt},
        {"http://a.example/resto?x=1", std::nullopt},
        {"http://a.example/resto#top", std::nullopt},
        {"http://a.example?x=1", std::nullopt},
        {"http://user@a.example/resto", std::nullopt},
        {"http://user:pw@a.example:8080/resto", std::nullopt},
        {"http://a.example:/resto", std::nullopt},
        {"http://a.example:80a/resto", std::nullopt},
        {"http://a.example:-1/resto", std::nullopt},
        {"http://a example/resto", std::nullopt},
        {"http://a.example/re sto", std::nullopt},
        {"http://a.example/re%20sto", std::nullopt},
        {"http://[::1/resto", std::nullopt},
        {"http://[zz::1]/resto", std::nullopt},
        {"http://", std::nullopt},
        {"http:///resto", std::nullopt},
        {" http://a.example", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_server_url(c.addr), c.url) << c.addr;
    }
}

TEST(ServerUrl, PortNumberIsOneTo65535) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"1", "1"},
        {"443", "443"},
        {"65535", "65535"},
        {"08080", "8080"},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"", std::nullopt},
        {"+80", std::nullopt},
        {" 80", std::nullopt},
        {"000443", std::nullopt},
        {"8o", std::nullopt},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(iiko_core::port_number(text), number) << text;
    }
}
