// The edits of the Default profile keep the text they last read or wrote with its
// parse, and take that parse instead of parsing again when the file still holds that
// text. Whatever they keep, every edit must leave the file exactly as an edit that
// parses what it reads would have.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "iiko_core/editing.h"
#include "iiko_core/kept_profile.h"
#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "iiko_core/text_edits.h"
#include "profile_sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;
using profile_test::Sandbox;

namespace {

const std::string BOM = "\xEF\xBB\xBF";

std::string entry(const std::string& name, const std::string& addr_text) {
    return "  <ServersList>\n    <ServerName>" + name + "</ServerName>\n    <ServerAddr>" +
           addr_text + "</ServerAddr>\n    <Port>443</Port>\n  </ServersList>\n";
}

// One edit of the Default profile: 'l' a login, 'a' an add of name `a` at address `b`,
// 'r' a removal of address `a`.
struct Step {
    char edit;
    std::string a;
    std::string b;
};

void forget_kept() {
    const auto lock = lock_profiles();
    forget_kept_profile_text();
}

struct Outcome {
    bool made = false;  // the edit's own answer; a login always gives true
    std::string file;   // the profile's bytes after it
    bool operator==(const Outcome&) const = default;
};

Outcome run_step(const Step& s) {
    Outcome o;
    const auto quiet = [](const std::string&) {};
    switch (s.edit) {
        case 'l':
            update_login_in_file(DEFAULT_CONFIG, s.a);
            o.made = true;
            break;
        case 'a':
            o.made = add_server(s.a, s.b, quiet);
            break;
        default:
            o.made = remove_server(s.a, quiet);
            break;
    }
    o.file = test_support::read_bytes(DEFAULT_CONFIG);
    return o;
}

// The steps made one after another on a profile that starts as `bytes`, written with
// `line_end`; with `parse_every_time` each step first forgets the kept text, as if
// there were none.
std::vector<Outcome> run_steps(const std::string& bytes, std::string_view line_end,
                               const std::vector<Step>& steps, bool parse_every_time) {
    Sandbox box;
    set_profile_line_end(line_end);
    box.write_default(bytes);
    forget_kept();
    std::vector<Outcome> out;
    for (const Step& s : steps) {
        if (parse_every_time) {
            forget_kept();
        }
        out.push_back(run_step(s));
    }
    forget_kept();
    return out;
}

}  // namespace

TEST(KeptProfile, EditsAfterEditsLeaveTheFileAsEditsThatParseEveryTime) {
    const std::string entries = entry("First &amp; one", "first.example") +
                                entry("Middle", "mid&#x2e;example") +
                                entry("&#x41;&lt;Last&gt;", "last.example");
    const std::vector<Step> steps = {
        {'l', "kassir", ""},
        {'a', "Кафе & бар", "new.example"},
        {'r', "mid.example", ""},
        {'l', "admin", ""},
        {'l', "admin", ""},             // nothing to write
        {'a', "Again", "new.example"},  // refused: already there
        {'r', "missing.example", ""},   // refused: no such entry
        {'r', "first.example", ""},
        {'a', "Second", "second.example"},
        {'l', "with\rcarriage return", ""},  // a CR the next read gives as a LF
        {'r', "second.example", ""},
        {'l', "kassir", ""},
        {'r', "new.example", ""},
        {'r', "last.example", ""},  // the list is empty now
        {'a', "Last again", "last.example"},
        {'l', "admin", ""},
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string_view line_end;
    } profiles[] = {
        {"LF, two login elements",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n" + entries +
             "  <Login>old</Login>\n  <UICultureName>ru-RU</UICultureName>\n"
             "  <Login>second</Login>\n</config>\n",
         "\n"},
        {"CR LF and a byte-order mark, as the client writes it",
         BOM + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<config>\r\n" + entries +
             "  <Login>old</Login>\r\n</config>\r\n",
         "\r\n"},
        {"read with CR LF, written with LF", "<config>\r\n" + entries + "</config>\r\n", "\n"},
        {"a document type with an entity",
         "<!DOCTYPE config [<!ENTITY host \"first.example\">]>\n<config>\n" +
             entry("First", "&host;") + entry("Middle", "mid.example") +
             entry("Last", "last.example") + "  <Login>old</Login>\n</config>\n",
         "\r\n"},
    };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.what);
        const auto kept = run_steps(p.bytes, p.line_end, steps, false);
        const auto parsed = run_steps(p.bytes, p.line_end, steps, true);
        ASSERT_EQ(kept.size(), parsed.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            EXPECT_EQ(kept[i], parsed[i]);
        }
        // The sequence did what it says: the refusals were refusals.
        EXPECT_FALSE(parsed[5].made);
        EXPECT_FALSE(parsed[6].made);
        EXPECT_TRUE(parsed[13].made);
    }
}

