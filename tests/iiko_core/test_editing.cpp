// Adding and removing servers in a real Default profile in a temporary APPDATA.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "iiko_core/domain_profiles.h"
#include "iiko_core/editing.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/error.h"
#include "profile_sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;
using profile_test::DEFAULT_PROFILE;
using profile_test::LogLines;
using profile_test::Sandbox;

namespace {

// The path as UTF-8, as the expected log lines quote it.
std::string shown(const fs::path& p) {
    return platform::path_to_utf8(p);
}

// Reads the list back from disk through the parser, so a test sees what a later load would see.
// Order and repeats are kept, and only the host part is returned: two servers of one host at
// different ports give the same text twice.
std::vector<std::string> addresses() {
    std::vector<std::string> out;
    for (const auto& s : load_servers_from(DEFAULT_CONFIG)) {
        out.push_back(s.addr);
    }
    return out;
}

// A Default profile holding entries given as text, one after another.
std::string profile_with(const std::string& entries) {
    // The entries go straight after the root's start tag, and the Login line keeps the root from
    // ever being empty. Expected texts are built with this function too, so an edit is compared
    // byte for byte, white space included.
    return "<?xml version=\"1.0\"?>\n<config>\n" + entries + "  <Login>u</Login>\n</config>\n";
}

// Both arguments go in as raw XML text, so a caller can pass "shop&amp;co.example" or line breaks
// around the address. The two leading spaces matter: a cut entry leaves exactly them behind, which
// is why expected profiles below have "  " in its place.
std::string entry(const std::string& name, const std::string& addr_text) {
    return "  <ServersList>\n    <ServerName>" + name + "</ServerName>\n    <ServerAddr>" +
           addr_text + "</ServerAddr>\n  </ServersList>\n";
}

// Given only a name and an address, an add fills in port 443 and https. The name goes through XML
// escaping and back, so "&" and "<" read as they were typed, and the log shows them unescaped.
TEST(AddServer, LandsLastAndKeepsTheProfileBeforeItAsBackup) {
    Sandbox box;
    box.write_default();
    LogLines log;
    ASSERT_TRUE(add_server("Бар & <гриль>", "bar.example.com", log.callback()));
    // Kept to show that the backup moves on with each add: after the second one it holds the text
    // with "Бар & <гриль>" already in it, not the profile the test began with.
    const std::string after_first = box.read_default();
    EXPECT_EQ(test_support::read_bytes(default_config_backup()), DEFAULT_PROFILE);
    const auto servers = load_servers_from(DEFAULT_CONFIG);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers.back(),
              (ServerRecord{"Бар & <гриль>", "bar.example.com", "443", "https", ""}));

    ASSERT_TRUE(add_server("Cafe", "cafe.example.com", log.callback()));
    EXPECT_EQ(test_support::read_bytes(default_config_backup()), after_first);
    EXPECT_EQ(addresses(), (std::vector<std::string>{"alpha.example.com", "bar.example.com",
                                                     "cafe.example.com"}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"✅ Сервер 'Бар & <гриль>' добавлен (bar.example.com)",
                                        "✅ Сервер 'Cafe' добавлен (cafe.example.com)"}));
}

// Two servers are the same when host, port and path agree, with host letters compared in any case.
// The name plays no part, so "Снова" is refused although no entry has that name.
TEST(AddServer, AWholeServerKeepsItsProtocolPortAndPath) {
    Sandbox box;
    box.write_default();
    LogLines log;
    ASSERT_TRUE(add_server(ServerRecord{"Склад", "stock.example.com", "8080", "http", "", "/rms"},
                           log.callback()));
    EXPECT_EQ(test_support::read_bytes(default_config_backup()), DEFAULT_PROFILE);
    EXPECT_EQ(load_servers_from(DEFAULT_CONFIG).back(),
              (ServerRecord{"Склад", "stock.example.com", "8080", "http", "", "/rms"}));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"✅ Сервер 'Склад' добавлен (stock.example.com)"});

    // The same server again (host letters in any case, the path without its "/"): refused
    // as the add of a name and an address is, and named by its key.
    const std::string before = box.read_default();
    EXPECT_FALSE(add_server(ServerRecord{"Снова", "STOCK.example.com", "8080", "http", "", "rms"},
                            log.callback()));
    // The line keeps the caller's spelling of the host and writes the path with its "/" restored,
    // although the record said "rms".
    EXPECT_EQ(log.lines().back(), "❌ Сервер с адресом 'STOCK.example.com:8080/rms' уже есть");
    EXPECT_EQ(box.read_default(), before);
    // Another port or path of the same host is another server.
    EXPECT_TRUE(add_server(ServerRecord{"Склад 2", "stock.example.com", "9080", "http", "", "/rms"},
                           log.callback()));
    EXPECT_TRUE(add_server(ServerRecord{"Склад 3", "stock.example.com", "8080", "http", "", ""},
                           log.callback()));
    // One entry from the start plus the three accepted adds; the refused one left nothing.
    EXPECT_EQ(load_servers_from(DEFAULT_CONFIG).size(), 4u);
}

