/*
 * Builds the card with the search field, the filters, the action buttons and the server table, and
 * carries the selection over each rebuild of the table. A change of search, filter, records,
 * colors or team takes one path: selection_keys() remembers the selected records by key, the model
 * rebuilds its rows, and reselect() finds those records again and updates the count. That order
 * matters, since rows and places mean something only for the list they were built from. The
 * buttons and menus do no work themselves but emit signals. Selection changes are gathered into
 * one queued report, which select_server() and request_menu_by_key() bring forward.
 */
#include "gui/server_list_panel.h"

#include <algorithm>
#include <functional>
#include <string>

#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionComboBox>

#include "gui/search_keys.h"
#include "gui/server_list_model.h"
#include "gui/server_tree_view.h"
#include "gui/style.h"
#include "gui/window_shortcuts.h"
#include "gui/window_support.h"
#include "state/check_texts.h"
#include "state/colors.h"
#include "state/server_filter.h"
#include "state/server_link.h"

namespace gui {

// The count beside the list's title: as wide as the widest text it can show for the
// servers listed, measured in the font it has now, so the search field beside it stays
// put whatever the count says, also after a change of the font or the style.
class ServerListPanel::CountLabel : public QLabel {
public:
    explicit CountLabel(QWidget* parent) : QLabel(parent) {
        // With a fixed horizontal policy the layout takes the width of sizeHint() as it is and
        // neither stretches nor squeezes the label.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    void set_total(std::size_t total) {
        // Layouts keep the size hint they last asked for, so a new total has to announce itself.
        // An unchanged one is skipped, because show_count() comes by here on each keystroke.
        if (total != total_) {
            total_ = total;
            updateGeometry();
        }
    }

    QSize sizeHint() const override { return {widest(), QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        return {widest(), QLabel::minimumSizeHint().height()};
    }

private:
    // Each count has at most the total's digits; the widest of them is one digit over
    // and over, whichever digit is the widest in this font.
    int widest() const {
        const QFontMetrics metrics = fontMetrics();
        const std::size_t digits = std::to_string(total_).size();
        int width = 0;
        for (char digit = '1'; digit <= '9'; ++digit) {
            // A total of 250 has three digits, so 111, 222 and so on up to 999 are measured. The
            // digit 0 is left out of the loop: "000" would be read as plain 0 and measured as one
            // digit.
            const std::size_t n = std::stoull(std::string(digits, digit));
            // Measured are the count without a search, the count with one (the dash) and the
            // progress of a check, since show_count() can put each of them in this label.
            for (const std::string& text :
                 {state::list_count_text(n, n, "", state::ALL_COLORS_LABEL),
                  state::list_count_text(n, n, "-", state::ALL_COLORS_LABEL),
                  state::check_count_text(n, n)}) {
                width = std::max(width, metrics.horizontalAdvance(qs(text)));
            }
        }
        const QMargins margins = contentsMargins();
        // QLabel's own margin() lies on both sides of the text, inside the contents margins, so it
        // counts twice.
        return width + margins.left() + margins.right() + 2 * margin();
    }

    std::size_t total_ = 0;
};

ServerListPanel::ServerListPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("list_card"));
    set_role(this, "card");
    auto* card_layout = new QVBoxLayout(this);
    card_layout->setContentsMargins(14, 12, 14, 12);
    card_layout->setSpacing(0);

    QFrame* toolbar = make_frame(this, "toolbar", "card");
    // This runs before model_ and view_ are created, although it connects handlers that use both.
    // The controls are therefore filled and set before they are connected; a value changed after
    // its connect in there would reach refresh() too early.
    build_toolbar(toolbar);
    card_layout->addWidget(toolbar);
    card_layout->addSpacing(10);

    QFrame* actions = make_frame(this, "actions", "card");
    build_actions(actions);
    card_layout->addWidget(actions);
    card_layout->addSpacing(10);

