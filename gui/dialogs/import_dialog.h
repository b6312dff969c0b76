#pragma once
// The preview of an import: one row for each server the file holds, with what will
// happen to it ("добавить", checked; "уже в списке" and "пропущен: …", which cannot be
// checked), and a foot that counts the rows checked as they change. "Добавить" hands the
// checked rows to `on_add`, which decides whether the dialog closes; "Отмена" and Esc
// close it with nothing handed back. Enter anywhere in it, the rows included, is
// "Добавить"; Space ticks the current row.
#include <cstddef>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "state/server_import.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace gui {

class ImportDialog : public QDialog {
    Q_OBJECT

public:
    // Gets the plan, the places in plan.rows of the rows checked, in order, and the
    // dialog (the owner of any box it shows); true when the dialog may close.
    using OnAdd = std::function<bool(const state::ImportPlan& plan,
                                     const std::vector<std::size_t>& chosen, QWidget* dialog)>;

    // The columns of the rows.
    enum Column { NAME, ADDR, PROTOCOL, PORT, PATH, STATUS, COLUMNS };

    // Builds the dialog for `plan`, read from `file` (shown as it is), on `parent`,
    // shows it and returns at once; the dialog takes the program's input while it is
    // open and is deleted once closed.
    ImportDialog(QWidget* parent, state::ImportPlan plan, const QString& file, OnAdd on_add);

    // The places of the rows checked, top to bottom.
    std::vector<std::size_t> chosen() const;

    // "Добавить": the checked rows to on_add.
    void submit();

private:
    void fill_rows();
    void fit_name_column();
    void update_foot();

    state::ImportPlan plan_;
    OnAdd on_add_;
    QTreeWidget* rows_ = nullptr;
    QLabel* foot_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace gui