// A refused add returns false, logs one line and leaves both the profile and its backup as they
// were. The last two cases parse as XML but give no single textual root end to insert before:
// "<config/>" has none, and the comment holding "</config>" makes two.
TEST(AddServer, RefusesAndWritesNothing) {
    const struct {
        const char* what;
        std::optional<std::string> profile;  // nullopt: no Default profile
        std::string addr;
        std::string line_start;
    } cases[] = {
        {"no Default profile", std::nullopt, "new.example", "❌ Не найден "},
        {"the same server, its host in other letters",
         profile_with(entry("A", "alpha.example.com")), "ALPHA.example.com",
         "❌ Сервер с адресом 'ALPHA.example.com' уже есть"},
        {"root as an empty-element tag", "<?xml version=\"1.0\"?>\n<config/>\n", "new.example",
         "❌ Сервер 'N' не добавлен"},
        {"root end twice", "<config>\n<!-- </config> -->\n</config>\n", "new.example",
         "❌ Сервер 'N' не добавлен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        if (c.profile) {
            box.write_default(*c.profile);
            // A backup with known bytes is put there first, so an add that saved its backup before
            // finding out it must refuse would be caught.
            test_support::write_bytes(default_config_backup(), "earlier backup");
        }
        LogLines log;
        EXPECT_FALSE(add_server("N", c.addr, log.callback()));
        ASSERT_EQ(log.lines().size(), 1u);
        // rfind with position 0 is a test for a prefix: it gives 0 only when the line starts with
        // line_start. The rest of the line may carry a reason that is not pinned here.
        EXPECT_EQ(log.lines()[0].rfind(c.line_start, 0), 0u) << log.lines()[0];
        if (c.profile) {
            EXPECT_EQ(box.read_default(), *c.profile);
            EXPECT_EQ(test_support::read_bytes(default_config_backup()), "earlier backup");
        } else {
            EXPECT_EQ(log.lines()[0], "❌ Не найден " + shown(DEFAULT_CONFIG));
            // The missing profile's folder must not be created as a side effect of trying.
            EXPECT_FALSE(fs::exists(DEFAULT_CONFIG.parent_path()));
        }
    }
}

// A batch add skips servers already held, writes the rest together and reports both groups by
// their index in the input. The hook gets the profile's text before the change, and the string it
// returns becomes a log line.
TEST(AddServers, OneWriteOfTheNewOnesAfterTheHookAndNothingOnARefusal) {
    Sandbox box;
    box.write_default();
    LogLines log;
    std::vector<std::string> seen;
    const BeforeWrite hook = [&](std::string_view bytes) {
        seen.emplace_back(bytes);
        return std::string("копия");
    };
    // Index 0 is held by the default profile's own entry at port 8080. Index 2 equals index 1,
    // since an empty path means "/resto", so duplicates within the batch count as held too. Index
    // 4 has the host of index 0 but not its port, and index 5 differs from index 1 only in path,
    // so both are new.
    const std::vector<ServerRecord> servers = {
        {"Alpha again", "Alpha.example.com", "8080", "", "", ""},  // held already
        {"Beta", "beta.example.com", "8080", "http", "", "/resto"},
        {"Beta twice", "beta.example.com", "8080", "http", "", ""},  // brought by the one before
        {"Gamma", "gamma.example.com", "", "", "", ""},
        {"Alpha, another port", "alpha.example.com", "", "", "", ""},
        {"Beta, another path", "beta.example.com", "8080", "http", "", "/resto2"},
    };
    const auto result = add_servers(servers, log.callback(), hook);
    EXPECT_EQ(result.outcome, AddServersResult::Outcome::ADDED);
    EXPECT_EQ(result.added, (std::vector<std::size_t>{1, 3, 4, 5}));
    EXPECT_EQ(result.held, (std::vector<std::size_t>{0, 2}));
    // One call with the old text, though four servers were added: the hook runs per write, not per
    // server.
    EXPECT_EQ(seen, std::vector<std::string>{std::string(DEFAULT_PROFILE)});
    // Only the hook's line appears. Unlike add_server, the batch logs no line for each server and
    // leaves that to the caller, who has the indexes.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"копия"});
    EXPECT_EQ(addresses(), (std::vector<std::string>{"alpha.example.com", "beta.example.com",
                                                     "gamma.example.com", "alpha.example.com",
                                                     "beta.example.com"}));
    EXPECT_EQ(load_servers_from(DEFAULT_CONFIG)[1].port, "8080");

    // Nothing new: no hook, no write.
    const std::string before = box.read_default();
    // Emptied so that a hook call in either of the next two steps would show.
    seen.clear();
    EXPECT_TRUE(add_servers({servers[3]}, log.callback(), hook).added.empty());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(box.read_default(), before);

    // A refusal writes nothing and runs no hook.
    box.write_default("<config/>");
    // The outcome tells this refusal apart from a batch with nothing new, which also adds no
    // server.
    EXPECT_EQ(add_servers({{"D", "d.example.com", "", "", "", ""}}, log.callback(), hook).outcome,
              AddServersResult::Outcome::ROOT_END_NOT_SINGLE);
    EXPECT_EQ(box.read_default(), "<config/>");
    EXPECT_TRUE(seen.empty());
}

