#pragma once
// The server list's Qt side: a table model over state::ServerList, one row per shown
// record, or the single placeholder row when none is shown. It owns the list (the
// records, their colors, their check outcomes) and signals its own changes: a rebuild
// is a reset over a vector of row entries, so a keystroke costs one pass over the
// records and no per-row objects; an outcome that arrives changes its records' rows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include <nlohmann/json.hpp>

#include "iiko_core/server_record.h"
#include "state/server_checker.h"
#include "state/server_filter.h"
#include "state/server_list.h"

namespace gui {

class ServerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NAME = 0, ADDR = 1, VERSION = 2 };
    // The row's tag: "color_D9F2E2" for a tinted row, "empty" for the placeholder,
    // an empty string for a server without a color.
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit ServerListModel(QObject* parent = nullptr);

    const state::ServerList& list() const { return list_; }

    // Each replaces every row with the records that `search_text` and the color filter
    // `filter_label` show (no row at all gives the placeholder row): after a fresh read
    // of the profile, new color labels, or a new search or filter.
    void set_records(iiko_core::ServerRecords records, std::string_view search_text,
                     std::string_view filter_label);
    void set_colors(nlohmann::ordered_json colors, std::string_view search_text,
                    std::string_view filter_label);
    void show(std::string_view search_text, std::string_view filter_label);
    // The team's list as last looked at (none: no team's list), from `file` as the user
    // typed it, which the team's rows name in their tooltips; the rows are rebuilt.
    void set_team(std::optional<state::TeamList> team, const QString& file,
                  std::string_view search_text, std::string_view filter_label);
    // Which side of the list the rows show ("Все", "Мои", "Команда"); the rows are rebuilt
    // by the next show().
    void set_view(state::ListView view) { view_ = view; }
    state::ListView view() const { return view_; }

    // An outcome of the check of `target` arrived: the list keeps it, and the rows of
    // the target's records change (their version, mark and tooltips).
    void record_outcome(const state::CheckTarget& target, const state::CheckOutcome& outcome);
    // The checks turned off: every outcome goes, and the rows show the profile's
    // versions again.
    void clear_outcomes();

    bool is_placeholder(int row) const { return rows_.empty() && row == 0; }
    // The place in the list of a record's row; nullopt for the placeholder or a row that
    // does not exist.
    std::optional<std::size_t> server_index(int row) const;
    // The model row that shows the record at `place` in the list, or -1.
    int row_of_server(std::size_t place) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A shown row: its record's place and its color, as an index into colors_. A list
    // has few distinct colors and many rows: at 10,000 rows these take 80 KB, where a
    // color text and a QColor in every row took 560 KB.
    struct Row {
        std::uint32_t server;
        std::uint32_t color;
    };
    struct RowColor {
        std::string color;  // normalised, "" for none
        QColor tint;        // invalid when there is no color or it is not a valid one
    };

    QVariant version_data(std::size_t place, int role) const;

    state::ServerList list_;
    state::ListView view_ = state::ListView::ALL;
    QString team_file_;
    // The case-folded names and addresses, kept from one search to the next.
    state::FoldCache fold_cache_;
    std::vector<Row> rows_;
    // The distinct colors of the rows; the first is no color.
    std::vector<RowColor> colors_;
};

}  // namespace gui
