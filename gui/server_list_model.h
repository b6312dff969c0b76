#pragma once
// The server list as a table model over the window's server records: one row per
// shown server, or the single placeholder row when none is shown. Rebuilding it is a
// reset over a vector of row entries, so a keystroke costs one pass over the servers
// and no per-row objects.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QTreeView>

#include "iiko_core/server_record.h"
#include "state/server_checker.h"
#include "state/server_filter.h"

namespace orvinta {

class ServerListModel : public QAbstractTableModel {
public:
    enum Column { NAME = 0, ADDR = 1, VERSION = 2 };
    // The row's tag: "color_D9F2E2" for a tinted row, "empty" for the placeholder,
    // an empty string for a server without a color.
    static constexpr int TagRole = Qt::UserRole + 1;
    // The row's position in the server list (qulonglong); invalid for the placeholder.
    static constexpr int ServerIndexRole = Qt::UserRole + 2;

    explicit ServerListModel(const std::vector<iiko_core::ServerRecord>& servers,
                             QObject* parent = nullptr);

    // Replaces every row. No rows at all gives the placeholder row.
    void set_rows(std::vector<state::VisibleServer> rows);

    // Where the version column and the tooltips find what a server answered; until it
    // is set, and for a server without an outcome, they show the profile's version.
    using OutcomeOf = std::function<std::optional<state::ServerOutcome>(const std::string& addr)>;
    void set_outcome_source(OutcomeOf outcome_of) { outcome_of_ = std::move(outcome_of); }
    // Outcomes changed for the rows `first` to `last`: they are drawn anew.
    void rows_changed(int first, int last);

    bool is_placeholder(int row) const { return rows_.empty() && row == 0; }
    // The position in the server list of a server row; nullopt for the placeholder or
    // a row that does not exist.
    std::optional<std::size_t> server_index(int row) const;
    // The model row that shows the server at `index` of the server list, or -1.
    int row_of_server(std::size_t index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        std::size_t server;
        std::string color;  // normalised, "" for none
        QColor tint;        // invalid when there is no color or it is not a valid one
    };

    QVariant version_data(const iiko_core::ServerRecord& server, int role) const;
    std::optional<state::ServerOutcome> outcome_of(const std::string& addr) const;

    const std::vector<iiko_core::ServerRecord>& servers_;
    std::vector<Row> rows_;
    OutcomeOf outcome_of_;
};

// The list view: a table without a tree column whose name and address columns share
// what the version column leaves in the proportion 310 : 370, neither narrower than
// its minimum.
class ServerTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;
    static constexpr int NAME_WIDTH = 310, NAME_MIN = 180;
    static constexpr int ADDR_WIDTH = 370, ADDR_MIN = 220;
    static constexpr int VERSION_WIDTH = 130;

    // Where the list's own keys move the current row: Up, Down, Page Up, Page Down,
    // Home and End (a page as the view shows it).
    enum class Step { up, down, page_up, page_down, first, last };
    // The row `step` moves the current row to, as the key pressed in the list would;
    // the list is left as it is.
    QModelIndex step_target(Step step);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace orvinta
