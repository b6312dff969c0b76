// Deleting servers as the main window wires it to the list rules, on real files: the
// question and its answer, the profile entries, domain folders and color labels of the
// servers actually removed, the settings written, logins left alone, and the error box
// when the profile breaks in the middle.
#include <filesystem>

#include "dialog_fixture.h"
#include "iiko_core/paths.h"
#include "state/settings.h"

using dialog_test::ListWindow;
using dialog_test::Sandbox;

class TestDeleteServers : public QObject {
    Q_OBJECT

private slots:
    void nothing_selected_or_no_answer_changes_nothing() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        std::filesystem::create_directories(iiko_core::domain_dir("alpha") / "config");
        state::save_settings({{"server_colors", {{"alpha.example.com", "#D9F2E2"}}}});
        const std::string profile = sandbox.read_profile();
        const std::string settings = state::format_settings(state::load_settings(), "\n");
        ListWindow window;
        window.server_colors = {{"alpha.example.com", "#D9F2E2"}};

        window.delete_selected({});
        QCOMPARE(window.prompter.shown.size(), 1u);
        QCOMPARE(window.prompter.shown[0].kind, QStringLiteral("info"));
        QCOMPARE(window.prompter.shown[0].title, QStringLiteral("Удаление"));
        QCOMPARE(window.prompter.shown[0].text, QStringLiteral("Сначала выберите сервер(а)."));

        window.prompter.answer_yes = false;
        window.delete_selected({"alpha.example.com", "beta.example.com"});
        QCOMPARE(window.prompter.shown.size(), 2u);
        QCOMPARE(window.prompter.shown[1].kind, QStringLiteral("ask"));
        QCOMPARE(window.prompter.shown[1].title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(window.prompter.shown[1].text,
                 QStringLiteral("Удалить 2 сервер(ов)?\n\nalpha.example.com\nbeta.example.com"
                                "\n\nБудут удалены папки доменов в %APPDATA%\\iiko\\RMS\\."));
        QCOMPARE(window.prompter.shown[1].owner, &window.root());
        QCOMPARE(sandbox.read_profile(), profile);
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("alpha")));
        QCOMPARE(state::format_settings(state::load_settings(), "\n"), settings);
        QCOMPARE(window.saves, 0);
        QVERIFY(window.log_lines.empty());
    }

    void removes_entries_folders_and_colors_and_keeps_logins() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Beta", "beta.example.com"},
                               {"Gamma", "gamma.example.com"}});
        std::filesystem::create_directories(iiko_core::domain_dir("beta") / "config");
        const state::SettingsMap logins = {{"beta.example.com", {{"login", "admin"}}}};
        state::save_settings({{"server_logins", logins}});
        ListWindow window;
        window.server_colors = {{"Alpha", "#FBE0E2"},
                                {"beta.example.com", "#DCEBFF"},
                                {"gamma.example.com", "#D9F2E2"}};
        window.prompter.answer_yes = true;
        window.delete_selected({"alpha.example.com", "beta.example.com"});
        QCOMPARE(dialog_test::addrs_of(window.servers),
                 (std::vector<std::string>{"gamma.example.com"}));
        QVERIFY(!std::filesystem::exists(iiko_core::domain_dir("beta")));
        const state::SettingsMap saved = state::load_settings();
        QCOMPARE(saved["server_colors"], (state::SettingsMap{{"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(saved["server_logins"], logins);
        QCOMPARE(window.redraws, 1);
        QCOMPARE(window.prompter.shown.size(), 1u);  // the question only
    }

    void a_profile_that_breaks_gives_a_box_and_keeps_the_old_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        ListWindow window;
        window.server_colors = {{"alpha.example.com", "#D9F2E2"}, {"Beta", "#DCEBFF"}};
        window.prompter.answer_yes = true;
        window.delete_selected({"alpha.example.com"});
        QCOMPARE(dialog_test::addrs_of(window.servers),
                 (std::vector<std::string>{"beta.example.com"}));
        // The profile breaks before the next delete.
        sandbox.write_raw_profile("<config>\n  <ServersList>\n</config>\n");
        window.delete_selected({"beta.example.com"});
        // The list stays what it was after the first delete; the box says why.
        QCOMPARE(dialog_test::addrs_of(window.servers),
                 (std::vector<std::string>{"beta.example.com"}));
        QCOMPARE(window.prompter.shown.size(), 3u);
        const auto& box = window.prompter.shown[2];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Удаление прервано"));
        QVERIFY(
            box.text.startsWith(QStringLiteral("Не удалось удалить сервер «beta.example.com»")));
        QVERIFY(box.text.contains(QStringLiteral("Удалены:\n—\n\nНе удалены:\nbeta.example.com")));
        QVERIFY(box.text.contains(QStringLiteral("в списке показано прежнее содержимое")));
        // Colors: the removed server's went, the one that failed keeps its own; both
        // deletes wrote the settings.
        QCOMPARE(window.saves, 2);
        QCOMPARE(state::load_settings()["server_colors"], (state::SettingsMap{{"Beta", "#DCEBFF"}}));
    }
};

ORVINTA_DIALOG_TEST_MAIN(TestDeleteServers)
#include "tst_delete_servers.moc"
