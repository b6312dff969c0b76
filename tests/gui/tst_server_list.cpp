// The server list: search, color labels and the filter, the selection across
// rebuilds, the status texts of a selection, duplicate addresses, the placeholder row.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>

#include "gui_fixture.h"
#include "gui/colors.h"
#include "gui/server_list_model.h"

using gui_test::Sandbox;
using gui_test::Window;
using Row = std::pair<std::string, std::string>;

namespace {

const std::vector<Row> SEARCH_SERVERS = {
    {"Кафе «Ромашка»", "romashka.iiko.example"}, {"Бистро ёлка", "yolka.iiko.example"},
    {"Straße Grill", "grill.iiko.example"},      {"Бар Елка", "bar.iiko.example"},
    {"STRASSE Kiosk", "kiosk.example.org"},
};

QStringList names_of(const std::vector<Row>& servers, const std::vector<int>& picks) {
    QStringList names;
    for (int i : picks) {
        names << QString::fromStdString(servers[static_cast<std::size_t>(i)].first);
    }
    return names;
}

const QString PLACEHOLDER = QStringLiteral("Серверы не найдены");

}  // namespace

class ServerListTest : public QObject {
    Q_OBJECT

private slots:
    void normalize_color_maps_older_and_lower_case_values_data() {
        QTest::addColumn<QString>("stored");  // "<absent>" for no value
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << "<absent>"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("palette") << "#D9F2E2"
                                 << "#D9F2E2";
        QTest::newRow("palette lower case") << "#d9f2e2"
                                            << "#D9F2E2";
        QTest::newRow("legacy") << "#d4edda"
                                << "#D9F2E2";
        QTest::newRow("legacy upper case") << "#D4EDDA"
                                           << "#D9F2E2";
        QTest::newRow("legacy mixed case") << "#Fff3Cd"
                                           << "#FFF0C2";
        QTest::newRow("legacy red") << "#f8d7da"
                                    << "#FBE0E2";
        QTest::newRow("legacy blue") << "#cce5ff"
                                     << "#DCEBFF";
        QTest::newRow("legacy violet") << "#e2d9f3"
                                       << "#EAE2FF";
        QTest::newRow("any other value") << "teal"
                                         << "TEAL";
    }

