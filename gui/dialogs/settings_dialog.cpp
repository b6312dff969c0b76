#include "gui/dialogs/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/style.h"
#include "gui/window_support.h"
#include "iiko_core/text.h"

namespace orvinta {

namespace {

// The dialog's own radio button style: a lighter background than the window's and a
// darker text, the same under the pointer.
const char* const DIALOG_STYLE = R"css(
QRadioButton[role="setting"] {
    background-color: #F4F7FB; color: #18263A; padding: 2px 0px;
}
QRadioButton[role="setting"]:hover { background-color: #F4F7FB; }
)css";

QLabel* heading(const QString& text, int point_size) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: bold;").arg(point_size));
    return label;
}

QCheckBox* check_box(QVBoxLayout* body, const QString& text, bool checked, const QString& name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(checked);
    body->addSpacing(4);
    body->addWidget(box, 0, Qt::AlignLeft);
    body->addSpacing(4);
    return box;
}

QRadioButton* radio(QVBoxLayout* body, const QString& text, const QString& name) {
    auto* button = new QRadioButton(text);
    button->setObjectName(name);
    set_role(button, "setting");
    body->addSpacing(2);
    body->addWidget(button, 0, Qt::AlignLeft);
    body->addSpacing(2);
    return button;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, Prompter& prompter, const SettingsValues& values,
                               OnSave on_save, std::function<void()> on_open_log)
    : QDialog(parent),
      prompter_(prompter),
      on_save_(std::move(on_save)),
      on_open_log_(std::move(on_open_log)),
      initial_login_mode_(values.login_mode) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settings_dialog"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowModality(Qt::NonModal);
    setFixedSize(610, 430);
    setStyleSheet(QLatin1String(DIALOG_STYLE));

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(18, 18, 18, 18);
    body->setSpacing(0);

    body->addWidget(heading(QStringLiteral("Настройки приложения"), 15), 0, Qt::AlignLeft);
    body->addSpacing(15);

    const QString iiko_exe_label_text = QStringLiteral("Путь к BackOffice.exe");
    auto* iiko_exe_label = new QLabel(iiko_exe_label_text);
    body->addWidget(iiko_exe_label, 0, Qt::AlignLeft);
    body->addSpacing(5);
    auto* iiko_exe_row = new QHBoxLayout;
    iiko_exe_row->setSpacing(8);
    iiko_exe_entry_ = new QLineEdit(qs(values.iiko_exe));
    iiko_exe_entry_->setObjectName(QStringLiteral("iiko_exe_entry"));
    iiko_exe_entry_->setAccessibleName(iiko_exe_label_text);
    iiko_exe_label->setBuddy(iiko_exe_entry_);
    auto* browse = make_button(QStringLiteral("Обзор…"), QStringLiteral("browse_button"));
    iiko_exe_row->addWidget(iiko_exe_entry_, 1);
    iiko_exe_row->addWidget(browse);
    body->addLayout(iiko_exe_row);
    body->addSpacing(13);

    close_after_launch_check_ =
        check_box(body, QStringLiteral("Закрывать приложение после запуска iikoOffice"),
                  values.close_after_launch, QStringLiteral("close_after_launch_check"));
    close_existing_backoffice_check_ = check_box(
        body, QStringLiteral("Закрывать открытые iikoOffice перед новым подключением"),
        values.close_existing_backoffice, QStringLiteral("close_existing_backoffice_check"));
    topmost_check_ = check_box(body, QStringLiteral("Поверх всех окон"), values.topmost,
                               QStringLiteral("topmost_check"));

    body->addSpacing(12);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    body->addWidget(separator);
    body->addSpacing(8);

    body->addWidget(heading(QStringLiteral("Учётные данные"), 10), 0, Qt::AlignLeft);
    body->addSpacing(5);
    unified_radio_ = radio(body, QStringLiteral("Единые для всех серверов (по умолчанию)"),
                           QStringLiteral("unified_radio"));
    individual_radio_ = radio(body, QStringLiteral("Индивидуальные для каждого сервера"),
                              QStringLiteral("individual_radio"));
    auto* modes = new QButtonGroup(this);
    modes->addButton(unified_radio_);
    modes->addButton(individual_radio_);
    // A mode from a hand-edited file selects neither button.
    unified_radio_->setChecked(values.login_mode == state::LOGIN_MODE_UNIFIED);
    individual_radio_->setChecked(values.login_mode == state::LOGIN_MODE_INDIVIDUAL);

    body->addStretch(1);
    body->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (on_open_log_) {
        log_button_ = make_button(QStringLiteral("Журнал работы"), QStringLiteral("log_button"));
        buttons->addWidget(log_button_);
        connect(log_button_, &QPushButton::clicked, this, &SettingsDialog::open_log);
    }
    buttons->addStretch(1);
    cancel_button_ = make_button(QStringLiteral("Отмена"), QStringLiteral("cancel_button"));
    save_button_ = make_button(QStringLiteral("Сохранить"), QStringLiteral("save_button"));
    buttons->addWidget(cancel_button_);
    buttons->addWidget(save_button_);
    body->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &SettingsDialog::pick);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
    connect(save_button_, &QPushButton::clicked, this, &SettingsDialog::save);

    show();
    center_on_parent(this, parent);
}

void SettingsDialog::pick() {
    const QString file = prompter_.open_file(this, QString::fromUtf8(PICK_TITLE), QString(),
                                             QString::fromUtf8(PICK_FILTERS));
    if (!file.isEmpty()) {
        iiko_exe_entry_->setText(QDir::toNativeSeparators(file));
    }
}

void SettingsDialog::open_log() {
    if (on_open_log_) {
        on_open_log_();
    }
}

void SettingsDialog::save() {
    SettingsValues values;
    values.iiko_exe = iiko_core::trim_unicode_ws(u8(iiko_exe_entry_->text()));
    values.close_after_launch = close_after_launch_check_->isChecked();
    values.close_existing_backoffice = close_existing_backoffice_check_->isChecked();
    values.topmost = topmost_check_->isChecked();
    if (unified_radio_->isChecked()) {
        values.login_mode = std::string(state::LOGIN_MODE_UNIFIED);
    } else if (individual_radio_->isChecked()) {
        values.login_mode = std::string(state::LOGIN_MODE_INDIVIDUAL);
    } else {
        values.login_mode = initial_login_mode_;
    }
    if (on_save_) {
        on_save_(values);
    }
    close();
}

}  // namespace orvinta
