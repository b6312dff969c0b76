#include "gui/server_list_model.h"

#include <algorithm>
#include <unordered_map>

#include <QHeaderView>
#include <QResizeEvent>

#include "gui/style.h"
#include "gui/window_support.h"
#include "state/colors.h"

namespace orvinta {

ServerListModel::ServerListModel(const std::vector<iiko_core::ServerRecord>& servers,
                                 QObject* parent)
    : QAbstractTableModel(parent), servers_(servers) {}

void ServerListModel::set_rows(std::vector<state::VisibleServer> rows) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    // Few distinct colors, many rows: parse each color once.
    std::unordered_map<std::string, QColor> tints;
    for (auto& shown : rows) {
        QColor tint;
        if (!shown.color.empty()) {
            auto it = tints.find(shown.color);
            if (it == tints.end()) {
                // A hand-edited value that is no color leaves the row untinted; it is
                // still the row's color for the filter.
                QColor parsed(QString::fromStdString(shown.color));
                it = tints.emplace(shown.color, parsed.isValid() ? parsed : QColor()).first;
            }
            tint = it->second;
        }
        rows_.push_back({shown.index, std::move(shown.color), tint});
    }
    endResetModel();
}

std::optional<std::size_t> ServerListModel::server_index(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row)].server;
}

int ServerListModel::row_of_server(std::size_t index) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), index,
                               [](const Row& row, std::size_t i) { return row.server < i; });
    if (it == rows_.end() || it->server != index) {
        return -1;
    }
    return static_cast<int>(it - rows_.begin());
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return rows_.empty() ? 1 : static_cast<int>(rows_.size());
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    if (is_placeholder(row)) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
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
    // The server list may have been replaced a moment before the next rebuild.
    if (entry.server >= servers_.size()) {
        return {};
    }
    const iiko_core::ServerRecord& server = servers_[entry.server];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return qs(index.column() == NAME ? server.name : server.addr);
        case Qt::ToolTipRole:
            // The version decides which client a login takes.
            return server.version.empty() ? QStringLiteral("Версия сервера не указана")
                                          : QStringLiteral("Версия сервера: ") + qs(server.version);
        case Qt::BackgroundRole:
            return entry.tint.isValid() ? QVariant(entry.tint) : QVariant();
        case TagRole:
            return entry.color.empty() ? QString() : qs(state::color_tag(entry.color));
        case ServerIndexRole:
            return QVariant::fromValue<qulonglong>(entry.server);
        default:
            return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return section == NAME ? QStringLiteral("СЕРВЕР") : QStringLiteral("АДРЕС");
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ServerTreeView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    const int width = viewport()->width();
    int name = width * NAME_WIDTH / (NAME_WIDTH + ADDR_WIDTH);
    name = std::max(name, NAME_MIN);
    const int addr = std::max(width - name, ADDR_MIN);
    header()->resizeSection(ServerListModel::NAME, name);
    header()->resizeSection(ServerListModel::ADDR, addr);
}

QModelIndex ServerTreeView::step_target(Step step) {
    CursorAction action = MoveDown;
    switch (step) {
        case Step::up:
            action = MoveUp;
            break;
        case Step::down:
            action = MoveDown;
            break;
        case Step::page_up:
            action = MovePageUp;
            break;
        case Step::page_down:
            action = MovePageDown;
            break;
        case Step::first:
            action = MoveHome;
            break;
        case Step::last:
            action = MoveEnd;
            break;
    }
    return moveCursor(action, Qt::NoModifier);
}

}  // namespace orvinta
