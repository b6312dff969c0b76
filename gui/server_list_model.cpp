/*
 * Turns the filtered server list into table rows for a Qt view. New records, colors or a new team
 * go into the list first and then through show(), which filters, rebuilds the rows inside a model
 * reset and gives each row a place in the list plus an index into a small table of colors. data()
 * reads texts, marks and tooltips from the list when the view asks, so an arriving check outcome
 * needs no rebuild, just a dataChanged for its rows. The way back from a place to its row is a
 * binary search, which rests on the rows standing in rising order of place.
 */
#include "gui/server_list_model.h"

#include <algorithm>
#include <unordered_map>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>

#include "gui/style.h"
#include "gui/window_support.h"
#include "iiko_core/server_identity.h"
#include "state/colors.h"

namespace gui {

ServerListModel::ServerListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ServerListModel::set_records(iiko_core::ServerRecords records,
                                  std::string_view search_text, std::string_view filter_label) {
    // From here until show() has rebuilt the rows, rows_ still holds places of the previous list,
    // so nothing may ask the model for data between these two calls.
    list_.set_records(std::move(records));
    show(search_text, filter_label);
}

void ServerListModel::set_colors(nlohmann::ordered_json colors, std::string_view search_text,
                                 std::string_view filter_label) {
    list_.set_colors(std::move(colors));
    show(search_text, filter_label);
}

void ServerListModel::set_team(std::optional<state::TeamList> team, const QString& file,
                               std::string_view search_text, std::string_view filter_label) {
    list_.set_team(std::move(team));
    // Stored before show(), because data() builds the tooltips on demand and a view woken by the
    // reset must already find the new name.
    team_file_ = file;
    show(search_text, filter_label);
}

void ServerListModel::show(std::string_view search_text, std::string_view filter_label) {
    std::vector<state::VisibleServer> shown =
        list_.filter(search_text, filter_label, &fold_cache_, view_);
    beginResetModel();
    rows_.clear();
    rows_.reserve(shown.size());
    // Entry 0 is the colorless one, so data() can look up colors_ for each row without a check.
    // Rows colored none, A, B, A get the indexes 0, 1, 2, 1, and colors_ ends up with three
    // entries.
    colors_.assign(1, RowColor{});
    // Few distinct colors, many rows: each is parsed once.
    std::unordered_map<std::string, std::uint32_t> color_of;
    for (auto& entry : shown) {
        std::uint32_t color = 0;
        if (!entry.color.empty()) {
            auto it = color_of.find(entry.color);
            if (it == color_of.end()) {
                // A hand-edited value that is no color leaves the row untinted; it is
                // still the row's color for the filter.
                QColor parsed(QString::fromStdString(entry.color));
                // The index is the size of colors_ before the push_back below, so it names the
                // entry about to be added. The map has to copy the text before that push_back
                // moves it away.
                it =
                    color_of.emplace(entry.color, static_cast<std::uint32_t>(colors_.size())).first;
                colors_.push_back({std::move(entry.color), parsed.isValid() ? parsed : QColor()});
            }
            color = it->second;
        }
        // The order that filter() gave is kept as it is: row_of_server() needs the places to rise
        // from row to row.
        rows_.push_back({static_cast<std::uint32_t>(entry.index), color});
    }
    endResetModel();
}

void ServerListModel::record_outcome(const state::CheckTarget& target,
                                     const state::CheckOutcome& outcome) {
    // One row at a time, and only those of the target: outcomes come by the hundred a
    // second during a check of all, and the view redraws a changed row only when it is
    // on screen.
    for (const std::size_t place : list_.record_outcome(target, outcome)) {
        // A record hidden by the search or a filter has no row to announce. The list has its
        // outcome all the same, and data() shows it once a later show() brings the row back.
        if (const int row = row_of_server(place); row >= 0) {
            // The whole row is announced, not just the version cell, because the tooltip belongs
            // to all three columns.
            emit dataChanged(index(row, NAME), index(row, VERSION));
        }
    }
}

void ServerListModel::clear_outcomes() {
    // The list is cleared first in this condition, so the outcomes go even when no row is shown.
    // Without the test on rows_ the last row below would come out as -1.
    if (list_.clear_outcomes() && !rows_.empty()) {
        emit dataChanged(index(0, NAME), index(static_cast<int>(rows_.size()) - 1, VERSION));
    }
}

std::optional<std::size_t> ServerListModel::server_index(int row) const {
    // The placeholder needs no case of its own: rows_ is empty then, so row 0 is already past the
    // end.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row)].server;
}

int ServerListModel::row_of_server(std::size_t place) const {
    // With rows for the places 2, 5 and 9, place 5 gives row 1. Place 6 stops at the row of 9,
    // which is not equal, so the answer is -1.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), place,
                               [](const Row& row, std::size_t i) { return row.server < i; });
    if (it == rows_.end() || it->server != place) {
        return -1;
    }
    return static_cast<int>(it - rows_.begin());
}

