#pragma once
// A prompter for the GUI suites: it records every message box and file dialog the
// program shows, answers questions as told and "chooses" the files it was given; or,
// told to, shows the real boxes too and takes their answers.
#include <deque>
#include <functional>
#include <vector>

#include <QString>

#include "gui/prompter.h"

class QWidget;

namespace test_support {

// One box or file dialog as it was shown.
struct Shown {
    QString kind;  // "info", "warning", "error", "ask", "open_file", "save_file"
    QString title;
    QString text;  // for the file dialogs: the filters
    QWidget* owner = nullptr;
    QString start_dir;  // the file dialogs only: the folder, or for "save_file" the file
                        // proposed
};

class RecordingPrompter : public gui::Prompter {
public:
    void info(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    void error(QWidget* owner, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override;
    QString open_file(QWidget* owner, const QString& title, const QString& start_dir,
                      const QString& filters) override;
    QString save_file(QWidget* owner, const QString& title, const QString& start,
                      const QString& filters, const QString& suffix) override;

    std::vector<Shown> shown;
    // The answer to every yes/no question.
    bool answer_yes = false;
    // The files "chosen" in turn, in the open and the save dialogs alike; an empty one, or
    // none left, is a cancel.
    std::deque<QString> files;
    // When set, every box is also shown through this prompter (the real boxes, for the
    // suites that read their buttons and press their keys), and its answer counts.
    gui::Prompter* real_boxes = nullptr;
    // When set, runs once, while the next box is open (before a real one is shown): what
    // the program's event loop may do meanwhile, such as a later start's request.
    std::function<void()> while_open;

private:
    void run_while_open();
    QString next_file();
};

}  // namespace test_support
