#include "gui/window_footer.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/style.h"

namespace gui {

WindowFooter::WindowFooter(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("footer"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 8, 18, 12);
    layout->setSpacing(0);
    status_label_ =
        make_label(this, QStringLiteral("Выберите сервер для авторизации"), "status_label");
    status_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Server names and error texts are shown as they are, never read as markup.
    status_label_->setTextFormat(Qt::PlainText);
    status_label_->setAccessibleDescription(QStringLiteral("Строка состояния"));
    login_button_ = new QPushButton(QStringLiteral("Войти в iiko  →"), this);
    login_button_->setObjectName(QStringLiteral("login_button"));
    set_role(login_button_, "primary");
    login_button_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    login_button_->setCursor(Qt::PointingHandCursor);
    // Enter anywhere in the window does what the button does.
    login_button_->setToolTip(QStringLiteral("Enter"));
    connect(login_button_, &QPushButton::clicked, this, &WindowFooter::login_requested);
    layout->addWidget(status_label_, 1, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addWidget(login_button_);
}

std::uint64_t WindowFooter::set_status(const QString& text) {
    status_label_->setText(text);
    // Screen readers learn of the new text as they would of a label's own change.
    QAccessibleEvent changed(status_label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    return ++writings_;
}

QString WindowFooter::status() const {
    return status_label_->text();
}

void WindowFooter::set_login_enabled(bool enabled) {
    login_button_->setEnabled(enabled);
}

}  // namespace gui
