#include "gui/dialogs/access_picker.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/style.h"
#include "gui/window_support.h"

namespace gui {

AccessPicker::AccessPicker(QWidget* parent, const std::vector<std::string>& names,
                           std::size_t count,
                           std::function<void(const std::optional<std::string>& name)> on_select)
    : QDialog(parent), on_select_(std::move(on_select)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("access_picker"));
    setWindowTitle(QStringLiteral("Назначить доступ"));
    setWindowModality(Qt::ApplicationModal);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Доступ для выбранных серверов: %1").arg(count));
    heading->setObjectName(QStringLiteral("access_picker_heading"));
    set_role(heading, "section");
    body->addWidget(heading, 0, Qt::AlignLeft);
    body->addSpacing(6);

    const auto add = [&](const QString& text, std::optional<std::string> name) {
        auto* button = make_button(text, QStringLiteral("access_button"));
        button->setAccessibleName(text);
        body->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, name] { select(name); });
    };
    add(QStringLiteral("Свой"), std::nullopt);
    for (const std::string& name : names) {
        add(qs(name), name);
    }
    if (names.empty()) {
        auto* hint = make_label(this, QStringLiteral("Доступы добавляются в настройках."),
                                "access_picker_hint", "muted");
        body->addWidget(hint, 0, Qt::AlignLeft);
    }
    body->addStretch(1);
    // Enter presses the button with the focus; Esc closes the picker with nothing given.
    set_dialog_keys(*this, nullptr);
    ensurePolished();
    const QSize needed = sizeHint();
    setFixedSize(qMax(270, needed.width()), qMax(160, needed.height()));

    show();
    center_on_parent(this, parent);
}

void AccessPicker::select(const std::optional<std::string>& name) {
    if (on_select_) {
        on_select_(name);
    }
    close();
}

}  // namespace gui