    QFrame* table_wrap = make_frame(this, "table_wrap", "card");
    auto* wrap_layout = new QHBoxLayout(table_wrap);
    wrap_layout->setContentsMargins(0, 0, 0, 0);
    wrap_layout->setSpacing(0);
    model_ = new ServerListModel(this);
    view_ = new ServerTreeView(model_, table_wrap);
    wrap_layout->addWidget(view_, 1);
    card_layout->addWidget(table_wrap, 1);

    // The selection model belongs to the model the view has now. Another setModel() on the view
    // would bring a new one and leave this connection on the old.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ServerListPanel::schedule_selection_report);
    on_double_click(view_->viewport(), [this] { emit login_requested(); });
    // Needs the search field from build_toolbar() as well as the view and the model, so it can
    // only be made here.
    keys_ = new SearchKeys(this, search_edit_, view_, model_);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // An item view gives this position in the coordinates of its viewport, not of its frame,
        // so the viewport has to map it.
        emit menu_requested(view_->viewport()->mapToGlobal(position));
    });
    // The search field is the list's quick switcher: the menu keys there open the rows'
    // menu too (its own menu stays on the right click).
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(key, this);
        // The keys count while the focus is on the panel or anything inside it, and stay free for
        // the rest of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ServerListPanel::request_menu_by_key);
    }

    // Called directly and not through refresh(), as there is no selection to remember yet.
    model_->show("", state::ALL_COLORS_LABEL);
    show_count();
    // Row heights taken before the style sheet applies would stay too small.
    view_->ensurePolished();
}

