/*
 * Builds the strip at the top of the main window: a horizontal row with the emblem, a two-line
 * title box and the settings button. All the work is done in the constructor, and the button's
 * click leaves as a signal, so the header knows nothing of what it opens.
 */
#include "gui/window_header.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/style.h"

namespace gui {

WindowHeader::WindowHeader(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("header"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No role is needed here: the style sheet picks this label by its object name.
    auto* emblem = make_label(this, QStringLiteral("◈"), "emblem");
    QFrame* titlebox = make_frame(this, "titlebox");
    auto* title_layout = new QVBoxLayout(titlebox);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->setSpacing(0);
    auto* title = make_label(titlebox, QStringLiteral("Orvinta"), "title", "title");
    auto* subtitle =
        make_label(titlebox, QStringLiteral("Быстрый доступ к серверам iiko"), "subtitle", "muted");
    title_layout->addWidget(title, 0, Qt::AlignLeft);
    title_layout->addSpacing(1);
    title_layout->addWidget(subtitle, 0, Qt::AlignLeft);
    auto* settings_button = new QPushButton(QStringLiteral("Настройки"), this);
    settings_button->setObjectName(QStringLiteral("settings_button"));
    connect(settings_button, &QPushButton::clicked, this, &WindowHeader::settings_requested);
    layout->addWidget(emblem, 0, Qt::AlignVCenter);
    layout->addSpacing(9);
    // The title box alone has a stretch factor, so it takes the spare width and keeps the button
    // at the right edge.
    layout->addWidget(titlebox, 1);
    layout->addWidget(settings_button, 0, Qt::AlignVCenter);
}

}  // namespace gui
