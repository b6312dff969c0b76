#pragma once
// The server list's view: a table without a tree column, its rows selected whole.
#include <vector>

#include <QTreeView>

namespace gui {

// Its columns, as the model gives them, are sized to the viewport: the columns that
// share the width take what the fixed ones leave, in the proportion of their widths and
// neither narrower than its minimum; the fixed columns keep their width until the
// sharing ones are at their minimums, and then give way, the last one first. A column
// the table below does not name is a fixed one of the header's default width.
class ServerTreeView : public QTreeView {
public:
    struct ColumnWidth {
        int width;    // a fixed column's width, or a sharing column's part of the width
        int minimum;  // the least a sharing column gets (a fixed one may go down to 0)
        bool shares;  // whether it shares the width left by the fixed columns
    };

    // The list's columns: the name and the address share what the version leaves in
    // the proportion 310 : 370.
    static constexpr int NAME_WIDTH = 310, NAME_MIN = 180;
    static constexpr int ADDR_WIDTH = 370, ADDR_MIN = 220;
    static constexpr int VERSION_WIDTH = 130;
    static std::vector<ColumnWidth> list_columns();

    // Rows selected whole, several at a time; nothing edited in place.
    ServerTreeView(QAbstractItemModel* model, QWidget* parent,
                   std::vector<ColumnWidth> columns = list_columns());

    // The widths the columns get in a viewport `width` pixels wide, for `count` columns.
    static std::vector<int> column_sizes(const std::vector<ColumnWidth>& columns, int count,
                                         int width, int default_width);

    // Where the list's own keys move the current row: Up, Down, Page Up, Page Down,
    // Home and End (a page as the view shows it).
    enum class Step { UP, DOWN, PAGE_UP, PAGE_DOWN, FIRST, LAST };
    // The row `step` moves the current row to, as the key pressed in the list would;
    // the list is left as it is.
    QModelIndex step_target(Step step);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_columns();

    std::vector<ColumnWidth> columns_;
};

}  // namespace gui
