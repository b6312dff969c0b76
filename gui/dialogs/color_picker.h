#pragma once
// The modal picker of a color label for the selected servers: one plain button per
// label of the palette ("Все", the filter's entry, is not offered).
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class QPushButton;

namespace gui {

struct ColorChoice {
    QString label;
    std::string color;  // "#RRGGBB"; empty for "Без цвета"
};

// The palette's labels after "Все", in the palette's order.
std::vector<ColorChoice> palette_choices();

class ColorPicker : public QDialog {
    Q_OBJECT

public:
    // Builds the picker on `parent`, shows it and returns at once; it takes the
    // program's input while open and is deleted once closed. `on_select` gets the
    // chosen color (empty to clear); closing the picker otherwise calls nothing.
    ColorPicker(QWidget* parent, std::function<void(const std::string& color)> on_select,
                std::vector<ColorChoice> choices = palette_choices());

    // A label button: on_select with its color, then the picker closes.
    void select(const std::string& color);

    // The label buttons, in the palette's order.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

private:
    std::function<void(const std::string&)> on_select_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace gui