namespace {

// A small icon of `size` filled in `color` by `draw`: drawn, so that no font or image
// file is needed for it.
template <class Draw>
QIcon drawn_icon(QSize size, const QColor& color, Draw draw) {
    QPixmap pixmap(size);
    // A new QPixmap has undefined content; without this the area around the shape could show stray
    // pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    draw(painter);
    return QIcon(pixmap);
}

// The round mark before a version: what the server's check came to.
QIcon check_mark_icon(state::CheckMark mark) {
    static const auto make = [](const char* color) {
        return drawn_icon(QSize(12, 12), QColor(color),
                          [](QPainter& painter) { painter.drawEllipse(QRectF(1, 1, 10, 10)); });
    };
    switch (mark) {
        case state::CheckMark::RUNNING: {
            // Each icon is drawn at its first use and then shared by all rows. A static outside
            // the function would be built too early, since a QPixmap needs the application object
            // to exist.
            static const QIcon green = make("#2E9E5B");
            return green;
        }
        case state::CheckMark::WARNING: {
            static const QIcon amber = make("#E0A100");
            return amber;
        }
        case state::CheckMark::SILENT: {
            static const QIcon red = make("#D64545");
            return red;
        }
        case state::CheckMark::NONE:
            break;
    }
    return {};
}

// The mark of a server of the team's list, before its name: two heads.
QIcon team_mark_icon() {
    // Each head is 4 wide and centred over shoulders 6 wide: the left one spans 1.5 to 5.5 above
    // 0.5 to 6.5. The right figure is the same shape moved by 7.
    static const QIcon icon = drawn_icon(QSize(14, 12), QColor(MUTED), [](QPainter& painter) {
        painter.drawEllipse(QRectF(1.5, 1, 4, 4));
        painter.drawEllipse(QRectF(8.5, 1, 4, 4));
        painter.drawRoundedRect(QRectF(0.5, 6, 6, 5), 2, 2);
        painter.drawRoundedRect(QRectF(7.5, 6, 6, 5), 2, 2);
    });
    return icon;
}

// A text from outside (what a server answered) as a tooltip shows it: as written, even
// where it looks like markup, which Qt would otherwise render.
QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace

// An invalid result means that the version column has nothing of its own for this role. data()
// then goes on to the answers the columns share, such as the tooltip, the tint and the tag.
QVariant ServerListModel::version_data(std::size_t place, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return qs(list_.shown_version(place).text);
        case Qt::AccessibleTextRole:
            // The mark is an icon: a screen reader is told what it means.
            return qs(state::version_accessible_name(list_.shown_version(place),
                                                     list_.check_mark(place)));
        case Qt::ForegroundRole:
            return list_.shown_version(place).from_profile ? QVariant(QColor(MUTED)) : QVariant();
        case Qt::DecorationRole: {
            const QIcon icon = check_mark_icon(list_.check_mark(place));
            // A QVariant holding a null icon would still count as valid, and data() would hand it
            // to the view as a decoration.
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        default:
            return {};
    }
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // An empty list still reports one row, so a caller that wants the number of servers has to ask
    // is_placeholder() first, as the panel's show_count() does.
    return rows_.empty() ? 1 : static_cast<int>(rows_.size());
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    // Checked against rowCount() and not rows_.size(), so that row 0 gets through to the
    // placeholder when there are no rows.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    if (is_placeholder(row)) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                if (index.column() == VERSION) {
                    return QString();
                }
                return index.column() == NAME ? QStringLiteral("Серверы не найдены")
                                              : QStringLiteral("Измените поиск или фильтр");
            case Qt::ForegroundRole:
                return QColor(MUTED);
            case TagRole:
                return QStringLiteral("empty");
            default:
                return {};
        }
    }
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    const RowColor& color = colors_[entry.color];
    const iiko_core::ServerRecordView server = list_.view(entry.server);
    if (index.column() == VERSION) {
        if (QVariant value = version_data(entry.server, role); value.isValid()) {
            return value;
        }
    }
    const bool team = list_.team_row(entry.server) != nullptr;
    switch (role) {
        case Qt::DisplayRole:
            // The version column does not get here, as version_data() answers this role with a
            // string, and even an empty one is a valid QVariant. What is not NAME is therefore
            // ADDR.
            return qs(index.column() == NAME ? server.name : iiko_core::server_key(server));
        case Qt::AccessibleTextRole:
            if (index.column() == NAME) {
                return team ? qs(server.name) + QStringLiteral(", список команды") : qs(server.name);
            }
            return qs(iiko_core::server_key(server));
        case Qt::DecorationRole:
            return index.column() == NAME && team ? QVariant(team_mark_icon()) : QVariant();
        case Qt::ToolTipRole: {
            // The version decides which client a login takes.
            QString tip = qs(list_.tooltip(entry.server));
            if (team) {
                const QString from = QStringLiteral("Из списка команды: ") + team_file_;
                tip = tip.isEmpty() ? from : from + QLatin1Char('\n') + tip;
            }
            // Applied to the joined text, because the file name was typed by the user and may look
            // like markup too.
            return plain_tooltip(tip);
        }
        case Qt::BackgroundRole:
            return color.tint.isValid() ? QVariant(color.tint) : QVariant();
        case TagRole:
            // The tag follows the color's text and not its tint, so a value that is no valid color
            // still has a tag.
            return color.color.empty() ? QString() : qs(state::color_tag(color.color));
        default:
            return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (section) {
            case NAME:
                return QStringLiteral("СЕРВЕР");
            case ADDR:
                return QStringLiteral("АДРЕС");
            default:
                return QStringLiteral("ВЕРСИЯ");
        }
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags ServerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // The placeholder is no server: it can be seen but not selected.
    if (is_placeholder(index.row())) {
        return Qt::ItemIsEnabled;
    }
    // ItemNeverHasChildren lets a tree view skip the search for children of each row.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace gui