// The domain profile a login makes for the server at `addr` (its default port and path),
// in `folder`.
void write_folder(const std::string& folder, const std::string& addr) {
    // Folder and address are given separately, so a test can place a server's profile under a
    // folder name that does not follow from its address.
    profile_test::write_domain_profile(folder, {"S", addr, "443", "https", ""});
}

// The key names the server still in the list that needs the folder, not the entry just removed.
std::string kept_line(const std::string& folder, const std::string& key) {
    return "Папка домена " + shown(domain_dir(folder)) + " оставлена: её использует сервер '" +
           key + "'";
}

// A removal cuts the first entry with the address, then looks at the folder. The folder stays only
// if the same server is still listed; another server that merely shares the first label, as
// shop.b.com does with shop.a.com, does not hold it.
TEST(RemoveServer, CutsTheEntryAndRemovesTheDomainFolder) {
    const struct {
        const char* what;
        std::string profile;
        std::string addr;
        std::string expected;
        bool kept;  // the same server is listed again
    } cases[] = {
        {"the first of two equal addresses",
         profile_with(entry("A", "shop.example") + entry("B", "shop.example")), "shop.example",
         profile_with("  " + entry("B", "shop.example")), true},
        {"a domain shared with another server",
         profile_with(entry("A", "shop.a.com") + entry("B", "shop.b.com")), "shop.a.com",
         profile_with("  " + entry("B", "shop.b.com")), false},
        {"white space and line breaks around the address",
         profile_with(entry("A", "\n      shop.example  \n    ")), "shop.example",
         profile_with("  "), false},
        {"a reference in the address", profile_with(entry("A", "shop&amp;co.example")),
         "shop&co.example", profile_with("  "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write_default(c.profile);
        // The folder is named by the first label here: "shop.a.com" gives "shop". The address is
        // the decoded one, so the entry written with "&amp;" is looked up and logged with a plain
        // "&".
        const std::string domain = domain_from_addr(c.addr);
        write_folder(domain, c.addr);
        LogLines log;
        EXPECT_TRUE(remove_server(c.addr, log.callback()));
        EXPECT_EQ(box.read_default(), c.expected);
        EXPECT_EQ(fs::exists(domain_config_path(domain)), c.kept);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "✅ Сервер '" + c.addr + "' удалён из конфига",
                                   c.kept ? kept_line(domain, c.addr)
                                          : "🗑 Удалена папка домена: " +
                                                shown(domain_dir(domain))}));
    }
}

