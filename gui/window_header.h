#pragma once
// The main window's header: the emblem, the program's name with its subtitle, and the
// button "Настройки".
#include <QFrame>

namespace gui {

class WindowHeader : public QFrame {
    Q_OBJECT

public:
    explicit WindowHeader(QWidget* parent = nullptr);

signals:
    void settings_requested();
};

}  // namespace gui
