#pragma once
// Every message box and file dialog of the program goes through this interface, owned
// by the main window, so the tests can answer the questions and read what was shown.
#include <QString>

class QWidget;

namespace gui {

class Prompter {
public:
    virtual ~Prompter() = default;
    // `owner` is the window the box belongs to (the main window or a dialog).
    virtual void info(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* owner, const QString& title, const QString& text) = 0;
    // true for Yes.
    virtual bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) = 0;
    // The chosen file, or an empty string when the user cancelled. `filters` in Qt's
    // form: "Программы (*.exe);;Все файлы (*)".
    virtual QString open_file(QWidget* owner, const QString& title, const QString& start_dir,
                              const QString& filters) = 0;
    // The file to write, or an empty string when the user cancelled; `start` is the
    // proposed file (a folder and a name). A name typed without an extension gets
    // `suffix` ("csv"); the dialog asks before an existing file is replaced.
    virtual QString save_file(QWidget* owner, const QString& title, const QString& start,
                              const QString& filters, const QString& suffix) = 0;
};

// The real boxes and dialogs, modal over their owner.
class QtPrompter : public Prompter {
public:
    void info(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    void error(QWidget* owner, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override;
    QString open_file(QWidget* owner, const QString& title, const QString& start_dir,
                      const QString& filters) override;
    QString save_file(QWidget* owner, const QString& title, const QString& start,
                      const QString& filters, const QString& suffix) override;
};

}  // namespace gui
