/*
 * Each message box is first recorded in `shown`, then the pending `while_open` callback runs, and
 * only then does a real box appear if `real_boxes` is set. A box opened by that callback is
 * therefore recorded after the outer one. File dialogs take a shorter path: they are recorded and
 * answered from `files`, without the callback or the real boxes.
 */
#include "recording_prompter.h"

namespace test_support {

void RecordingPrompter::info(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("info"), title, text, owner, {}});
    run_while_open();
    if (real_boxes) {
        real_boxes->info(owner, title, text);
    }
}

void RecordingPrompter::warning(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("warning"), title, text, owner, {}});
    run_while_open();
    if (real_boxes) {
        real_boxes->warning(owner, title, text);
    }
}

void RecordingPrompter::error(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("error"), title, text, owner, {}});
    run_while_open();
    if (real_boxes) {
        real_boxes->error(owner, title, text);
    }
}

bool RecordingPrompter::ask_yes_no(QWidget* owner, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("ask"), title, text, owner, {}});
    run_while_open();
    // Read after the callback has run, so a callback that changes `answer_yes` or `real_boxes`
    // affects this very question.
    return real_boxes ? real_boxes->ask_yes_no(owner, title, text) : answer_yes;
}

void RecordingPrompter::run_while_open() {
    // Taken first: what it does may open a box of its own, which must not run it again.
    if (auto run = std::move(while_open)) {
        // A moved-from std::function has an unspecified state, so it is emptied explicitly; doing
        // so before the call lets the callback set a new one for the next box.
        while_open = nullptr;
        run();
    }
}

QString RecordingPrompter::open_file(QWidget* owner, const QString& title, const QString& start_dir,
                                     const QString& filters) {
    shown.push_back({QStringLiteral("open_file"), title, filters, owner, start_dir});
    return next_file();
}

QString RecordingPrompter::save_file(QWidget* owner, const QString& title, const QString& start,
                                     const QString& filters, const QString& /*suffix*/) {
    shown.push_back({QStringLiteral("save_file"), title, filters, owner, start});
    return next_file();
}

QString RecordingPrompter::next_file() {
    // With files {"a", ""}, the dialogs return "a", then an empty entry that is used up, then
    // empty for good.
    if (files.empty()) {
        return QString();
    }
    QString file = files.front();
    files.pop_front();
    return file;
}

}  // namespace test_support
