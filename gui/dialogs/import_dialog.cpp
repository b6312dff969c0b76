#include "gui/dialogs/import_dialog.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/style.h"
#include "gui/window_support.h"

namespace gui {

namespace {

// The name column fits the longest name, but is never narrower than it always was nor
// so wide that the address and what will happen are pushed out of the dialog; a name
// longer than that is whole in its tooltip.
constexpr int NAME_MIN_WIDTH = 160;
constexpr int NAME_MAX_WIDTH = 420;

}  // namespace

ImportDialog::ImportDialog(QWidget* parent, state::ImportPlan plan, const QString& file,
                           OnAdd on_add)
    : QDialog(parent), plan_(std::move(plan)), on_add_(std::move(on_add)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("import_dialog"));
    setWindowTitle(qs(state::IMPORT_TITLE));
    setWindowModality(Qt::ApplicationModal);
    setMinimumSize(700, 380);
    resize(900, 540);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(18, 18, 18, 18);
    body->setSpacing(0);

    auto* title = new QLabel(qs(state::IMPORT_TITLE));
    set_role(title, "title");
    body->addWidget(title, 0, Qt::AlignLeft);
    body->addSpacing(6);
    // The file as the user chose it; a path is never markup.
    auto* file_label = new QLabel(file);
    file_label->setObjectName(QStringLiteral("import_file"));
    file_label->setTextFormat(Qt::PlainText);
    file_label->setWordWrap(true);
    body->addWidget(file_label);
    body->addSpacing(10);

    rows_ = new QTreeWidget;
    rows_->setObjectName(QStringLiteral("import_rows"));
    rows_->setAccessibleName(QStringLiteral("Серверы из файла"));
    rows_->setColumnCount(COLUMNS);
    rows_->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Адрес"),
                            QStringLiteral("Протокол"), QStringLiteral("Порт"),
                            QStringLiteral("Путь"), QStringLiteral("Что будет")});
    rows_->setRootIsDecorated(false);
    rows_->setItemsExpandable(false);
    rows_->setUniformRowHeights(true);  // keeps thousands of rows cheap
    rows_->setAllColumnsShowFocus(true);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows to look at and tick, never to edit: Enter is the dialog's ("Добавить"), Space
    // still ticks the row.
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->header()->setStretchLastSection(true);
    rows_->header()->resizeSection(ADDR, 180);
    rows_->header()->resizeSection(PROTOCOL, 90);
    rows_->header()->resizeSection(PORT, 65);
    rows_->header()->resizeSection(PATH, 75);
    fill_rows();
    fit_name_column();
    body->addWidget(rows_, 1);
    body->addSpacing(8);

    foot_ = new QLabel;
    foot_->setObjectName(QStringLiteral("import_foot"));
    foot_->setTextFormat(Qt::PlainText);
    body->addWidget(foot_, 0, Qt::AlignLeft);
    body->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    cancel_button_ = make_button(QStringLiteral("Отмена"), QStringLiteral("cancel_button"));
    import_button_ = make_button(QStringLiteral("Добавить"), QStringLiteral("import_button"));
    set_role(import_button_, "primary");
    buttons->addWidget(cancel_button_);
    buttons->addWidget(import_button_);
    buttons->addStretch(1);
    body->addLayout(buttons);

    update_foot();
    connect(rows_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == NAME) {
            update_foot();
        }
    });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
    connect(import_button_, &QPushButton::clicked, this, &ImportDialog::submit);
    set_dialog_keys(*this, import_button_);

    show();
    center_on_parent(this, parent);
    // Arrows and Space go through the rows and their check boxes.
    rows_->setFocus();
    if (rows_->topLevelItemCount() > 0) {
        rows_->setCurrentItem(rows_->topLevelItem(0));
    }
}

void ImportDialog::fill_rows() {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(plan_.rows.size()));
    for (const state::ImportRow& row : plan_.rows) {
        auto* item = new QTreeWidgetItem;
        // A row that is skipped shows the file's values, the others the server to add.
        const bool made = row.action != state::ImportAction::SKIPPED;
        item->setText(NAME, qs(row.entry.name));
        item->setToolTip(NAME, item->text(NAME));
        item->setText(ADDR, qs(made ? row.server.addr : row.entry.addr));
        item->setToolTip(ADDR, item->text(ADDR));
        item->setText(PROTOCOL, qs(made ? row.server.protocol : row.entry.protocol));
        item->setText(PORT, qs(made ? row.server.port : row.entry.port));
        item->setText(PATH, qs(made ? row.server.server_sub_url : row.entry.path));
        item->setText(STATUS, qs(state::import_status(row)));
        item->setToolTip(STATUS, item->text(STATUS));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (row.action == state::ImportAction::ADD) {
            flags |= Qt::ItemIsUserCheckable;
        }
        item->setFlags(flags);
        item->setCheckState(NAME,
                            row.action == state::ImportAction::ADD ? Qt::Checked : Qt::Unchecked);
        items.push_back(item);
    }
    rows_->addTopLevelItems(items);
}

void ImportDialog::fit_name_column() {
    // The longest name of all the rows (Qt's own fit looks at some rows only), measured
    // with its check box as the view draws it.
    const QFontMetrics metrics = rows_->fontMetrics();
    int widest = -1;
    int widest_advance = -1;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        const int advance = metrics.horizontalAdvance(rows_->topLevelItem(i)->text(NAME));
        if (advance > widest_advance) {
            widest = i;
            widest_advance = advance;
        }
    }
    int width = rows_->header()->sectionSizeHint(NAME);
    if (widest >= 0) {
        const QModelIndex index = rows_->model()->index(widest, NAME);
        width = std::max(width, rows_->sizeHintForIndex(index).width());
    }
    rows_->header()->resizeSection(NAME, std::clamp(width, NAME_MIN_WIDTH, NAME_MAX_WIDTH));
}

std::vector<std::size_t> ImportDialog::chosen() const {
    std::vector<std::size_t> places;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        if (rows_->topLevelItem(i)->checkState(NAME) == Qt::Checked) {
            places.push_back(static_cast<std::size_t>(i));
        }
    }
    return places;
}

// Recounts all rows on each change, so there is no separate counter to keep in step with the check
// boxes.
void ImportDialog::update_foot() {
    const std::size_t checked = chosen().size();
    foot_->setText(qs(state::import_foot(checked, plan_.rows.size())));
    // Nothing to add: only "Отмена" has anything to do.
    import_button_->setEnabled(checked > 0);
}

// Public, so it can be called without the button; the empty selection is therefore tested here as
// well as through the disabled button.
void ImportDialog::submit() {
    const std::vector<std::size_t> places = chosen();
    if (places.empty()) {
        return;
    }
    // When the callback returns false, or none was given, the dialog stays open with its check
    // marks intact.
    if (on_add_ && on_add_(plan_, places, this)) {
        close();
    }
}

}  // namespace gui
