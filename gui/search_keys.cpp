#include "gui/search_keys.h"

#include <algorithm>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "gui/server_list_model.h"

namespace gui {

namespace {

// A key that types something into a field: printable text without Ctrl or Alt (AltGr,
// which Windows reports as Ctrl+Alt, types too). Blanks do not count: a search ignores
// them at its start, and Space keeps its meaning in the list.
bool types_text(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (mods.testFlag(Qt::MetaModifier) || ctrl != alt) {
        return false;
    }
    const QString text = key.text();
    if (text.isEmpty()) {
        return false;
    }
    for (QChar ch : text) {
        if (!ch.isPrint() || ch.isSpace()) {
            return false;
        }
    }
    return true;
}

}  // namespace

SearchKeys::SearchKeys(QWidget* panel, QLineEdit* search, ServerTreeView* view,
                       ServerListModel* model)
    : QObject(panel), search_(search), view_(view), model_(model) {
    search_->installEventFilter(this);
    view_->installEventFilter(this);
    // Ctrl+F anywhere in the window goes to the search.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), panel);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &SearchKeys::focus_search);
}

void SearchKeys::focus_search() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

bool SearchKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (watched == search_) {
            return search_key(key);
        }
        if (watched == view_) {
            return list_key(key);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool SearchKeys::search_key(const QKeyEvent& key) {
    // The arrows of the keypad count as the arrows.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (key.key()) {
            case Qt::Key_Down:
                move_selection(Step::DOWN);
                return true;
            case Qt::Key_Up:
                move_selection(Step::UP);
                return true;
            case Qt::Key_PageDown:
                move_selection(Step::PAGE_DOWN);
                return true;
            case Qt::Key_PageUp:
                move_selection(Step::PAGE_UP);
                return true;
            case Qt::Key_Escape:
                // An empty search lets Esc go on as usual.
                if (search_->text().isEmpty()) {
                    return false;
                }
                search_->clear();
                return true;
            default:
                return false;
        }
    }
    if (mods == Qt::ControlModifier) {
        switch (key.key()) {
            case Qt::Key_Home:
                move_selection(Step::FIRST);
                return true;
            case Qt::Key_End:
                move_selection(Step::LAST);
                return true;
            default:
                return false;
        }
    }
    return false;
}

bool SearchKeys::list_key(const QKeyEvent& key) {
    if (!types_text(key)) {
        return false;
    }
    // Typing in the list starts a new search: the focus goes to the search field with
    // its text selected, and the key is typed there, over the selected text.
    focus_search();
    QKeyEvent typed(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                    static_cast<quint16>(key.count()));
    QCoreApplication::sendEvent(search_, &typed);
    return true;
}

void SearchKeys::move_selection(Step step) {
    if (model_->is_placeholder(0) || model_->rowCount() == 0) {
        return;  // no server shown: nothing to select
    }
    QItemSelectionModel* selection_model = view_->selectionModel();
    const QModelIndexList selected = selection_model->selectedRows();
    QModelIndex target;
    if (selected.isEmpty()) {
        // Nothing selected: forwards starts at the first row, backwards at the last.
        const bool forwards = step == Step::DOWN || step == Step::PAGE_DOWN || step == Step::FIRST;
        target = model_->index(forwards ? 0 : model_->rowCount() - 1, 0);
    } else {
        // The move starts at the current row when it is selected, else at the topmost
        // selected one (a selection restored by a rebuild, or one made by Ctrl+click).
        const QModelIndex current = selection_model->currentIndex();
        if (!current.isValid() || !selection_model->isRowSelected(current.row())) {
            int top = selected.front().row();
            for (const QModelIndex& index : selected) {
                top = std::min(top, index.row());
            }
            selection_model->setCurrentIndex(model_->index(top, 0), QItemSelectionModel::NoUpdate);
        }
        target = view_->step_target(step);
    }
    if (!target.isValid()) {
        return;
    }
    target = model_->index(target.row(), 0);
    selection_model->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(target, QAbstractItemView::EnsureVisible);
}

}  // namespace gui