// The parser may list a server whose entry the textual search cannot find as a block of its own,
// for instance when its start tag has attributes. Removal then gives up with a line different from
// the one for an address not listed.
TEST(RemoveServer, LeavesTheProfileAloneWhenTheEntryCannotBeCut) {
    const struct {
        const char* what;
        std::string profile;
        std::string line;
    } cases[] = {
        {"not listed", profile_with(entry("A", "other.example")),
         "❌ Сервер с адресом 'shop.example' не найден"},
        {"a start tag with attributes",
         profile_with("  <ServersList id=\"7\">\n    <ServerName>A</ServerName>\n"
                      "    <ServerAddr>shop.example</ServerAddr>\n  </ServersList>\n"),
         "❌ Не удалось найти отдельный блок для 'shop.example'"},
        {"only a nested entry is textual",
         profile_with("  <Group><ServersList><ServerAddr>shop.example</ServerAddr></ServersList>"
                      "</Group>\n  <ServersList a=\"\"><ServerName>A</ServerName>"
                      "<ServerAddr>shop.example</ServerAddr></ServersList>\n"),
         "❌ Не удалось найти отдельный блок для 'shop.example'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write_default(c.profile);
        // The folder exists and belongs to the address asked for, so a removal that took the
        // folder before making sure of the cut would fail the last check.
        write_folder("shop", "shop.example");
        LogLines log;
        EXPECT_FALSE(remove_server("shop.example", log.callback()));
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(box.read_default(), c.profile);
        EXPECT_TRUE(fs::exists(domain_config_path("shop")));
    }
}

// An address whose domain names the Default profile's folder as Windows compares folder
// names: the entry goes, and the Default profile's folder with the server list and its
// backup stays; it is no folder of the server's.
TEST(RemoveServer, NeverRemovesTheDefaultProfileAsADomainFolder) {
    for (const std::string addr :
         {"Default.example", "default.example", "DEFAULT.x", "Default .example", "Default..x"}) {
        SCOPED_TRACE(addr);
        Sandbox box;
        const std::string profile = profile_with(entry("D", addr) + entry("B", "shop.example"));
        box.write_default(profile);
        test_support::write_bytes(default_config_backup(), "the backup");
        // A folder that only Windows would take for the Default one stays as well.
        const std::string domain = domain_from_addr(addr);
        // For "Default" itself, writing a domain profile would aim at the folder that already
        // holds the server list, so only the other spellings get a folder of their own.
        if (domain != "Default") {
            write_folder(domain, addr);
        }
        // Taken before the removal, to compare with afterwards. For "Default" the comparison is
        // skipped below, because there the cut is meant to change the profile.
        const std::string folder = test_support::read_bytes(domain_config_path(domain));
        LogLines log;
        EXPECT_TRUE(remove_server(addr, log.callback()));
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "✅ Сервер '" + addr + "' удалён из конфига",
                      "⚠ Папка домена '" + domain +
                          "' не удалена: это папка профиля Default со списком серверов",
                  }));
        EXPECT_EQ(addresses(), std::vector<std::string>{"shop.example"});
        EXPECT_EQ(box.read_default(), profile_with("  " + entry("B", "shop.example")));
        EXPECT_EQ(test_support::read_bytes(default_config_backup()), "the backup");
        if (domain != "Default") {
            EXPECT_EQ(test_support::read_bytes(domain_config_path(domain)), folder);
        }
    }
}

// The textual cut took the span from a mention inside a CDATA section, a comment or a
// processing instruction to the real entry's end: the document stayed well-formed and
// the list lost just that entry, while everything between was deleted.
TEST(RemoveServer, CutsOnlyTheRealEntryWhateverMentionsItsTagBefore) {
    for (const std::string mention :
         {"<![CDATA[<ServersList>]]>", "<!-- <ServersList> -->", "<?keep <ServersList>?>",
          "<!-- <ServersList><ServerAddr>shop.example</ServerAddr></ServersList> -->"}) {
        SCOPED_TRACE(mention);
        Sandbox box;
        // ClientData stands between the mention and the real entry. A cut starting at the mention
        // would swallow it and still leave XML that parses, so only a comparison of the whole text
        // catches that.
        const std::string head = "<?xml version=\"1.0\"?>\n<config>\n  " + mention +
                                 "\n  <ClientData>kept</ClientData>\n";
        // The CDATA section after the entry checks the other side: the cut ends at the entry's own
        // end tag and leaves what follows alone.
        const std::string tail = entry("B", "other.example") +
                                 "  <Note><![CDATA[tail]]></Note>\n  <Login>u</Login>\n</config>\n";
        box.write_default(head + entry("A", "shop.example") + tail);
        LogLines log;
        EXPECT_TRUE(remove_server("shop.example", log.callback()));
        EXPECT_EQ(box.read_default(), head + "  " + tail);
        EXPECT_EQ(addresses(), std::vector<std::string>{"other.example"});
    }
}

// Unlike add_server, which says "Не найден", a removal without a profile only returns false; a
// caller wanting a message must give its own.
TEST(RemoveServer, WithoutDefaultProfileSaysNothing) {
    Sandbox box;
    LogLines log;
    EXPECT_FALSE(remove_server("shop.example", log.callback()));
    EXPECT_TRUE(log.lines().empty());
}

// The ServersList element is never closed. Such a profile is reported by an exception, not by
// false, so callers have to handle both.
TEST(RemoveServer, MalformedProfileIsAnErrorForTheCaller) {
    Sandbox box;
    box.write_default("<config><ServersList><ServerAddr>a.b</ServerAddr></config>");
    // The temporary LogLines lives until the end of the full expression, so its callback stays
    // usable for the whole call.
    EXPECT_THROW(remove_server("a.b", LogLines().callback()), ProfileParseError);
}

