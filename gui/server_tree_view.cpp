#include "gui/server_tree_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

namespace gui {

std::vector<ServerTreeView::ColumnWidth> ServerTreeView::list_columns() {
    return {{NAME_WIDTH, NAME_MIN, true}, {ADDR_WIDTH, ADDR_MIN, true}, {VERSION_WIDTH, 0, false}};
}

ServerTreeView::ServerTreeView(QAbstractItemModel* model, QWidget* parent,
                               std::vector<ColumnWidth> columns)
    : QTreeView(parent), columns_(std::move(columns)) {
    setObjectName(QStringLiteral("tree"));
    setAccessibleName(QStringLiteral("Серверы"));
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);  // keeps a rebuild of thousands of rows cheap
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setObjectName(QStringLiteral("scroll"));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);  // hover colour of the headings
    // The view keeps the sharing columns at their minimums; the fixed ones may give way.
    header()->setMinimumSectionSize(0);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A model that gains or loses columns has them sized at once.
    connect(header(), &QHeaderView::sectionCountChanged, this, [this] { fit_columns(); });
    fit_columns();
}

std::vector<int> ServerTreeView::column_sizes(const std::vector<ColumnWidth>& columns, int count,
                                              int width, int default_width) {
    const auto column = [&](int c) {
        return static_cast<std::size_t>(c) < columns.size() ? columns[static_cast<std::size_t>(c)]
                                                            : ColumnWidth{default_width, 0, false};
    };
    int sharing_min = 0;
    int sharing_parts = 0;
    for (int c = 0; c < count; ++c) {
        if (column(c).shares) {
            sharing_min += column(c).minimum;
            sharing_parts += column(c).width;
        }
    }
    std::vector<int> sizes(static_cast<std::size_t>(std::max(count, 0)), 0);
    // The fixed columns take what the sharing ones' minimums leave, in order: the last
    // gives way first.
    int left = std::max(width - sharing_min, 0);
    int fixed = 0;
    for (int c = 0; c < count; ++c) {
        if (!column(c).shares) {
            const int size = std::clamp(left, 0, column(c).width);
            sizes[static_cast<std::size_t>(c)] = size;
            left -= size;
            fixed += size;
        }
    }
    // The sharing columns divide the rest by their parts; the last of them takes what
    // the others leave, so together they fill it.
    const int rest = std::max(width - fixed, 0);
    int last_sharing = -1;
    for (int c = 0; c < count; ++c) {
        if (column(c).shares) {
            last_sharing = c;
        }
    }
    int given = 0;
    for (int c = 0; c < count; ++c) {
        if (!column(c).shares) {
            continue;
        }
        const int share = c == last_sharing
                              ? rest - given
                              : (sharing_parts > 0 ? rest * column(c).width / sharing_parts : 0);
        const int size = std::max(share, column(c).minimum);
        sizes[static_cast<std::size_t>(c)] = size;
        given += size;
    }
    return sizes;
}

void ServerTreeView::fit_columns() {
    const std::vector<int> sizes = column_sizes(columns_, header()->count(), viewport()->width(),
                                                header()->defaultSectionSize());
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        header()->resizeSection(static_cast<int>(c), sizes[c]);
    }
}

void ServerTreeView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fit_columns();
}

QModelIndex ServerTreeView::step_target(Step step) {
    CursorAction action = MoveDown;
    switch (step) {
        case Step::UP:
            action = MoveUp;
            break;
        case Step::DOWN:
            action = MoveDown;
            break;
        case Step::PAGE_UP:
            action = MovePageUp;
            break;
        case Step::PAGE_DOWN:
            action = MovePageDown;
            break;
        case Step::FIRST:
            action = MoveHome;
            break;
        case Step::LAST:
            action = MoveEnd;
            break;
    }
    return moveCursor(action, Qt::NoModifier);
}

}  // namespace gui
