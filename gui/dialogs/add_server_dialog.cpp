#include "gui/dialogs/add_server_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "state/server_list_actions.h"

namespace gui {

namespace {

// The label and the entry are created without a parent. Adding them to a layout already set on a
// widget gives them their owner, so `body` must be installed first.
QLineEdit* labelled_entry(QVBoxLayout* body, const QString& label_text, int below) {
    auto* label = new QLabel(label_text);
    label->setTextFormat(Qt::PlainText);
    body->addWidget(label, 0, Qt::AlignLeft);
    body->addSpacing(3);
    auto* entry = new QLineEdit;
    entry->setAccessibleName(label_text);
    label->setBuddy(entry);
    body->addWidget(entry);
    body->addSpacing(below);
    return entry;
}

}  // namespace

AddServerDialog::AddServerDialog(QWidget* parent, Prompter& prompter, OnAdd on_add,
                                 Targets targets)
    : QDialog(parent), prompter_(prompter), on_add_(std::move(on_add)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("add_server_dialog"));
    setWindowTitle(QStringLiteral("Добавить сервер"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(500, targets.ask ? 350 : 310);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(18, 18, 18, 18);
    body->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Новый сервер"));
    set_role(title, "title");
    body->addWidget(title, 0, Qt::AlignLeft);
    body->addSpacing(14);

    name_entry_ = labelled_entry(body, QStringLiteral("Название"), 9);
    name_entry_->setObjectName(QStringLiteral("name_entry"));
    addr_entry_ = labelled_entry(
        body, QStringLiteral("Адрес (например, %1)").arg(QLatin1String(EXAMPLE_HOST)), 12);
    addr_entry_->setObjectName(QStringLiteral("addr_entry"));
    if (targets.ask) {
        body->addSpacing(10);
        auto* where = new QHBoxLayout;
        where->setSpacing(16);
        auto* to_own = new QRadioButton(QStringLiteral("В мой список"), this);
        to_own->setObjectName(QStringLiteral("to_own_radio"));
        to_own->setChecked(true);
        to_team_ = new QRadioButton(QStringLiteral("В список команды"), this);
        to_team_->setObjectName(QStringLiteral("to_team_radio"));
        if (!targets.team_unavailable.isEmpty()) {
            to_team_->setEnabled(false);
            to_team_->setToolTip(targets.team_unavailable);
        }
        where->addWidget(to_own);
        where->addWidget(to_team_);
        where->addStretch(1);
        body->addLayout(where);
    }

    body->addStretch(1);
    body->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    cancel_button_ = make_button(QStringLiteral("Отмена"), QStringLiteral("cancel_button"));
    save_button_ = make_button(QStringLiteral("Сохранить"), QStringLiteral("save_button"));
    set_role(save_button_, "primary");
    buttons->addWidget(cancel_button_);
    buttons->addWidget(save_button_);
    buttons->addStretch(1);
    body->addLayout(buttons);

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
    connect(save_button_, &QPushButton::clicked, this, &AddServerDialog::submit);
    set_dialog_keys(*this, save_button_);

    show();
    center_on_parent(this, parent);
    name_entry_->setFocus();
}

void AddServerDialog::submit() {
    const state::NewServer checked =
        state::check_new_server(u8(name_entry_->text()), u8(addr_entry_->text()));
    if (checked.refusal) {
        show_box(prompter_, this, *checked.refusal);
        return;
    }
    const Target target = to_team_ && to_team_->isChecked() ? Target::TEAM : Target::OWN;
    if (on_add_ && on_add_(checked.server, target, this)) {
        close();
    }
}

}  // namespace gui
