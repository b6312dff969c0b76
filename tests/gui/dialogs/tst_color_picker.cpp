// The color picker as "🎨 Назначить цвет" opens it on the main window: one plain swatch
// button per label in the palette's order, the choice handed on before the picker
// closes; labels set for several servers, cleared together with an entry under a
// server's name, each change saved in the settings and shown on the rows; nothing at
// all when the picker is closed.
#include <filesystem>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

// The palette's text color and the color of the outlines.
const QString TEXT_COLOR = QStringLiteral("#1D2939");
const QString BORDER_COLOR = QStringLiteral("#DCE4EF");

// The picker "🎨 Назначить цвет" opened on `window`.
QDialog* open(Window& window) {
    window.click("color_button");
    return window.dialog("color_picker");
}

// The picker's label buttons, in the order it made them.
QList<QPushButton*> swatches(QDialog* picker) {
    return picker->findChildren<QPushButton*>(QStringLiteral("swatch_button"));
}

void choose(QDialog* picker, int swatch) {
    QTest::mouseClick(swatches(picker)[swatch], Qt::LeftButton);
    Window::settle();
}

}  // namespace

class TestColorPicker : public QObject {
    Q_OBJECT

private slots:
    void offers_the_palette_as_plain_buttons() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        window.select_rows({0});
        QPointer<QDialog> picker = open(window);
        QVERIFY(picker);
        QCOMPARE(picker->parentWidget(), &window.root());
        QCOMPARE(picker->windowTitle(), QStringLiteral("Цвет серверов"));
        QCOMPARE(picker->windowModality(), Qt::ApplicationModal);
        // Of a fixed size, at least the one it always had.
        QCOMPARE(picker->maximumSize(), picker->minimumSize());
        QVERIFY(picker->width() >= 270 && picker->height() >= 300);
        auto* heading = picker->findChild<QLabel*>(QStringLiteral("color_picker_heading"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("Метка для выбранных серверов"));
        QCOMPARE(heading->property("role").toString(), QStringLiteral("section"));
        // The heading shows whole: as wide as its text in its own font, inside the picker.
        const int text_width =
            heading->fontMetrics().horizontalAdvance(heading->text()) + 2 * heading->margin();
        QVERIFY2(heading->width() >= text_width,
                 qPrintable(QStringLiteral("%1 < %2").arg(heading->width()).arg(text_width)));
        QVERIFY(picker->rect().contains(heading->geometry()));

        const QStringList labels{"Без цвета", "Зелёный", "Жёлтый",
                                 "Красный",   "Синий",   "Фиолетовый"};
        const QStringList colors{"#FFFFFF", "#D9F2E2", "#FFF0C2", "#FBE0E2", "#DCEBFF", "#EAE2FF"};
        const QList<QPushButton*> buttons = swatches(picker);
        QCOMPARE(buttons.size(), labels.size());
        int previous_y = -1;
        for (int i = 0; i < labels.size(); ++i) {
            QPushButton* button = buttons[i];
            QCOMPARE(button->text(), labels[i]);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(button->autoDefault());     // Enter presses the swatch with the focus
            QVERIFY(button->y() > previous_y);  // stacked in the palette's order
            previous_y = button->y();
            // Its swatch, kept under the pointer and while pressed; the palette's text.
            QVERIFY(button->styleSheet().contains(
                QStringLiteral("background-color: %1").arg(colors[i])));
            QVERIFY(!button->styleSheet().contains(QStringLiteral("background-color: #F0F4FA")));
            QVERIFY(button->styleSheet().contains(TEXT_COLOR));
            // Rendered, the swatch is what the button shows.
            const QImage image = button->grab().toImage();
            QCOMPARE(image.pixelColor(image.width() / 2, 3).name(QColor::HexRgb).toUpper(),
                     colors[i]);
            // Only "Без цвета" has an outline in the border color.
            QCOMPARE(button->styleSheet().contains(BORDER_COLOR), i == 0);
        }

        // A label: handed on (saved, shown on the row), then the picker closes.
        choose(picker, 1);
        QVERIFY(picker.isNull());
        QCOMPARE(sandbox.read_settings()["server_colors"],
                 (json{{"alpha.example.com", "#D9F2E2"}}));
        QCOMPARE(window.row_color(0), QColor("#D9F2E2"));
    }

    void applies_the_choice_to_the_selected_servers() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Beta", "beta.example.com"},
                               {"Gamma", "gamma.example.com"}});
        sandbox.write_settings({{"server_colors", {{"Beta", "#FBE0E2"}}}});
        Window window;
        const qsizetype first = window.log_lines().size();

        // Nothing selected: a box instead of the picker.
        QVERIFY(open(window) == nullptr);
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].kind, QStringLiteral("info"));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Цвет сервера"));
        QCOMPARE(window.shown()[0].text,
                 QStringLiteral("Сначала выберите сервер или несколько серверов."));
        QCOMPARE(window.shown()[0].owner, &window.root());
        QCOMPARE(window.row_color(1), QColor("#FBE0E2"));  // by its name, an older entry

        // "Зелёный" for three servers: every address, the name entry left alone; the
        // address entry decides the tint.
        window.select_rows({0, 1, 2});
        QPointer<QDialog> picker = open(window);
        choose(picker, 1);
        QVERIFY(picker.isNull());
        QCOMPARE(sandbox.read_settings()["server_colors"],
                 (json{{"Beta", "#FBE0E2"},
                       {"alpha.example.com", "#D9F2E2"},
                       {"beta.example.com", "#D9F2E2"},
                       {"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(window.messages_after(first),
                 QStringList{QStringLiteral("Обновлён цвет серверов: 3")});
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(window.row_color(row), QColor("#D9F2E2"));
        }
        // The selection stays, and the status line keeps the change's line.
        QCOMPARE(window.selected_rows(), (std::vector<int>{0, 1, 2}));
        QCOMPARE(window.status(), QStringLiteral("Обновлён цвет серверов: 3"));

        // "Без цвета" for Beta takes its entry under the name as well: no tint left.
        window.select_rows({1});
        picker = open(window);
        choose(picker, 0);
        QCOMPARE(sandbox.read_settings()["server_colors"],
                 (json{{"alpha.example.com", "#D9F2E2"}, {"gamma.example.com", "#D9F2E2"}}));
        QVERIFY(!window.row_color(1).isValid());
        QCOMPARE(window.row_color(0), QColor("#D9F2E2"));

        // The same label again still saves and logs.
        std::filesystem::remove(sandbox.settings_file());
        window.select_rows({0});
        picker = open(window);
        choose(picker, 1);
        QCOMPARE(sandbox.read_settings()["server_colors"],
                 (json{{"alpha.example.com", "#D9F2E2"}, {"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(window.messages_after(first).size(), 3);

        // Closed with its close box: no call, no write, no line.
        std::filesystem::remove(sandbox.settings_file());
        window.select_rows({0, 1, 2});
        picker = open(window);
        picker->close();
        Window::settle();
        QVERIFY(picker.isNull());
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
        QCOMPARE(window.messages_after(first).size(), 3);
        QVERIFY(!window.row_color(1).isValid());
    }
};

ORVINTA_GUI_TEST_MAIN(TestColorPicker)
#include "tst_color_picker.moc"
