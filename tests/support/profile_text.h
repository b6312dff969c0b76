#pragma once
// The text of a small Default profile for the tests of the list's actions.
#include <string>
#include <utility>
#include <vector>

#include "iiko_core/text.h"

namespace test_support {

// A Default profile with these (name, address) entries, in order, and the login "old";
// an empty name leaves out <ServerName>.
inline std::string default_profile_text(
    const std::vector<std::pair<std::string, std::string>>& servers) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (const auto& [name, addr] : servers) {
        xml += "  <ServersList>\n";
        if (!name.empty()) {
            xml += "    <ServerName>" + iiko_core::xml_escape(name) + "</ServerName>\n";
        }
        xml += "    <ServerAddr>" + iiko_core::xml_escape(addr) + "</ServerAddr>\n";
        xml += "  </ServersList>\n";
    }
    xml += "  <Login>old</Login>\n</config>\n";
    return xml;
}

}  // namespace test_support