    void normalize_color_maps_older_and_lower_case_values() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const std::string value = stored.toStdString();
        const auto result = stored == "<absent>" ? orvinta::normalize_color(std::nullopt)
                                                 : orvinta::normalize_color(value);
        QCOMPARE(QString::fromStdString(result), shown);
        if (stored != "<absent>") {
            QCOMPARE(
                QString::fromStdString(orvinta::normalize_color(nlohmann::ordered_json(value))),
                shown);
        }
    }

    void hand_edited_non_text_colors_count_as_none_or_as_their_text() {
        using json = nlohmann::ordered_json;
        QCOMPARE(orvinta::normalize_color(json(nullptr)), std::string());
        QCOMPARE(orvinta::normalize_color(json(false)), std::string());
        QCOMPARE(orvinta::normalize_color(json(0)), std::string());
        QCOMPARE(orvinta::normalize_color(json::object()), std::string());
        QCOMPARE(orvinta::normalize_color(json(12)), std::string("12"));
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::vector<int>>("shown");
        QTest::newRow("empty shows all in profile order") << "" << std::vector<int>{0, 1, 2, 3, 4};
        QTest::newRow("blanks only show all") << " \t  " << std::vector<int>{0, 1, 2, 3, 4};
        QTest::newRow("letter case and surrounding blanks") << "  РОМАШКА " << std::vector<int>{0};
        QTest::newRow("Unicode blanks around")
            << QString::fromUtf8("\u3000ромашка\u00a0\u001f") << std::vector<int>{0};
        QTest::newRow("ЁЛКА finds ёлка, not Елка") << "ЁЛКА" << std::vector<int>{1};
        QTest::newRow("елка finds Елка, not ёлка") << "елка" << std::vector<int>{3};
        QTest::newRow("ss finds ß and SS") << "strasse" << std::vector<int>{2, 4};
        QTest::newRow("ß finds SS") << "STRAßE" << std::vector<int>{2, 4};
        QTest::newRow("inside the address") << "iiko.exam" << std::vector<int>{0, 1, 2, 3};
        QTest::newRow("address in other case") << "KIOSK.Example" << std::vector<int>{4};
        QTest::newRow("blank inside is kept") << "кафе  «" << std::vector<int>{};
        QTest::newRow("no match") << "nothing" << std::vector<int>{};
    }

    void search() {
        QFETCH(QString, query);
        QFETCH(std::vector<int>, shown);
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        window->search_var.set(query);
        const QStringList expected =
            shown.empty() ? QStringList{PLACEHOLDER} : names_of(SEARCH_SERVERS, shown);
        QCOMPARE(window.row_names(), expected);
    }

    void typing_in_the_search_field_filters_at_every_keystroke() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        Window::type(window->search_entry, QStringLiteral("Ё"));
        QCOMPARE(window->search_var.get(), QStringLiteral("Ё"));
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {1}));
        Window::type(window->search_entry, QStringLiteral("лк"));
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {1}));
        QTest::keyClick(window->search_entry, Qt::Key_Backspace);
        QTest::keyClick(window->search_entry, Qt::Key_Backspace);
        QTest::keyClick(window->search_entry, Qt::Key_Backspace);
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {0, 1, 2, 3, 4}));
    }

    void search_follows_a_replaced_server_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "alpha.example"}, {"Гамма", "gamma.example"}});
        Window window;
        orvinta::App& app = window.app();
        app.search_var.set(QStringLiteral("альф"));
        QCOMPARE(window.row_names(), QStringList{"Альфа"});
        // Read again after an add or a delete: new records in the same places.
        app.set_servers({{"Бета", "beta.example", "443", "https", ""},
                         {"Гамма", "gamma.example", "443", "https", ""},
                         {"Альфа-2", "alpha2.example", "443", "https", ""}});
        QCOMPARE(window.row_names(), QStringList{"Альфа-2"});
        app.search_var.set(QStringLiteral("БЕТ"));
        QCOMPARE(window.row_names(), QStringList{"Бета"});
    }

    void color_filter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "Все" << QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I"};
        QTest::newRow("green: palette, legacy and lower case")
            << "Зелёный" << QStringList{"A", "B", "C", "D"};
        QTest::newRow("red: keyed by name") << "Красный" << QStringList{"E"};
        QTest::newRow("blue: the empty address entry wins") << "Синий" << QStringList{PLACEHOLDER};
        QTest::newRow("no color") << "Без цвета" << QStringList{"F", "G"};
        QTest::newRow("yellow") << "Жёлтый" << QStringList{"H"};
        QTest::newRow("violet, none") << "Фиолетовый" << QStringList{PLACEHOLDER};
    }

    void color_filter() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        Sandbox sandbox;
        sandbox.write_profile({{"A", "a.example"},
                               {"B", "b.example"},
                               {"C", "c.example"},
                               {"D", "d.example"},
                               {"E", "e.example"},
                               {"F", "f.example"},
                               {"G", "g.example"},
                               {"H", "h.example"},
                               {"I", "i.example"}});
        sandbox.write_settings({{"server_colors",
                                 {{"a.example", "#D9F2E2"},
                                  {"b.example", "#d4edda"},
                                  {"c.example", "#D4EDDA"},
                                  {"d.example", "#d9f2e2"},
                                  {"E", "#FBE0E2"},
                                  {"f.example", ""},
                                  {"F", "#DCEBFF"},
                                  {"h.example", "#fff0c2"},
                                  {"i.example", "not-a-color"}}}});
        Window window;
        window->color_filter_var.set(filter);
        QCOMPARE(window.row_names(), shown);
    }

    void rows_carry_their_color_tag_and_tint() {
        Sandbox sandbox;
        sandbox.write_profile({{"Legacy", "legacy.example"},
                               {"By name", "byname.example"},
                               {"Address wins", "wins.example"},
                               {"Odd", "odd.example"}});
        sandbox.write_settings({{"server_colors",
                                 {{"legacy.example", "#cce5ff"},
                                  {"By name", "##eae2ff"},
                                  {"wins.example", ""},
                                  {"Address wins", "#FBE0E2"},
                                  {"odd.example", "#zzz"}}}});
        Window window;
        auto* model = window->tree->model();
        const auto tag = [&](int row) {
            return model->index(row, 0).data(orvinta::ServerListModel::TagRole).toString();
        };
        const auto tint = [&](int row) { return model->index(row, 1).data(Qt::BackgroundRole); };
        QCOMPARE(tag(0), QStringLiteral("color_DCEBFF"));
        QCOMPARE(tint(0).value<QColor>(), QColor("#DCEBFF"));
        QCOMPARE(tag(1), QStringLiteral("color_EAE2FF"));  // leading "#" characters dropped
        QCOMPARE(tag(2), QString());
        QVERIFY(!tint(2).isValid());
        QCOMPARE(tag(3), QStringLiteral("color_ZZZ"));  // not a color: no tint, still labelled
        QVERIFY(!tint(3).isValid());
    }

    void choosing_in_the_filter_box_refilters() {
        Sandbox sandbox;
        sandbox.write_profile({{"Цветной", "c.example"}, {"Простой", "p.example"}});
        sandbox.write_settings({{"server_colors", {{"c.example", "#D9F2E2"}}}});
        Window window;
        window->color_combo->setFocus();
        QTest::keyClick(window->color_combo, Qt::Key_Down);  // "Без цвета"
        QCOMPARE(window->color_filter_var.get(), QStringLiteral("Без цвета"));
        QCOMPARE(window.row_names(), QStringList{"Простой"});
        window->color_filter_var.set(QStringLiteral("Зелёный"));
        QCOMPARE(window->color_combo->currentText(), QStringLiteral("Зелёный"));
        QCOMPARE(window.row_names(), QStringList{"Цветной"});
    }

    void selection_survives_a_rebuild_while_shown_and_is_lost_when_hidden() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({1, 3});
        QCOMPARE(app._selected_addrs(),
                 (std::vector<std::string>{"yolka.iiko.example", "bar.iiko.example"}));

        app.search_var.set(QStringLiteral("iiko"));
        Window::settle();
        QCOMPARE(app._selected_addrs(),
                 (std::vector<std::string>{"yolka.iiko.example", "bar.iiko.example"}));
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбрано серверов: 2"));

        app.search_var.set(QStringLiteral("ёлка"));  // hides "Бар Елка"
        Window::settle();
        QCOMPARE(app._selected_addrs(), std::vector<std::string>{"yolka.iiko.example"});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: Бистро ёлка"));

        app.search_var.set(QString());  // shows it again, unselected
        Window::settle();
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {0, 1, 2, 3, 4}));
        QCOMPARE(app._selected_addrs(), std::vector<std::string>{"yolka.iiko.example"});
    }

    void a_server_list_read_anew_keeps_the_selection_by_server_not_by_place() {
        Sandbox sandbox;
        sandbox.write_profile({{"A", "a.example"}, {"B", "b.example"}, {"C", "c.example"}});
        Window window;
        orvinta::App& app = window.app();
        auto record = [](const char* name, const char* addr) {
            return iiko_core::ServerRecord{name, addr, "443", "https", ""};
        };

        // B deleted: the server that moves into its place is not selected.
        window.select_rows({1});
        app.set_servers({record("A", "a.example"), record("C", "c.example")});
        Window::settle();
        QVERIFY(app._selected_addrs().empty());
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: B"));

        // The last row selected and the list shortened under it.
        window.select_rows({1});
        app.set_servers({record("A", "a.example")});
        Window::settle();
        QVERIFY(app._selected_addrs().empty());

        // A server still listed stays selected wherever it now stands.
        window.select_rows({0});
        app.set_servers({record("Z", "z.example"), record("A", "a.example")});
        Window::settle();
        QCOMPARE(app._selected_addrs(), std::vector<std::string>{"a.example"});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: A"));
    }

    void a_rebuild_shows_the_selection_again_after_other_messages() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({2});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: Straße Grill"));
        // An operation that rebuilds the list and then logs: once it has finished, the
        // restored selection's text is back in the status line; the log keeps the line.
        app.refresh_list();
        app.write_log(std::string("Обновлён цвет серверов: 1"));
        QCOMPARE(app.status_var.get(), QStringLiteral("Обновлён цвет серверов: 1"));
        Window::settle();
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: Straße Grill"));
        QVERIFY(app.log_lines.last().endsWith(QStringLiteral("Обновлён цвет серверов: 1")));
    }

    void status_and_addresses_of_a_selection() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({4, 0});  // selected bottom first
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбрано серверов: 2"));
        QCOMPARE(app._selected_addrs(),
                 (std::vector<std::string>{"romashka.iiko.example", "kiosk.example.org"}));
        window.select_rows({4});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: STRASSE Kiosk"));
        // Clearing the selection leaves the status line as it was.
        window.select_rows({});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: STRASSE Kiosk"));
        QVERIFY(app._selected_addrs().empty());
        // Status texts are not log lines.
        QCOMPARE(app.log_lines.size(), 1);
    }

    void a_click_selects_one_row_and_ctrl_click_adds_one() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        orvinta::App& app = window.app();
        const auto centre = [&](int row) {
            return app.tree->visualRect(app.tree->model()->index(row, 0)).center();
        };
        QTest::mouseClick(app.tree->viewport(), Qt::LeftButton, {}, centre(1));
        QTest::mouseClick(app.tree->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3));
        Window::settle();
        QCOMPARE(app._selected_addrs(),
                 (std::vector<std::string>{"yolka.iiko.example", "bar.iiko.example"}));
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбрано серверов: 2"));
    }

    void individual_mode_selection_loads_the_servers_credentials() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        sandbox.write_settings({{"login_mode", "individual"},
                                {"login", "общий"},
                                {"server_logins", {{"one.example", {{"login", "иван"}}}}}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "server:one.example", "пароль-1");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        QCOMPARE(app.login_var.get(), QStringLiteral("общий"));  // until one is selected

        window.select_rows({0});
        QCOMPARE(app.login_var.get(), QStringLiteral("иван"));
        QCOMPARE(app.password_var.get(), QStringLiteral("пароль-1"));
        QCOMPARE(app.login_entry->text(), QStringLiteral("иван"));

        window.select_rows({1});  // nothing stored: both fields emptied
        QCOMPARE(app.login_var.get(), QString());
        QCOMPARE(app.password_var.get(), QString());

        // Typed values are replaced when a rebuild selects the server again.
        app.login_var.set(QStringLiteral("набрано"));
        app.search_var.set(QStringLiteral("Втор"));
        Window::settle();
        QCOMPARE(app.login_var.get(), QString());
    }

    void unified_mode_selection_changes_only_the_status_line() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        sandbox.write_settings(
            {{"login", "общий"}, {"server_logins", {{"one.example", {{"login", "иван"}}}}}});
        Window window;
        window->password_var.set(QStringLiteral("typed"));
        window.select_rows({0});
        QCOMPARE(window->login_var.get(), QStringLiteral("общий"));
        QCOMPARE(window->password_var.get(), QStringLiteral("typed"));
        QCOMPARE(window->status_var.get(), QStringLiteral("Выбран сервер: Первый"));
    }

    void duplicate_addresses_are_listed_and_kept_apart() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первая запись", "same.example"},
                               {"Другой", "other.example"},
                               {"Вторая запись", "same.example"}});
        Window window;
        orvinta::App& app = window.app();
        QCOMPARE(window.row_names(), (QStringList{"Первая запись", "Другой", "Вторая запись"}));

        window.select_rows({2});
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: Вторая запись"));
        app.search_var.set(QStringLiteral("запись"));
        Window::settle();
        // The second record stays the selected one; the first does not join it.
        QCOMPARE(app.tree->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(app.status_var.get(), QStringLiteral("Выбран сервер: Вторая запись"));
        QCOMPARE(app._selected_addrs(), std::vector<std::string>{"same.example"});

        window.select_rows({0, 1});
        QCOMPARE(app._selected_addrs(), (std::vector<std::string>{"same.example", "same.example"}));
    }

    void the_placeholder_row_is_never_a_server() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        Window window;
        orvinta::App& app = window.app();
        app.search_var.set(QStringLiteral("нет такого"));
        QCOMPARE(window.row_names(), QStringList{PLACEHOLDER});
        const QString status = app.status_var.get();

        const QPoint centre = app.tree->visualRect(app.tree->model()->index(0, 0)).center();
        QTest::mouseClick(app.tree->viewport(), Qt::LeftButton, {}, centre);
        Window::settle();
        QVERIFY(app._selected_addrs().empty());
        QCOMPARE(app.status_var.get(), status);

        // A double click on it asks for a login, which finds no server selected.
        QTest::mouseDClick(app.tree->viewport(), Qt::LeftButton, {}, centre);
        Window::settle();
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Выберите ровно один сервер для входа."));
    }
};

ORVINTA_GUI_TEST_MAIN(ServerListTest)
#include "tst_server_list.moc"
