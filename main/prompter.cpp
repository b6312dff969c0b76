/*
 * Puts each prompt on screen as a modal dialog through the static functions of QMessageBox and
 * QFileDialog, so a call returns only once the user has closed it.
 */
#include "main/prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace orvinta {

void QtPrompter::info(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox::information(owner, title, text);
}

void QtPrompter::warning(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox::warning(owner, title, text);
}

void QtPrompter::error(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox::critical(owner, title, text);
}

bool QtPrompter::ask_yes_no(QWidget* owner, const QString& title, const QString& text) {
    // No is the default button, and Escape or closing the window counts as No too, so only an
    // explicit Yes gives true.
    return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompter::open_file(QWidget* owner, const QString& title, const QString& start_dir,
                              const QString& filters) {
    // Cancelling the dialog gives a null QString.
    return QFileDialog::getOpenFileName(owner, title, start_dir, filters);
}

}  // namespace orvinta