// The entry is cut in each case, whatever its address looks like; only the folder step is held
// back. Names with "/" or ":" could lead outside the one folder meant, and device names cannot be
// ordinary folders on Windows, even with a trailing space as in "nul .x".
TEST(RemoveServer, AddressWithoutUsableDomainCutsTheEntryButNoFolder) {
    Sandbox box;
    box.write_default(profile_with(entry("A", "ev/il.com") + entry("B", "c:d") + entry("C", ".x") +
                                   entry("D", "CON.example") + entry("E", "nul .x") +
                                   entry("F", "com1.x")));
    // "ev/il" as a folder name would reach into "ev", so a file is kept there to show it was not
    // touched.
    test_support::write_bytes(RMS_DIR / "ev" / "keep.txt", "x");
    // Device names on Windows; here they could be folders, and they stay.
    test_support::write_bytes(RMS_DIR / "CON" / "keep.txt", "x");
    test_support::write_bytes(RMS_DIR / "com1" / "keep.txt", "x");
    // No folder of theirs is removed, and the user is told why (an empty domain is none).
    const struct {
        std::string addr;
        // False only for ".x": its first label is empty, so there is no folder to speak of and one
        // log line is enough.
        bool warned;
    } cases[] = {{"ev/il.com", true},   {"c:d", true},    {".x", false},
                 {"CON.example", true}, {"nul .x", true}, {"com1.x", true}};
    // The removals run one after another on the same profile, each starting from what the last one
    // left, so the list is empty at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        LogLines log;
        EXPECT_TRUE(remove_server(c.addr, log.callback()));
        const auto lines = log.lines();
        // ASSERT rather than EXPECT, since the lines are indexed next and a short vector would be
        // read past its end.
        ASSERT_EQ(lines.size(), c.warned ? 2u : 1u);
        EXPECT_EQ(lines[0], "✅ Сервер '" + c.addr + "' удалён из конфига");
        if (c.warned) {
            EXPECT_EQ(lines[1].rfind("⚠ Папка домена '", 0), 0u) << lines[1];
        }
    }
    EXPECT_TRUE(addresses().empty());
    EXPECT_TRUE(fs::exists(RMS_DIR / "ev" / "keep.txt"));
    EXPECT_TRUE(fs::exists(RMS_DIR / "CON" / "keep.txt"));
    EXPECT_TRUE(fs::exists(RMS_DIR / "com1" / "keep.txt"));
    EXPECT_TRUE(fs::exists(DEFAULT_CONFIG));
}

// How often the Default profile was written (replaced or written in place) since this
// was made; -1 where the system cannot tell.
class ProfileWrites {
public:
#ifdef __linux__
    // The folder is watched, not the file: a replace by rename brings a new inode, which a watch
    // on the old file would miss. IN_NONBLOCK lets count() stop once the queue is empty instead of
    // waiting for another event. The folder must exist by now, so make this after write_default().
    ProfileWrites() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, DEFAULT_CONFIG.parent_path().c_str(),
                                IN_MOVED_TO | IN_CLOSE_WRITE);
        }
    }
    ~ProfileWrites() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Reading takes the events off the queue, so a second call counts only writes made since the
    // first.
    int count() const {
        if (fd_ < 0) {
            return -1;
        }
        int writes = 0;
        // The bytes are read as inotify_event structures, which need that type's alignment; a
        // plain char array does not promise it.
        alignas(inotify_event) char buf[4096];
        // Ends when read() gives -1 with no event waiting, or 0.
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                // Events for other names in the folder, such as a temporary file or the backup,
                // are passed over. A length of 0 means the event carries no name.
                if (event->len > 0 && DEFAULT_CONFIG.filename() == event->name) {
                    ++writes;
                }
                // Events vary in size: the fixed part is followed by `len` bytes of name, padding
                // included. Stepping by the structure's size alone would land inside the name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }
    // A copy would close the same descriptor a second time.
    ProfileWrites(const ProfileWrites&) = delete;
    ProfileWrites& operator=(const ProfileWrites&) = delete;

private:
    // Negative when inotify could not be started; then count() gives -1 and the destructor closes
    // nothing.
    int fd_;
#else
    int count() const {
        return -1;
    }
#endif
};

std::string removed_line(const std::string& addr) {
    return "✅ Сервер '" + addr + "' удалён из конфига";
}
std::string folder_line(const std::string& domain) {
    return "🗑 Удалена папка домена: " + shown(domain_dir(domain));
}
std::string not_found_line(const std::string& addr) {
    return "❌ Сервер с адресом '" + addr + "' не найден";
}

