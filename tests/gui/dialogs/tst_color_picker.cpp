// The color picker: one plain swatch button per label in the palette's order, the
// choice handed on before the picker closes, and, wired as the main window wires it,
// labels set for several servers, cleared together with an entry under a server's
// name, and nothing at all when the picker is closed.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "dialog_fixture.h"
#include "gui/dialogs/color_picker.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "state/settings.h"

using dialog_test::ListWindow;
using dialog_test::Sandbox;
using orvinta::ColorPicker;

class TestColorPicker : public QObject {
    Q_OBJECT

private slots:
    void offers_the_palette_as_plain_buttons() {
        QWidget root;
        root.show();
        std::vector<std::string> chosen;
        QPointer<ColorPicker> picker =
            new ColorPicker(&root, [&](const std::string& color) { chosen.push_back(color); });
        dialog_test::settle();
        QCOMPARE(picker->windowTitle(), QStringLiteral("Цвет серверов"));
        QCOMPARE(picker->windowModality(), Qt::ApplicationModal);
        QCOMPARE(picker->size(), QSize(270, 300));
        QCOMPARE(picker->maximumSize(), QSize(270, 300));
        auto* heading = picker->findChild<QLabel*>();
        QCOMPARE(heading->text(), QStringLiteral("Метка для выбранных серверов"));
        QCOMPARE(heading->property("role").toString(), QStringLiteral("section"));

        const QStringList labels{"Без цвета", "Зелёный", "Жёлтый",
                                 "Красный",   "Синий",   "Фиолетовый"};
        const QStringList swatches{"#FFFFFF", "#D9F2E2", "#FFF0C2",
                                   "#FBE0E2", "#DCEBFF", "#EAE2FF"};
        QCOMPARE(picker->buttons().size(), std::size_t(labels.size()));
        int previous_y = -1;
        for (int i = 0; i < labels.size(); ++i) {
            QPushButton* button = picker->buttons()[std::size_t(i)];
            QCOMPARE(button->text(), labels[i]);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!button->autoDefault());
            QVERIFY(button->y() > previous_y);  // stacked in the palette's order
            previous_y = button->y();
            // Its swatch, kept under the pointer and while pressed; the palette's text.
            QVERIFY(button->styleSheet().contains(
                QStringLiteral("background-color: %1").arg(swatches[i])));
            QVERIFY(!button->styleSheet().contains(QStringLiteral("background-color: #F0F4FA")));
            QVERIFY(button->styleSheet().contains(QLatin1String(orvinta::TEXT)));
            // Rendered, the swatch is what the button shows.
            const QImage image = button->grab().toImage();
            QCOMPARE(image.pixelColor(image.width() / 2, 3).name(QColor::HexRgb).toUpper(),
                     swatches[i]);
            // Only "Без цвета" has an outline in the border color.
            QCOMPARE(button->styleSheet().contains(QLatin1String(orvinta::BORDER)), i == 0);
        }

        QTest::mouseClick(picker->buttons()[1], Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(chosen, (std::vector<std::string>{"#D9F2E2"}));
        QVERIFY(picker.isNull());
    }

    void applies_the_choice_to_the_selected_servers() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Beta", "beta.example.com"},
                               {"Gamma", "gamma.example.com"}});
        ListWindow window;
        window.server_colors = {{"Beta", "#FBE0E2"}};
        const std::vector<std::string> all{"alpha.example.com", "beta.example.com",
                                           "gamma.example.com"};

        // Nothing selected: a box instead of the picker.
        QVERIFY(window.open_color_picker({}) == nullptr);
        QCOMPARE(window.prompter.shown.size(), 1u);
        QCOMPARE(window.prompter.shown[0].kind, QStringLiteral("info"));
        QCOMPARE(window.prompter.shown[0].title, QStringLiteral("Цвет сервера"));
        QCOMPARE(window.prompter.shown[0].text,
                 QStringLiteral("Сначала выберите сервер или несколько серверов."));

        // "Зелёный" for three servers: every address, the name entry left alone.
        QPointer<ColorPicker> picker = window.open_color_picker(all);
        QTest::mouseClick(picker->buttons()[1], Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(picker.isNull());
        QCOMPARE(window.server_colors, (state::SettingsMap{{"Beta", "#FBE0E2"},
                                                        {"alpha.example.com", "#D9F2E2"},
                                                        {"beta.example.com", "#D9F2E2"},
                                                        {"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(window.log_lines, (std::vector<std::string>{"Обновлён цвет серверов: 3"}));
        QCOMPARE(state::load_settings()["server_colors"], window.server_colors);

        // "Без цвета" for Beta takes its entry under the name as well.
        picker = window.open_color_picker({"beta.example.com"});
        QTest::mouseClick(picker->buttons()[0], Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.server_colors, (state::SettingsMap{{"alpha.example.com", "#D9F2E2"},
                                                        {"gamma.example.com", "#D9F2E2"}}));
        QCOMPARE(state::load_settings()["server_colors"], window.server_colors);

        // Closed with its close box: no call, no write, no line.
        const int saves = window.saves;
        picker = window.open_color_picker(all);
        picker->close();
        dialog_test::settle();
        QVERIFY(picker.isNull());
        QCOMPARE(window.saves, saves);
        QCOMPARE(window.log_lines.size(), 2u);
    }
};

ORVINTA_DIALOG_TEST_MAIN(TestColorPicker)
#include "tst_color_picker.moc"
