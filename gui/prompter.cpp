/*
 * Shows message boxes and file dialogs with Qt's own widgets. The message methods share one helper
 * and differ in icon, buttons and what they make of the answer. A call returns once the user has
 * answered; meanwhile a nested event loop runs, so timers and queued calls may change the caller's
 * state.
 */
#include "gui/prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace gui {
namespace {

// A box whose text is shown as it is: an address or a server name is never markup.
int show_box(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    QMessageBox box(icon, title, text, buttons, owner);
    // Set before the box is shown: Qt's default format guesses from the content and would render a
    // name that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton) {
        box.setDefaultButton(default_button);
    }
    return box.exec();
}

}  // namespace

void QtPrompter::info(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Information, title, text);
}

void QtPrompter::warning(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Warning, title, text);
}

void QtPrompter::error(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Critical, title, text);
}

bool QtPrompter::ask_yes_no(QWidget* owner, const QString& title, const QString& text) {
    // No is the default button, so a hasty Enter declines. Esc also gives No here, and whatever is
    // not Yes counts as false.
    return show_box(owner, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompter::open_file(QWidget* owner, const QString& title, const QString& start_dir,
                              const QString& filters) {
    return QFileDialog::getOpenFileName(owner, title, start_dir, filters);
}

QString QtPrompter::save_file(QWidget* owner, const QString& title, const QString& start,
                              const QString& filters, const QString& suffix) {
    // A dialog object, since Qt's static save function takes no default suffix. With the suffix
    // "csv", a typed "list" comes back as "list.csv".
    QFileDialog dialog(owner, title, start, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().front();
}

}  // namespace gui
