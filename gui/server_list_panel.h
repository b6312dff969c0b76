#pragma once
// The list card: the search field, the color filter, the list actions and the view of
// the server list's model, which holds the list as last read from the Default profile.
// It keeps the selection by record across every rebuild: a record stays selected while
// it is listed and shown.
//
// The panel reports what the user does through signals; the selection is reported
// through the event loop, once per batch of changes, so a receiver sees the selection
// after the operation that changed it has finished.
//
// The search field works as a quick switcher (see SearchKeys): keys in it move the
// list's selection while the focus stays there.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include <nlohmann/json.hpp>

#include "gui/server_list_model.h"
#include "iiko_core/server_record.h"
#include "state/server_keys.h"
#include "state/team_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gui {

class SearchKeys;
class ServerTreeView;

class ServerListPanel : public QFrame {
    Q_OBJECT

public:
    explicit ServerListPanel(QWidget* parent = nullptr);

    // The list model the view shows; the check scheduler feeds it the outcomes.
    ServerListModel& model() { return *model_; }

    // The list read anew from the Default profile (at start, after an add or a delete).
    // The rows are rebuilt; the records selected before stay selected while they are
    // listed and shown. Every replacement of the list goes through here.
    void set_servers(iiko_core::ServerRecords servers);
    const iiko_core::ServerRecords& servers() const { return model_->list().records(); }
    // The Default profile's servers alone: what the profile's own edits work on.
    iiko_core::ServerRecords own_servers() const { return model_->list().own_records(); }
    // The team's list as last looked at, from `file` as the user typed it; none: no team's
    // list (the view choice is hidden and shows everything). The rows are rebuilt keeping
    // the selection.
    void set_team(std::optional<state::TeamList> team, const QString& file);
    // The view choice "Все / Мои / Команда" by its label (anything else: "Все").
    void set_view(const QString& label);
    QString view_label() const;
    // The color labels, address (older entries: name) -> color, as the settings hold
    // them. The rows are rebuilt keeping the selection.
    void set_server_colors(nlohmann::ordered_json colors);
    // Rebuilds the rows from the list, the search text and the filter, keeping the
    // selection.
    void refresh();

    // The selected servers, top to bottom; one per selected row, never the placeholder.
    std::vector<iiko_core::ServerRecord> selected_servers() const;
    // Their places in the list (servers()), top to bottom.
    std::vector<std::size_t> selected_places() const;
    // Their keys (state/server_keys.h), top to bottom.
    std::vector<state::ServerKeys> selected_keys() const;
    // Selects the server a link names (state::find_linked_server: its address, and its
    // port and path when the link gives them), and scrolls its row into view: a search or
    // a color filter that hides it is cleared first. The selection is reported at once.
    // Gives the server; nothing, and the selection as it was, when the list holds none.
    std::optional<iiko_core::ServerRecord> select_server(const std::string& address,
                                                         const std::optional<std::string>& port,
                                                         const std::optional<std::string>& path);
    // The servers the rows show, top to bottom.
    std::vector<iiko_core::ServerRecord> shown_servers() const;

    // The checks of the servers: "Проверить" shown or not; a check of all in flight, with
    // its count beside the title and "Остановить" on the button, and its end.
    void set_checks_available(bool on);
    void show_check_progress(std::size_t done, std::size_t total);
    void end_check_progress();
    // Reports a selection change still waiting on the event loop now (a login asked for
    // right after an arrow key must see the new selection's credentials).
    void report_selection_now();
    // Puts the keyboard focus into the search field with its text selected, so that
    // typing replaces the last search.
    void focus_search();
    // The search field is its window's focus widget and holds no text: nobody has
    // searched or moved on since the focus was put there.
    bool search_untouched() const;

signals:
    // The selection changed; read it with selected_servers().
    void selection_changed();
    // A double click with the first button on the list.
    void login_requested();
    void add_requested();
    void color_requested();
    void delete_requested();
    // "Проверить", or "Остановить" while a check of all runs.
    void check_requested();
    // "Ещё": "Импортировать серверы…" (Ctrl+I) and "Экспортировать список…" (Ctrl+E).
    void import_requested();
    void export_requested();
    // The user chose another view; its label.
    void view_changed(const QString& label);
    // "Ещё": "Назначить доступ…" for the selected servers.
    void access_requested();
    // The menu of the selected rows is asked for at `position` (global): a right click on
    // the list, the Menu key or Shift+F10 in the list or the search field.
    void menu_requested(const QPoint& position);

private:
    // The selected records, known across a rebuild; and selecting again those still
    // shown after it.
    std::vector<state::RecordKey> selection_keys() const;
    void reselect(const std::vector<state::RecordKey>& remembered);
    void schedule_selection_report();
    void build_toolbar(QWidget* toolbar);
    void build_actions(QWidget* actions);
    QPushButton* build_more_button(QWidget* actions);
    // The menu keys: the menu opens under the current row, or at the list's top.
    void request_menu_by_key();
    void show_count();

    bool selection_report_pending_ = false;
    QLineEdit* search_edit_ = nullptr;
    QComboBox* color_filter_ = nullptr;
    QComboBox* view_filter_ = nullptr;
    QLabel* view_label_ = nullptr;
    class CountLabel;
    CountLabel* count_label_ = nullptr;
    QPushButton* check_button_ = nullptr;
    // The count of a check of all while it runs ("проверено 37 из 340"); empty otherwise.
    QString check_text_;
    SearchKeys* keys_ = nullptr;
    ServerListModel* model_ = nullptr;
    ServerTreeView* view_ = nullptr;
};

}  // namespace gui