// Folders are judged against the list left after the whole call. With a.example asked for twice
// and held twice, its folder goes with the first removal, and the second logs no folder line;
// asked for once, the remaining entry keeps it. Lines and results follow the order asked, not the
// list's order.
TEST(RemoveServers, CutsEveryEntryInOneWriteAndLogsAsSingleRemovalsWould) {
    Sandbox box;  // one for all cases, so the folders' paths in the lines are known here
    const std::string a = entry("A", "a.example");
    const std::string b = entry("B", "b.example");
    const std::string c = entry("C", "c.example");
    // The parser lists x.example, but the attribute keeps its entry from being found as a block,
    // so it must survive while its neighbours are cut.
    const std::string blockless =
        "  <ServersList id=\"7\">\n    <ServerAddr>x.example</ServerAddr>\n  </ServersList>\n";
    // Each folder's profile names "{folder}.example" unless a case says otherwise.
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"a", "a.example"}, {"b", "b.example"}, {"c", "c.example"}, {"x", "x.example"}};
    // In `removed` an address stands once for each entry cut, so it may repeat. In `expected` each
    // cut leaves its two spaces: two neighbouring entries removed give four before the next one.
    const struct {
        const char* what;
        std::string profile;
        std::vector<std::string> addrs;
        std::vector<std::string> removed;
        std::vector<std::string> lines;
        std::string expected;                                       // the profile after
        std::vector<std::string> gone;                              // the folders removed
        std::vector<std::pair<std::string, std::string>> own = {};  // more folders
    } cases[] = {
        {"several addresses, not in list order",
         profile_with(a + b + c),
         {"c.example", "a.example"},
         {"c.example", "a.example"},
         {removed_line("c.example"), folder_line("c"), removed_line("a.example"), folder_line("a")},
         profile_with("  " + b + "  "),
         {"c", "a"}},
        {"an address not found among found ones",
         profile_with(a + b + c),
         {"a.example", "missing.example", "c.example"},
         {"a.example", "c.example"},
         {removed_line("a.example"), folder_line("a"), not_found_line("missing.example"),
          removed_line("c.example"), folder_line("c")},
         profile_with("  " + b + "  "),
         {"a", "c"}},
        {"an address listed without a block of its own",
         profile_with(a + blockless + b),
         {"x.example", "b.example"},
         {"b.example"},
         {"❌ Не удалось найти отдельный блок для 'x.example'", removed_line("b.example"),
          folder_line("b")},
         profile_with(a + blockless + "  "),
         {"b"}},
        {"the same address twice, two entries with it",
         profile_with(a + entry("A2", "a.example") + b),
         {"a.example", "a.example"},
         {"a.example", "a.example"},
         {removed_line("a.example"), folder_line("a"), removed_line("a.example")},
         profile_with("    " + b),
         {"a"}},
        {"the same address twice, one entry with it",
         profile_with(a + b),
         {"a.example", "a.example"},
         {"a.example"},
         {removed_line("a.example"), folder_line("a"), not_found_line("a.example")},
         profile_with("  " + b),
         {"a"}},
        {"two entries of one server, one of them removed: its folder stays",
         profile_with(a + b + entry("A2", "a.example")),
         {"a.example"},
         {"a.example"},
         {removed_line("a.example"), kept_line("a", "a.example")},
         profile_with("  " + b + entry("A2", "a.example")),
         {}},
        {"a first-label folder made for another server stays, the own folder goes",
         profile_with(entry("S1", "a.one.example") + b + entry("S2", "a.two.example")),
         {"a.two.example"},
         {"a.two.example"},
         {removed_line("a.two.example"), folder_line("a.two.example")},
         profile_with(entry("S1", "a.one.example") + b + "  "),
         {"a.two.example"},
         {{"a", "a.one.example"}, {"a.two.example", "a.two.example"}}},
        {"two servers of one first label removed, each with its folder",
         profile_with(entry("S1", "a.one.example") + b + entry("S2", "a.two.example")),
         {"a.one.example", "a.two.example"},
         {"a.one.example", "a.two.example"},
         {removed_line("a.one.example"), folder_line("a"), removed_line("a.two.example"),
          folder_line("a.two.example")},
         profile_with("  " + b + "  "),
         {"a", "a.two.example"},
         {{"a", "a.one.example"}, {"a.two.example", "a.two.example"}}},
        {"none of them listed",
         profile_with(a),
         {"missing.example", "b.example"},
         {},
         {not_found_line("missing.example"), not_found_line("b.example")},
         profile_with(a),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sandbox is shared by the cases, so folders left by the last one would otherwise
        // answer for this one.
        fs::remove_all(RMS_DIR);
        box.write_default(c.profile);
        std::vector<std::string> all;
        // The case's own folders come second and overwrite the common ones: where `own` maps "a"
        // to a.one.example, that server owns "a", and a.two.example has a folder named by its full
        // host.
        for (const auto& list : {folders, c.own}) {
            for (const auto& [folder, addr] : list) {
                write_folder(folder, addr);
                all.push_back(folder);
            }
        }
        // Made after the profile is set up, so that write is not counted.
        const ProfileWrites writes;
        LogLines log;
        EXPECT_EQ(remove_servers(c.addrs, log.callback()), c.removed);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(box.read_default(), c.expected);
        if (const int count = writes.count(); count >= 0) {
            // Several removals still make one write, and a call that removes nothing makes none.
            // Where writes cannot be counted, the check is skipped.
            EXPECT_EQ(count, c.removed.empty() ? 0 : 1);
        }
        for (const std::string& folder : all) {
            const bool gone = std::count(c.gone.begin(), c.gone.end(), folder) > 0;
            EXPECT_EQ(fs::exists(domain_dir(folder)), !gone) << folder;
        }
    }
}

