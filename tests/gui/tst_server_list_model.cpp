// The server list's model on its own: checked generically by Qt's model tester through
// every kind of rebuild, and for what its rows carry (names, tags, tints, the
// placeholder row that is never a server).
#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

#include "gui/server_list_model.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "server_records.h"
#include "state/colors.h"
#include "state/server_checker.h"

using gui::ServerListModel;
using json = nlohmann::ordered_json;

using test_support::servers_of;

// Each test fills a model of its own directly, without a window or a view. Colors and records
// arrive by separate calls, and each call also passes the search text and the filter, so the rows
// are worked out anew each time.
class ServerListModelTest : public QObject {
    Q_OBJECT

private slots:
    void stays_a_sound_model_through_every_rebuild() {
        ServerListModel model;
        // The tester is attached while the model is still empty, so it watches each later change
        // and turns a broken model rule into a test failure. Declared after the model, it is
        // destroyed before it.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The colors are set before there are any records, which the model has to accept. "#zzz"
        // is no valid color, and its server must still be listed.
        model.set_colors({{"a.example", "#D9F2E2"}, {"c.example", "#zzz"}}, "", "Все");
        model.set_records(
            servers_of({{"Альфа", "a.example"}, {"Бета", "b.example"}, {"Гамма", "c.example"}}), "",
            "Все");
        QCOMPARE(model.rowCount(), 3);
        model.show("нет такого", "Все");
        QCOMPARE(model.rowCount(), 1);  // the placeholder
        // Only a.example is green, so one row is left. The count is 1 for the placeholder too,
        // which is why is_placeholder() has to tell the two cases apart.
        model.show("", "Зелёный");
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.is_placeholder(0));
        // An outcome changes its rows only: none while its server is hidden.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        state::CheckOutcome silent;
        silent.why = "соединение отклонено";
        // The green filter hides c.example, so its outcome has no row to repaint and no signal may
        // be sent. The same outcome for the visible a.example sends exactly one.
        model.record_outcome({"https", "c.example", "443", "/resto"}, silent);
        QCOMPARE(changed.size(), 0);
        model.record_outcome({"https", "a.example", "443", "/resto"}, silent);
        QCOMPARE(changed.size(), 1);
        // The first two arguments of dataChanged are the top left and bottom right cells. Here
        // they span row 0 from NAME to VERSION, so views repaint the whole row and nothing else.
        QCOMPARE(changed.front().at(0).toModelIndex(), model.index(0, ServerListModel::NAME));
        QCOMPARE(changed.front().at(1).toModelIndex(), model.index(0, ServerListModel::VERSION));
        // The list read anew, longer and shorter, under the same model.
        model.set_records(servers_of({{"Дельта", "d.example"}}), "", "Все");
        QCOMPARE(model.rowCount(), 1);
        // An empty list gives the placeholder row as well, not zero rows, the same as a search
        // without a match.
        model.set_records({}, "", "Все");
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.is_placeholder(0));
    }

    void rows_carry_names_addresses_tags_and_tints() {
        const std::vector<iiko_core::ServerRecord> servers =
            servers_of({{"Legacy", "legacy.example"},
                        {"By name", "byname.example"},
                        {"Address wins", "wins.example"},
                        {"Odd", "odd.example"}});
        // Colors may be keyed by address or by name, and the address is looked up first. For
        // wins.example the address entry is empty and still beats the red stored under "Address
        // wins", so row 2 has neither tag nor tint.
        const json colors = {{"legacy.example", "#cce5ff"},
                             {"By name", "##eae2ff"},
                             {"wins.example", ""},
                             {"Address wins", "#FBE0E2"},
                             {"odd.example", "#zzz"}};
        ServerListModel model;
        model.set_colors(colors, "", "Все");
        model.set_records(servers, "", "Все");
        const auto tag = [&](int row) {
            return model.index(row, 0).data(ServerListModel::TagRole).toString();
        };
        const auto tint = [&](int row) { return model.index(row, 1).data(Qt::BackgroundRole); };
        QCOMPARE(model.index(0, ServerListModel::NAME).data().toString(), QStringLiteral("Legacy"));
        QCOMPARE(model.index(0, ServerListModel::ADDR).data().toString(),
                 QStringLiteral("legacy.example"));
        // The stored "#cce5ff" is an older value that is shown as its present one, DCEBFF. The tag
        // is "color_" plus the hex digits in capitals, and the tint is the same color.
        QCOMPARE(tag(0), QStringLiteral("color_DCEBFF"));
        QCOMPARE(tint(0).value<QColor>(), QColor("#DCEBFF"));
        QCOMPARE(tag(1), QStringLiteral("color_EAE2FF"));  // leading "#" characters dropped
        QCOMPARE(tag(2), QString());
        // A row without a usable color returns an invalid QVariant, which leaves the background to
        // the view. A default QColor in its place would count as a value.
        QVERIFY(!tint(2).isValid());
        QCOMPARE(tag(3), QStringLiteral("color_ZZZ"));  // not a color: no tint, still labelled
        QVERIFY(!tint(3).isValid());
        // server_index() goes from a row to a place in the records and row_of_server() goes back.
        // With no search or filter both numbers are equal, as for row 3 and row 2 here.
        QCOMPARE(servers.at(model.server_index(3).value()).addr, std::string("odd.example"));
        QCOMPARE(model.row_of_server(2), 2);
    }

    void the_placeholder_row_is_muted_and_never_a_server() {
        const std::vector<iiko_core::ServerRecord> servers = servers_of({{"Один", "one.example"}});
        ServerListModel model;
        // "нет" does not occur in "Один" or one.example, so a list that does hold a server still
        // shows just the placeholder.
        model.set_records(servers, "нет", "Все");
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Серверы не найдены"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Измените поиск или фильтр"));
        QCOMPARE(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(gui::MUTED));
        QCOMPARE(model.index(0, 0).data(ServerListModel::TagRole).toString(),
                 QStringLiteral("empty"));
        // Without the selectable flag a view cannot put this row into a selection, so it never
        // reaches code that acts on selected servers.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable));
        QVERIFY(!model.server_index(0).has_value());
        // Server 0 exists but is hidden. The answer is -1 and not 0, although row 0 exists,
        // because that row is the placeholder.
        QCOMPARE(model.row_of_server(0), -1);
        QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    }

    void every_cell_of_a_row_shows_its_servers_version_in_a_tooltip() {
        const std::vector<iiko_core::ServerRecord> servers = {
            {"Старый", "old.example", "443", "https", "8.4.6023.0"},
            {"Без версии", "plain.example", "443", "https", ""}};
        ServerListModel model;
        model.set_records(servers, "", "Все");
        // The tooltip belongs to the row, so each column must give the same text. The first record
        // carries a version from the profile; the second has an empty one and gets the text for
        // that case.
        for (int column :
             {ServerListModel::NAME, ServerListModel::ADDR, ServerListModel::VERSION}) {
            QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Версия сервера: 8.4.6023.0 (из профиля клиента)"));
            QCOMPARE(model.index(1, column).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Версия сервера не указана"));
        }
    }

    // The version cell's mark is an icon; a screen reader hears the version and what the
    // mark means, the other cells their text.
    void the_version_cell_is_named_with_what_its_mark_means() {
        const std::vector<iiko_core::ServerRecord> servers = {
            {"Старый", "old.example", "443", "https", "8.4.6023.0"},
            {"Без версии", "plain.example", "443", "https", ""}};
        ServerListModel model;
        model.set_records(servers, "", "Все");
        const auto name = [&](int row, int column) {
            return model.index(row, column).data(Qt::AccessibleTextRole).toString();
        };
        // No check has been recorded yet, so the text gives the profile's version and says where
        // it comes from.
        QCOMPARE(name(0, ServerListModel::VERSION),
                 QStringLiteral("8.4.6023.0 (из профиля клиента)"));
        QCOMPARE(name(1, ServerListModel::VERSION), QStringLiteral("версия не указана"));
        QCOMPARE(name(0, ServerListModel::NAME), QStringLiteral("Старый"));

        state::CheckOutcome running;
        running.kind = state::CheckOutcome::Kind::ANSWERED;
        // The page reports 9.1.1012.7 while the profile says 8.4.6023.0, so the checks below can
        // tell which of the two is shown.
        running.page = {"9.1.1012.7", std::string(iiko_core::SERVER_RUNNING), "Старый", "default"};
        // The outcome is matched to its row by the target, so the target is built from the same
        // record the model was given.
        model.record_outcome(state::check_target(servers[0]), running);
        state::CheckOutcome silent;
        silent.why = "соединение отклонено";
        model.record_outcome(state::check_target(servers[1]), silent);
        // The answered version replaces the one from the profile, and the note on its origin gives
        // way to the state of the server. A server that did not answer keeps its earlier text and
        // gains the state.
        QCOMPARE(name(0, ServerListModel::VERSION), QStringLiteral("9.1.1012.7, сервер работает"));
        QCOMPARE(name(1, ServerListModel::VERSION),
                 QStringLiteral("версия не указана, сервер не отвечает"));
        // The visible cell holds the bare version; the meaning of the mark is added to the
        // accessible text alone.
        QCOMPARE(model.index(0, ServerListModel::VERSION).data().toString(),
                 QStringLiteral("9.1.1012.7"));
    }
};

// Supplies main() with the application object and runs the private slots as tests in the order
// they are declared.
QTEST_MAIN(ServerListModelTest)
#include "tst_server_list_model.moc"
