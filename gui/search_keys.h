#pragma once
// The keys that make the list card a quick switcher. In the search field, Up and Down
// move the list's selection one row, Page Up and Page Down a page, Ctrl+Home and
// Ctrl+End to the first and the last row, while the focus stays in the field; Esc
// clears a search. Ctrl+F anywhere in the window, and typing while the list has the
// focus, bring the focus back to the search field with its text selected.
//
// The selection is changed as a click would change it, so the list's own rules (and
// its selection reports) apply; a search alone never selects a server.
#include <QObject>

#include "gui/server_list_model.h"
#include "gui/server_tree_view.h"

class QKeyEvent;
class QLineEdit;

namespace gui {

class SearchKeys : public QObject {
public:
    // Watches the keys of `search` and `view` (a view of `model`); all three must
    // outlive it. Its parent is the panel that owns them.
    SearchKeys(QWidget* panel, QLineEdit* search, ServerTreeView* view, ServerListModel* model);

    // The focus into the search field, its text selected, so typing replaces it.
    void focus_search();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool search_key(const QKeyEvent& key);
    bool list_key(const QKeyEvent& key);
    using Step = ServerTreeView::Step;
    void move_selection(Step step);

    QLineEdit* search_;
    ServerTreeView* view_;
    ServerListModel* model_;
};

}  // namespace gui