// Servers of one host at other ports and paths: a delete by row takes exactly the row's
// entry and only the folder made for it, and names the server by its key.
TEST(RemoveServers, ARowOfOneHostTakesOnlyItsOwnEntryAndFolder) {
    Sandbox box;
    const ServerRecord plain{"Основной", "127.0.0.5", "443", "https", "", "/resto"};
    const ServerRecord port{"Порт", "127.0.0.5", "8081", "https", "", "/resto"};
    const ServerRecord path{"Путь", "127.0.0.5", "8081", "https", "", "/resto2"};
    // Built with server_entry_block(), since entry() writes no port, protocol or path, and those
    // are all that tells these three apart.
    box.write_default(profile_with(server_entry_block(plain) + server_entry_block(port) +
                                   server_entry_block(path)));
    const std::pair<std::string, ServerRecord> folders[] = {
        {"127", plain}, {"127.0.0.5_8081", port}, {"127.0.0.5_8081_resto2", path}};
    for (const auto& [folder, server] : folders) {
        profile_test::write_domain_profile(folder, server);
    }
    LogLines log;
    // The number picks one of the entries with that address, counted from 0: 1 is the second,
    // "Порт". 5 is past the last, so it is logged as not found and cuts nothing. The result holds
    // the address, while the log names the key.
    EXPECT_EQ(
        remove_entries({{{"127.0.0.5", 1}, "127.0.0.5:8081"}, {{"127.0.0.5", 5}, "127.0.0.5:9999"}},
                       log.callback()),
        std::vector<std::string>{"127.0.0.5"});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{removed_line("127.0.0.5:8081"),
                                                     folder_line("127.0.0.5_8081"),
                                                     not_found_line("127.0.0.5:9999")}));
    const auto left = load_servers_from(DEFAULT_CONFIG);
    EXPECT_EQ(left, (std::vector<ServerRecord>{plain, path}));
    EXPECT_TRUE(fs::exists(domain_config_path("127")));
    EXPECT_FALSE(fs::exists(domain_dir("127.0.0.5_8081")));
    EXPECT_TRUE(fs::exists(domain_config_path("127.0.0.5_8081_resto2")));
}

// With no profile the batch is silent too: no "не найден" line per address, no profile created,
// and a folder matching an address stays.
TEST(RemoveServers, WithoutDefaultProfileOrAddressesDoesNothing) {
    {
        Sandbox box;
        write_folder("a", "a.example");
        LogLines log;
        EXPECT_TRUE(remove_servers({"a.example", "b.example"}, log.callback()).empty());
        EXPECT_TRUE(log.lines().empty());
        EXPECT_FALSE(fs::exists(DEFAULT_CONFIG));
        EXPECT_TRUE(fs::exists(domain_config_path("a")));
    }
    {
        Sandbox box;
        box.write_default();
        const ProfileWrites writes;
        LogLines log;
        EXPECT_TRUE(remove_servers({}, log.callback()).empty());
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(box.read_default(), DEFAULT_PROFILE);
        // Accepts 0 and also -1, the answer where writes cannot be counted.
        EXPECT_LE(writes.count(), 0);
    }
}

// An error in the one read, parse or write: it reaches the caller, and nothing of the
// removal has happened, neither in the profile nor in the domain folders nor in the log.
void expect_nothing_removed(const Sandbox& box, const std::string& profile, const LogLines& log) {
    // Callers must have written this profile and the folders "a" and "b" first. The empty log
    // matters as much as the files: a line already sent could not be taken back after the failure.
    EXPECT_EQ(box.read_default(), profile);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(fs::exists(domain_config_path("a")));
    EXPECT_TRUE(fs::exists(domain_config_path("b")));
}

TEST(RemoveServers, AProfileThatDoesNotParseRemovesNothing) {
    Sandbox box;
    // A second element after the root is not well-formed, yet both entries could be cut as text.
    // The whole document therefore has to parse before anything is cut.
    const std::string profile =
        profile_with(entry("A", "a.example") + entry("B", "b.example")) + "<trailing/>";
    box.write_default(profile);
    write_folder("a", "a.example");
    write_folder("b", "b.example");
    LogLines log;
    EXPECT_THROW(remove_servers({"a.example", "b.example"}, log.callback()), ProfileParseError);
    expect_nothing_removed(box, profile, log);
}