void ServerListPanel::build_toolbar(QWidget* toolbar) {
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = make_label(toolbar, QStringLiteral("Серверы"), "list_heading", "section");
    // How many servers are listed, or shown of them; its text is its accessible name.
    count_label_ = new CountLabel(toolbar);
    count_label_->setObjectName(QStringLiteral("list_count"));
    set_role(count_label_, "card_muted");
    count_label_->setTextFormat(Qt::PlainText);
    count_label_->setAccessibleDescription(QStringLiteral("Число серверов"));
    auto* search_label = make_label(toolbar, QStringLiteral("Поиск"), "search_label", "card");
    search_edit_ = new QLineEdit(toolbar);
    search_edit_->setObjectName(QStringLiteral("search_entry"));
    search_edit_->setAccessibleName(QStringLiteral("Поиск"));
    // Screen readers read the tooltip as the field's description.
    search_edit_->setToolTip(QStringLiteral("Enter — войти, ↑/↓ — выбор, Esc — очистить"));
    // Its natural width: 26 average characters (it stretches beyond that).
    search_edit_->setMinimumWidth(search_edit_->fontMetrics().averageCharWidth() * 26);
    search_label->setBuddy(search_edit_);
    // Every keystroke rebuilds the list.
    connect(search_edit_, &QLineEdit::textChanged, this, &ServerListPanel::refresh);

    auto* color_label = make_label(toolbar, QStringLiteral("Цвет"), "color_label", "card");
    color_filter_ = new ArrowComboBox(toolbar);
    color_filter_->setObjectName(QStringLiteral("color_combo"));
    color_filter_->setAccessibleName(QStringLiteral("Цвет"));
    color_filter_->setEditable(false);
    // The box keeps the order of COLOR_FILTERS, and select_server() lifts the filter by going to
    // index 0. The entry that shows all colors has to stay first.
    for (const auto& entry : state::COLOR_FILTERS) {
        color_filter_->addItem(qs(entry.label));
    }
    color_filter_->setMinimumContentsLength(12);
    // With this policy the width comes from the 12 characters set above and not from the longest
    // entry, so a long label cannot widen the toolbar.
    color_filter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    color_label->setBuddy(color_filter_);
    color_filter_->setCurrentIndex(0);  // "Все"
    connect(color_filter_, &QComboBox::currentIndexChanged, this, &ServerListPanel::refresh);

    // Shown only while a team's list is set.
    view_label_ = make_label(toolbar, QStringLiteral("Список"), "view_label", "card");
    view_filter_ = new ArrowComboBox(toolbar);
    view_filter_->setObjectName(QStringLiteral("view_combo"));
    view_filter_->setAccessibleName(QStringLiteral("Список"));
    view_filter_->setToolTip(QStringLiteral("Все серверы, только мои или только команды"));
    // The label for all servers has to stay first: set_view() falls back to index 0, and
    // select_server() goes there to reveal a hidden server.
    for (const std::string_view label :
         {state::VIEW_ALL_LABEL, state::VIEW_OWN_LABEL, state::VIEW_TEAM_LABEL}) {
        view_filter_->addItem(qs(label));
    }
    view_filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    view_filter_->setVisible(false);
    view_label_->setVisible(false);
    view_label_->setBuddy(view_filter_);
    // activated comes only from a choice the user makes, so view_changed is not emitted when
    // set_view() or select_server() moves the index. currentIndexChanged below follows both kinds
    // of change, because the rows must.
    connect(view_filter_, &QComboBox::activated, this,
            [this] { emit view_changed(view_filter_->currentText()); });
    connect(view_filter_, &QComboBox::currentIndexChanged, this, [this] {
        // isHidden() asks whether the box itself was hidden, which here means that there is no
        // team. isVisible() would also be false as long as the window is not on screen, and a side
        // chosen before that would be taken for ALL.
        model_->set_view(view_filter_->isHidden()
                             ? state::ListView::ALL
                             : state::list_view(u8(view_filter_->currentText())));
        refresh();
    });

    layout->addWidget(heading, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(count_label_, 0, Qt::AlignVCenter);
    layout->addSpacing(20);
    layout->addWidget(search_label, 0, Qt::AlignVCenter);
    layout->addSpacing(7);
    // The one item with a stretch factor, so the search field takes all the spare width.
    layout->addWidget(search_edit_, 1);
    layout->addSpacing(12);
    layout->addWidget(color_label, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    layout->addWidget(color_filter_, 0);
    layout->addSpacing(12);
    layout->addWidget(view_label_, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    layout->addWidget(view_filter_, 0);
}

void ServerListPanel::build_actions(QWidget* actions) {
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The icons are drawn (style.h); the accessible names stay what the buttons have
    // always been called.
    auto* add_button = new QPushButton(add_icon(), QStringLiteral("Добавить сервер"), actions);
    add_button->setObjectName(QStringLiteral("add_button"));
    add_button->setAccessibleName(QStringLiteral("＋ Добавить сервер"));
    add_button->setIconSize(BUTTON_ICON_SIZE);
    connect(add_button, &QPushButton::clicked, this, &ServerListPanel::add_requested);
    auto* color_button = new QPushButton(color_icon(), QStringLiteral("Назначить цвет"), actions);
    color_button->setObjectName(QStringLiteral("color_button"));
    color_button->setAccessibleName(QStringLiteral("🎨 Назначить цвет"));
    color_button->setIconSize(BUTTON_ICON_SIZE);
    connect(color_button, &QPushButton::clicked, this, &ServerListPanel::color_requested);
    auto* delete_button = new QPushButton(QStringLiteral("Удалить"), actions);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    connect(delete_button, &QPushButton::clicked, this, &ServerListPanel::delete_requested);
    layout->addWidget(add_button);
    layout->addSpacing(7);
    layout->addWidget(color_button);
    layout->addSpacing(7);
    layout->addWidget(delete_button);
    check_button_ = new QPushButton(QStringLiteral("Проверить"), actions);
    check_button_->setObjectName(QStringLiteral("check_button"));
    // One button starts and stops the check. Its text changes with the progress but the signal
    // stays the same, so the receiver has to know from its own state which of the two is meant.
    connect(check_button_, &QPushButton::clicked, this, &ServerListPanel::check_requested);
    layout->addSpacing(7);
    layout->addWidget(check_button_);
    layout->addSpacing(7);
    layout->addWidget(build_more_button(actions));
    layout->addStretch(1);
}

QPushButton* ServerListPanel::build_more_button(QWidget* actions) {
    auto* more_button = new QPushButton(QStringLiteral("Ещё"), actions);
    more_button->setObjectName(QStringLiteral("more_button"));
    // The button has to be the menu's parent, because setMenu() does not take ownership.
    auto* menu = new QMenu(more_button);
    menu->setObjectName(QStringLiteral("more_menu"));
    // The keys work anywhere in the window, as the menu shows them: in a text field too.
    const auto add = [&](const QString& text, const char* name, const QKeySequence& keys,
                         void (ServerListPanel::*requested)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        keep_keys_for_action(*action, *this);
        // The panel carries the action too, so that its keys do not depend on the menu being open.
        addAction(action);
        connect(action, &QAction::triggered, this, requested);
    };
    add(QStringLiteral("Импортировать серверы…"), "import_action",
        QKeySequence(Qt::CTRL | Qt::Key_I), &ServerListPanel::import_requested);
    add(QStringLiteral("Экспортировать список…"), "export_action",
        QKeySequence(Qt::CTRL | Qt::Key_E), &ServerListPanel::export_requested);
    menu->addSeparator();
    QAction* access = menu->addAction(QStringLiteral("Назначить доступ…"));
    access->setObjectName(QStringLiteral("more_access_action"));
    access->setShortcutVisibleInContextMenu(true);
    connect(access, &QAction::triggered, this, &ServerListPanel::access_requested);
    more_button->setMenu(menu);
    return more_button;
}

void ServerListPanel::set_checks_available(bool on) {
    check_button_->setVisible(on);
}

void ServerListPanel::show_check_progress(std::size_t done, std::size_t total) {
    // A text here is also the sign that a check runs: show_count() prefers it to the list's count,
    // so typing in the search field does not overwrite the progress.
    check_text_ = qs(state::check_count_text(done, total));
    check_button_->setText(QStringLiteral("Остановить"));
    show_count();
}

void ServerListPanel::end_check_progress() {
    // Cleared before show_count(), which would otherwise put the last progress back.
    check_text_.clear();
    check_button_->setText(QStringLiteral("Проверить"));
    show_count();
}

void ServerListPanel::request_menu_by_key() {
    // A selection made a moment ago may still wait for its queued report. It goes out first, so
    // that the listeners know the selected rows before the menu is requested.
    report_selection_now();
    QPoint position(0, 0);
    const QModelIndex current = view_->currentIndex();
    // The menu opens under the current row if that row is selected, otherwise at the top left
    // corner of the list. The row is scrolled into view before it is measured, since visualRect()
    // tells where it lies at that moment.
    if (current.isValid() && view_->selectionModel()->isSelected(current)) {
        view_->scrollTo(current, QAbstractItemView::EnsureVisible);
        position = view_->visualRect(current).bottomLeft();
    }
    emit menu_requested(view_->viewport()->mapToGlobal(position));
}

// Finds the linked record and loosens the filters only as far as they hide it: the search, then
// the color, then the side of the list, with a new look after each. A changed control runs
// refresh() at once through its signal, so row_of_server() already answers for the new rows. The
// result is nullopt when no record matches or when the record has no row even then.
std::optional<iiko_core::ServerRecord> ServerListPanel::select_server(
    const std::string& address, const std::optional<std::string>& port,
    const std::optional<std::string>& path) {
    const auto& records = servers();
    const std::optional<std::size_t> linked =
        state::find_linked_server(records, address, port, path);
    if (!linked) {
        return std::nullopt;
    }
    // The filter changes below rebuild the rows but keep the list, so this place still names the
    // same record after each of them.
    const std::size_t place = *linked;
    const auto found = records.begin() + static_cast<std::ptrdiff_t>(place);
    // The search is cleared when it alone hides the server; the color filter when it
    // still does.
    const bool search_hides =
        state::filter_servers({*found}, {}, u8(search_edit_->text()), state::ALL_COLORS_LABEL)
            .empty();
    if (search_hides) {
        search_edit_->clear();
    }
    if (model_->row_of_server(place) < 0) {
        color_filter_->setCurrentIndex(0);  // "Все"
    }
    // Last comes the side of the list, which hides a server when the other side is chosen. The
    // move is not reported through view_changed, so it does not count as the user's choice.
    if (model_->row_of_server(place) < 0) {
        view_filter_->setCurrentIndex(0);  // "Все"
    }
    const int row = model_->row_of_server(place);
    if (row < 0) {
        return std::nullopt;
    }
    const QModelIndex index = model_->index(row, 0);
    view_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Sent now and not from the queue, so that the listeners know the new selection before the
    // caller gets the record.
    report_selection_now();
    return *found;
}

std::vector<iiko_core::ServerRecord> ServerListPanel::shown_servers() const {
    std::vector<iiko_core::ServerRecord> shown;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // With no server shown the only row is the placeholder, which has no place, so the result
        // stays empty.
        if (auto place = model_->server_index(row)) {
            shown.push_back(servers()[*place]);
        }
    }
    return shown;
}

void ServerListPanel::set_servers(iiko_core::ServerRecords servers) {
    // The rows index the list they were built from: what they select must be read
    // before that list goes, or it would name whichever record took its place.
    const std::vector<state::RecordKey> remembered = selection_keys();
    model_->set_records(std::move(servers), u8(search_edit_->text()),
                        u8(color_filter_->currentText()));
    reselect(remembered);
}

void ServerListPanel::set_team(std::optional<state::TeamList> team, const QString& file) {
    const std::vector<state::RecordKey> remembered = selection_keys();
    const bool has_team = team.has_value();
    view_filter_->setVisible(has_team);
    view_label_->setVisible(has_team);
    // The view choice takes its room from the search field, which still stretches
    // beyond it: the toolbar fits the smallest window either way.
    search_edit_->setMinimumWidth(search_edit_->fontMetrics().averageCharWidth() *
                                  (has_team ? 15 : 26));
    // set_view() only stores the side, and set_team() below then builds the rows once with both in
    // force. In the other order they would be built for the previous side. Without a team the side
    // is ALL, while the box keeps its choice for the next team.
    model_->set_view(has_team ? state::list_view(u8(view_filter_->currentText()))
                              : state::ListView::ALL);
    model_->set_team(std::move(team), file, u8(search_edit_->text()),
                     u8(color_filter_->currentText()));
    reselect(remembered);
}

void ServerListPanel::set_view(const QString& label) {
    const int index = view_filter_->findText(label);
    // findText() gives -1 for an unknown label, which becomes the first entry. If the index does
    // not change, no signal follows and the rows are not rebuilt.
    view_filter_->setCurrentIndex(index < 0 ? 0 : index);
}

QString ServerListPanel::view_label() const {
    return view_filter_->currentText();
}

void ServerListPanel::set_server_colors(nlohmann::ordered_json colors) {
    const std::vector<state::RecordKey> remembered = selection_keys();
    model_->set_colors(std::move(colors), u8(search_edit_->text()),
                       u8(color_filter_->currentText()));
    reselect(remembered);
}

void ServerListPanel::refresh() {
    const std::vector<state::RecordKey> remembered = selection_keys();
    model_->show(u8(search_edit_->text()), u8(color_filter_->currentText()));
    reselect(remembered);
}

std::vector<state::RecordKey> ServerListPanel::selection_keys() const {
    std::vector<state::RecordKey> keys;
    for (const std::size_t place : selected_places()) {
        // A place is good only for the present list, while a key can be looked up in the next one:
        // reselect() turns it back with places_of().
        keys.push_back(model_->list().key_of(place));
    }
    return keys;
}

void ServerListPanel::reselect(const std::vector<state::RecordKey>& remembered) {
    // Done before the early returns below, so that the count is right even when there is nothing
    // to select again.
    show_count();
    if (remembered.empty()) {
        return;
    }
    // Select again the remembered records that are still shown, in runs of rows.
    QItemSelection selection;
    int first_row = -1;
    int range_start = -1, range_end = -1;
    // Adds the run collected so far to the selection; a start of -1 means that there is none yet.
    auto flush = [&] {
        if (range_start >= 0) {
            selection.select(model_->index(range_start, 0),
                             model_->index(range_end, ServerListModel::ADDR));
        }
    };
    for (const std::size_t place : model_->list().places_of(remembered)) {
        const int row = model_->row_of_server(place);
        if (row < 0) {
            continue;  // hidden now: its selection is gone for good
        }
        if (first_row < 0) {
            first_row = row;
        }
        // Rows 3, 4, 5 and 8 become two ranges: 4 and 5 extend the run, 8 is not 5 + 1, so 3 to 5
        // is flushed and a new run starts at 8. A row out of order would only start a run of its
        // own. The test for range_end >= 0 is needed for row 0, which equals -1 + 1: it would
        // extend a run without a start, and flush() would drop it.
        if (range_end >= 0 && row == range_end + 1) {
            range_end = row;
        } else {
            flush();
            range_start = range_end = row;
        }
    }
    // The last run has no following row to close it, so it is added here.
    flush();
    if (selection.isEmpty()) {
        return;
    }
    QItemSelectionModel* selection_model = view_->selectionModel();
    // The ranges reach only to the address column, and the Rows flag widens them to whole rows.
    // Select without Clear is enough, because the model's reset has already emptied the selection.
    selection_model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row, from which the keyboard goes on, and leaves the selection
    // just made alone.
    selection_model->setCurrentIndex(model_->index(first_row, 0), QItemSelectionModel::NoUpdate);
    view_->scrollTo(model_->index(first_row, 0), QAbstractItemView::EnsureVisible);
}

std::vector<std::size_t> ServerListPanel::selected_places() const {
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // selectedRows() need not follow the order on screen. If row 7 was selected before row 2,
    // sorting still puts the place of row 2 first, so callers get the records from top to bottom.
    std::sort(rows.begin(), rows.end());
    std::vector<std::size_t> places;
    for (int row : rows) {
        // The placeholder, should it turn up here, has no place and is left out.
        if (auto place = model_->server_index(row)) {
            places.push_back(*place);
        }
    }
    return places;
}

std::vector<iiko_core::ServerRecord> ServerListPanel::selected_servers() const {
    // The records are returned by value, so a caller can keep them while the list is replaced.
    std::vector<iiko_core::ServerRecord> selected;
    for (const std::size_t place : selected_places()) {
        selected.push_back(servers()[place]);
    }
    return selected;
}

std::vector<state::ServerKeys> ServerListPanel::selected_keys() const {
    return state::server_keys(selected_servers(), servers());
}

void ServerListPanel::schedule_selection_report() {
    // Several changes in one go are reported once, after the operation that made them.
    if (selection_report_pending_) {
        return;
    }
    selection_report_pending_ = true;
    // The queued call runs from the event loop, once the present chain of calls has returned. If
    // report_selection_now() was called directly in the meantime, the flag is down again and the
    // late call does nothing.
    QMetaObject::invokeMethod(this, &ServerListPanel::report_selection_now, Qt::QueuedConnection);
}

void ServerListPanel::report_selection_now() {
    if (selection_report_pending_) {
        // Lowered before the signal goes out, so that a listener that changes the selection again
        // gets a new report scheduled.
        selection_report_pending_ = false;
        emit selection_changed();
    }
}

void ServerListPanel::show_count() {
    // The placeholder is a row of the model but not a server, so it counts as 0 and not as 1.
    const std::size_t shown = model_->is_placeholder(0) ? 0 : std::size_t(model_->rowCount());
    // While a check of all runs, the count is the check's.
    const QString text =
        !check_text_.isEmpty()
            ? check_text_
            : qs(state::list_count_text(shown, servers().size(), u8(search_edit_->text()),
                                        u8(color_filter_->currentText()), model_->view()));
    // Set before the texts are compared: the label's width depends on the total, which can change
    // while the text stays the same, as it does when a check's progress is shown.
    count_label_->set_total(servers().size());
    // The same text again would make a screen reader announce a change that did not happen.
    if (count_label_->text() == text) {
        return;
    }
    count_label_->setText(text);
    // Screen readers learn of the new count as they would of a label's own change.
    QAccessibleEvent changed(count_label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void ServerListPanel::focus_search() {
    keys_->focus_search();
}

bool ServerListPanel::search_untouched() const {
    // The window's focusWidget() is the one that gets the focus when the window is active, so the
    // answer also holds while another window is in front, where hasFocus() would be false.
    return window()->focusWidget() == search_edit_ && search_edit_->text().isEmpty();
}

}  // namespace gui