// A profile that does not parse is edited as text; nothing of it may mislead the edits
// that follow.
TEST(KeptProfile, AProfileThatDoesNotParseIsEditedAsTextEveryTime) {
    const std::string broken = "<config>\n" + entry("A", "a.example") + "  <Login>old</Login>\n";
    const std::vector<Step> steps = {
        {'l', "u", ""}, {'l', "u", ""}, {'a', "N", "n.example"}, {'l', "v", ""}};
    const auto kept = run_steps(broken + "</config>\n<x/>\n", "\n", steps, false);
    const auto parsed = run_steps(broken + "</config>\n<x/>\n", "\n", steps, true);
    EXPECT_EQ(kept, parsed);
    EXPECT_TRUE(kept[2].made);
}

// Another program rewrote the profile after our last edit, to a text of the same size
// with the same modification time: the next edit must go by what the file holds now.
TEST(KeptProfile, AnEditAfterAnotherWriterGoesByTheFileAsItIsNow) {
    Sandbox box;
    const std::string a = entry("Alpha", "a1.example");
    const std::string b = entry("Bravo", "b1.example");
    box.write_default("<config>\n" + a + b + "  <Login>old</Login>\n</config>\n");
    forget_kept();
    update_login_in_file(DEFAULT_CONFIG, "new");  // kept now
    const auto time = fs::last_write_time(DEFAULT_CONFIG);

    // The entries swapped: every place an old parse knows now holds something else.
    const std::string swapped = "<config>\n" + b + a + "  <Login>new</Login>\n</config>\n";
    ASSERT_EQ(swapped.size(), box.read_default().size());
    box.write_default(swapped);
    fs::last_write_time(DEFAULT_CONFIG, time);

    ASSERT_TRUE(remove_server("a1.example", [](const std::string&) {}));
    EXPECT_EQ(box.read_default(), cut_server_entry(swapped, "a1.example").text);
    EXPECT_EQ(box.read_default(), "<config>\n" + b + "    <Login>new</Login>\n</config>\n");

    // And a login after the removal still finds its element.
    box.write_default("<config>\n  <Login>x</Login>\n" + a + "</config>\n");
    update_login_in_file(DEFAULT_CONFIG, "y");
    EXPECT_EQ(box.read_default(), "<config>\n  <Login>y</Login>\n" + a + "</config>\n");
    forget_kept();
}

// A domain profile edited by a login is never taken for the Default profile, and does
// not push the Default profile's text out.
TEST(KeptProfile, DomainProfilesKeepTheirOwnText) {
    Sandbox box;
    box.write_default("<config>\n" + entry("Alpha", "alpha.example.com") +
                      "  <Login>old</Login>\n</config>\n");
    forget_kept();
    const ServerRecord server{"Alpha", "alpha.example.com", "443", "https", ""};
    for (const char* login : {"first", "second"}) {
        update_login_in_file(DEFAULT_CONFIG, login);
        const auto [domain, path] = ensure_domain_config(server, login, [](const std::string&) {});
        EXPECT_NE(test_support::read_bytes(path).find(std::string("<Login>") + login + "</Login>"),
                  std::string::npos);
    }
    ASSERT_TRUE(add_server("Bravo", "bravo.example.com", [](const std::string&) {}));
    EXPECT_EQ(box.read_default(),
              "<config>\n" + entry("Alpha", "alpha.example.com") + "  <Login>second</Login>\n" +
                  server_entry_block("Bravo", "bravo.example.com") + "</config>\n");
    forget_kept();
}
