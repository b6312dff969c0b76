// Deleting servers with "Удалить" on the main window, on real files: the question and
// its answer, the profile entries, domain folders and color labels of the servers
// actually removed, the settings written, logins and stored passwords left alone, the
// list and its count redrawn, and the error box when the profile cannot be edited.
#include <filesystem>

#include "gui_fixture.h"
#include "iiko_core/paths.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

bool lists_addr(const std::string& profile, const std::string& addr) {
    return profile.find("<ServerAddr>" + addr + "</ServerAddr>") != std::string::npos;
}

}  // namespace

class TestDeleteServers : public QObject {
    Q_OBJECT

private slots:
    void nothing_selected_or_no_answer_changes_nothing() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        profile_test::write_domain_profile("alpha",
                                           {"Alpha", "alpha.example.com", "443", "https", ""});
        sandbox.write_settings({{"server_colors", {{"alpha.example.com", "#D9F2E2"}}}});
        const std::string profile = sandbox.read_default();
        Window window;
        const qsizetype first = window.log_lines().size();
        // Read at start; from here on any write would bring the file back.
        std::filesystem::remove(sandbox.settings_file());

        window.click("delete_button");
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].kind, QStringLiteral("info"));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Удаление"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Сначала выберите сервер(а)."));
        QCOMPARE(window.shown()[0].owner, &window.root());

        window.select_rows({0, 1});
        window.click("delete_button");
        QCOMPARE(window.shown().size(), 2u);
        QCOMPARE(window.shown()[1].kind, QStringLiteral("ask"));
        QCOMPARE(window.shown()[1].title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(window.shown()[1].text,
                 QStringLiteral("Удалить 2 сервер(ов)?\n\nalpha.example.com\nbeta.example.com"
                                "\n\nБудут удалены папки доменов в %APPDATA%\\iiko\\RMS\\."));
        QCOMPARE(window.shown()[1].owner, &window.root());
        QCOMPARE(sandbox.read_default(), profile);
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("alpha")));
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
        QCOMPARE(window.messages_after(first), QStringList());
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Beta"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 2"));
        QCOMPARE(window.selected_rows(), (std::vector<int>{0, 1}));
        QCOMPARE(window.row_color(0), QColor("#D9F2E2"));
    }

    void removes_entries_folders_and_colors_and_keeps_logins() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Beta", "beta.example.com"},
                               {"Gamma", "gamma.example.com"}});
        profile_test::write_domain_profile("beta",
                                           {"Beta", "beta.example.com", "443", "https", ""});
        profile_test::write_domain_profile("gamma",
                                           {"Gamma", "gamma.example.com", "443", "https", ""});
        const json logins = {{"beta.example.com", {{"login", "admin"}}}};
        sandbox.write_settings({{"server_logins", logins},
                                {"server_colors",
                                 {{"Alpha", "#FBE0E2"},
                                  {"beta.example.com", "#DCEBFF"},
                                  {"gamma.example.com", "#D9F2E2"}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "server:beta.example.com", "его пароль");
        const auto stored = store->entries();
        Window window(true, std::move(store));
        window.prompter_answers_yes();
        window.select_rows({0, 1});
        window.click("delete_button");

        QCOMPARE(window.shown().size(), 1u);  // the question only
        // The list as read again: one row, the count with it, nothing selected.
        QCOMPARE(window.row_names(), QStringList{"Gamma"});
        QCOMPARE(window.count_text(), QStringLiteral("всего 1"));
        QCOMPARE(window.selected_rows(), std::vector<int>{});
        QCOMPARE(window.row_color(0), QColor("#D9F2E2"));
        // The profile holds the third server only; the removed server's folder is gone,
        // the other's stays.
        const std::string profile = sandbox.read_default();
        QVERIFY(!lists_addr(profile, "alpha.example.com"));
        QVERIFY(!lists_addr(profile, "beta.example.com"));
        QVERIFY(lists_addr(profile, "gamma.example.com"));
        QVERIFY(!std::filesystem::exists(iiko_core::domain_dir("beta")));
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("gamma")));
        // The colors of the removed servers went, under address and name alike; the
        // logins and the stored passwords stay.
        json saved = sandbox.read_settings();
        QCOMPARE(saved["server_colors"], (json{{"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(saved["server_logins"], logins);
        QCOMPARE(window.store().entries(), stored);
    }

    void a_profile_that_breaks_gives_a_box_and_keeps_the_old_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        sandbox.write_settings(
            {{"server_colors", {{"alpha.example.com", "#D9F2E2"}, {"Beta", "#DCEBFF"}}}});
        Window window;
        window.prompter_answers_yes();
        window.select_rows({0});
        window.click("delete_button");
        QCOMPARE(window.row_names(), QStringList{"Beta"});
        QCOMPARE(sandbox.read_settings()["server_colors"], (json{{"Beta", "#DCEBFF"}}));

        // The profile breaks before the next delete.
        sandbox.write_default("<config>\n  <ServersList>\n</config>\n");
        std::filesystem::remove(sandbox.settings_file());
        window.select_rows({0});
        window.click("delete_button");
        // The list stays what it was after the first delete; the box says why.
        QCOMPARE(window.row_names(), QStringList{"Beta"});
        QCOMPARE(window.count_text(), QStringLiteral("всего 1"));
        QCOMPARE(window.shown().size(), 3u);
        const auto& box = window.shown()[2];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Серверы не удалены"));
        QVERIFY(box.text.startsWith(
            QStringLiteral("Профиль клиента Default не изменён, ни один сервер не удалён.")));
        QVERIFY(box.text.contains(QStringLiteral("\n\nНе удалены:\nbeta.example.com")));
        QVERIFY(box.text.contains(QStringLiteral("в списке показано прежнее содержимое")));
        QCOMPARE(box.owner, &window.root());
        // Colors: the removed server's went, the one that failed keeps its own; the
        // failed delete wrote the settings too.
        QCOMPARE(sandbox.read_settings()["server_colors"], (json{{"Beta", "#DCEBFF"}}));
        QCOMPARE(window.row_color(0), QColor("#DCEBFF"));
    }
};

ORVINTA_GUI_TEST_MAIN(TestDeleteServers)
#include "tst_delete_servers.moc"
