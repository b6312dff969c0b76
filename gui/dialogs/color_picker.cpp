#include "gui/dialogs/color_picker.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "state/colors.h"

namespace gui {

namespace {

constexpr const char* NO_COLOR_SWATCH = "#FFFFFF";

// A plain button in its swatch color, the same under the pointer and while pressed.
// Only the button that clears the label shows a thin outline, darker while focused,
// so it stands out against the window as the other swatches do by their color.
QString swatch_style(const std::string& color) {
    const QString swatch = color.empty() ? QLatin1String(NO_COLOR_SWATCH) : qs(color);
    const QString border = color.empty() ? QStringLiteral("1px solid %1").arg(QLatin1String(BORDER))
                                         : QStringLiteral("none");
    QString css = QStringLiteral(
                      "QPushButton { background-color: %1; color: %2; border: %3; "
                      "border-radius: 0px; padding: 7px 12px; text-align: left; }"
                      "QPushButton:hover, QPushButton:pressed { background-color: %1; }")
                      .arg(swatch, QLatin1String(TEXT), border);
    if (color.empty()) {
        css += QStringLiteral("QPushButton:focus { border-color: %1; }").arg(QLatin1String(TEXT));
    }
    return css;
}

}  // namespace

std::vector<ColorChoice> palette_choices() {
    std::vector<ColorChoice> choices;
    for (const state::ColorFilter& filter : state::COLOR_FILTERS) {
        if (!filter.color) {
            continue;  // "Все" filters the list; it is no label
        }
        choices.push_back({qs(filter.label), std::string(*filter.color)});
    }
    return choices;
}

ColorPicker::ColorPicker(QWidget* parent, std::function<void(const std::string& color)> on_select,
                         std::vector<ColorChoice> choices)
    : QDialog(parent), on_select_(std::move(on_select)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("color_picker"));
    setWindowTitle(QStringLiteral("Цвет серверов"));
    setWindowModality(Qt::ApplicationModal);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Метка для выбранных серверов"));
    heading->setObjectName(QStringLiteral("color_picker_heading"));
    set_role(heading, "section");
    body->addWidget(heading, 0, Qt::AlignLeft);
    body->addSpacing(10);

    for (const ColorChoice& choice : choices) {
        auto* button = make_button(choice.label, QStringLiteral("swatch_button"));
        button->setProperty("swatchColor", qs(choice.color));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(swatch_style(choice.color));
        body->addSpacing(2);
        body->addWidget(button);
        body->addSpacing(2);
        connect(button, &QPushButton::clicked, this,
                [this, color = choice.color] { select(color); });
        buttons_.push_back(button);
    }
    body->addStretch(1);
    // Enter presses the swatch with the focus; Esc closes the picker with no label set.
    set_dialog_keys(*this, nullptr);
    // As wide as its heading needs in the style's font (a fixed width cut it), and no
    // narrower or lower than the picker has always been.
    ensurePolished();
    heading->ensurePolished();
    const QSize needed = sizeHint();
    setFixedSize(qMax(270, needed.width()), qMax(300, needed.height()));

    show();
    center_on_parent(this, parent);
}

void ColorPicker::select(const std::string& color) {
    if (on_select_) {
        on_select_(color);
    }
    close();
}

}  // namespace gui