#ifdef __linux__
// Root is not held back by file permissions; for a while this thread gives up the
// capabilities that let it through, so a read-only folder stops it as it would a user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        // A user other than root is stopped by permissions anyway, so nothing is changed and
        // active_ stays false.
        if (::geteuid() != 0) {
            return;
        }
        ::syscall(SYS_capget, &header_, saved_);
        // Version 3 of this interface splits the capabilities over two 32-bit structures, and both
        // must be passed back. The three dropped here have numbers below 32, so only the first one
        // changes.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            // Only the effective bit is cleared. The permitted set keeps it, and that is what lets
            // the destructor take the capability back.
            reduced[0].effective &= ~(1u << cap);
        }
        // Restoring is due only if the change took hold.
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (active_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // Process id 0 means the calling thread, so the code under test must run on this same thread
    // to be affected.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A folder that cannot be fully deleted does not undo the cut: the result is still true, the entry
// is gone, and a warning takes the place of the line about the removed folder.
TEST(RemoveServer, FolderThatCannotBeRemovedIsWarnedAboutAndTheRemovalStands) {
    Sandbox box;
    box.write_default(profile_with(entry("A", "shop.example") + entry("B", "other.example")));
    write_folder("shop", "shop.example");
    const fs::path locked = domain_dir("shop") / "locked";
    test_support::write_bytes(locked / "in-use.dat", "x");
    // Without write permission on "locked", the file in it cannot be unlinked, so neither "locked"
    // nor the domain folder above it can go.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    LogLines log;
    bool removed = false;
    {
        WithoutPermissionOverride as_user;
        removed = remove_server("shop.example", log.callback());
    }
    // Restored before the checks, so the folder can be deleted again even if an ASSERT ends the
    // test early.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(removed);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "✅ Сервер 'shop.example' удалён из конфига");
    const std::string warning = "⚠ Не удалось удалить папку " + shown(domain_dir("shop")) + ": ";
    EXPECT_EQ(lines[1].substr(0, warning.size()), warning) << lines[1];
    // The system's reason has to follow the colon; the prefix alone is not enough.
    EXPECT_GT(lines[1].size(), warning.size());
    EXPECT_EQ(addresses(), std::vector<std::string>{"other.example"});
    EXPECT_FALSE(fs::exists(domain_config_path("shop")));  // what could go, went
    EXPECT_TRUE(fs::exists(locked / "in-use.dat"));
}
TEST(RemoveServers, AWriteThatFailsRemovesNothing) {
    Sandbox box;
    const std::string profile = profile_with(entry("A", "a.example") + entry("B", "b.example"));
    box.write_default(profile);
    write_folder("a", "a.example");
    write_folder("b", "b.example");
    // The crash-safe write puts the new text beside the profile first, which a folder
    // that cannot be written to refuses.
    const fs::path folder = DEFAULT_CONFIG.parent_path();
    // Read and search stay allowed, so the profile can still be read and parsed, and the failure
    // comes at the write, the last step that can fail before folders are touched.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    LogLines log;
    {
        WithoutPermissionOverride as_user;
        // The missing address in the middle would normally give a "не найден" line. Even that one
        // must wait for the write, as the empty log shows.
        EXPECT_THROW(remove_servers({"a.example", "missing.example", "b.example"}, log.callback()),
                     platform::Error);
    }
    fs::permissions(folder, fs::perms::owner_all);
    expect_nothing_removed(box, profile, log);
}
#endif

TEST(EditLineEnds, EveryEditLeavesWindowsLineEndsAndKeepsTheByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    // Mixes the kinds of line end: bare "\n" from the helpers, a lone "\r" after the first entry,
    // one "\r\n", and no line end after the root.
    const std::string mixed = bom + "<config>\n" + entry("A", "a.example") + "\r" +
                              entry("B", "b.example") + "  <Login>u</Login>\r\n</config>";
    // Checks both directions: each "\n" needs a "\r" before it and each "\r" a "\n" after it. A
    // lone "\r" at the very end fails too, through the bounds check.
    auto well_ended = [&](const std::string& bytes) {
        EXPECT_EQ(bytes.rfind(bom, 0), 0u);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << i;
            } else if (bytes[i] == '\r') {
                EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << i;
            }
        }
    };
    {
        Sandbox box;
        set_profile_line_end("\r\n");
        box.write_default(mixed);
        ASSERT_TRUE(add_server("C", "c.example", LogLines().callback()));
        well_ended(box.read_default());
        // The backup is held to the same line ends although the file on disk was mixed, so with
        // this setting it is not a byte-for-byte copy of the old profile.
        well_ended(test_support::read_bytes(default_config_backup()));
        EXPECT_EQ(addresses(), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    }
    {
        Sandbox box;
        set_profile_line_end("\r\n");
        box.write_default(mixed);
        // A removal inserts no text of its own, yet the whole file must come out with the chosen
        // line ends, not just the lines near the cut.
        ASSERT_TRUE(remove_server("a.example", LogLines().callback()));
        well_ended(box.read_default());
        EXPECT_EQ(addresses(), std::vector<std::string>{"b.example"});
    }
}

}  // namespace
