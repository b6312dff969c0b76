#pragma once
// The modal picker of a named credential ("Доступ") for the selected servers: "Свой"
// (each server's own login and password) and one button per named credential.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;

namespace gui {

class AccessPicker : public QDialog {
    Q_OBJECT

public:
    // Builds the picker on `parent` for `count` servers, shows it and returns at once; it
    // takes the program's input while open and is deleted once closed. `on_select` gets
    // the chosen name (none for "Свой"); closing the picker otherwise calls nothing.
    AccessPicker(QWidget* parent, const std::vector<std::string>& names, std::size_t count,
                 std::function<void(const std::optional<std::string>& name)> on_select);

    // A button: on_select with its name, then the picker closes.
    void select(const std::optional<std::string>& name);

private:
    std::function<void(const std::optional<std::string>&)> on_select_;
};

}  // namespace gui
