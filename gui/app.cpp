/*
 * Builds the main window and keeps its widgets, the settings and the server list in step. The
 * constructor loads settings into observable values, builds widgets bound to them, fills the list
 * and only then lets the search text and colour filter trigger rebuilds. The list's rows refer to
 * positions in `servers`, so that vector is replaced through set_servers(), which carries the
 * selection over by address. Selection changes are gathered and handled once from the event loop.
 * Log lines from other threads are posted through link_, which the destructor cuts. _save_all()
 * copies the current values into cfg and writes it out.
 */
#include "gui/app.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QTime>
#include <QTimer>

#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "gui/colors.h"
#include "gui/server_filter.h"
#include "gui/server_list_model.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "platform/credentials.h"
#include "platform/env.h"
#include "state/credentials.h"

namespace orvinta {

namespace {

// Qt does not restyle an already polished widget when a dynamic property changes, so the name is
// set as the widget is created.
void set_style_name(QWidget* widget, const char* name) {
    widget->setProperty(STYLE_PROPERTY, QString::fromLatin1(name));
}

QFrame* make_frame(QWidget* parent, const char* object_name, const char* style) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(object_name));
    set_style_name(frame, style);
    return frame;
}

QLabel* make_label(QWidget* parent, const QString& text, const char* style) {
    auto* label = new QLabel(text, parent);
    set_style_name(label, style);
    return label;
}

// Outer spacing around one widget: a transparent holder with those margins. `align`
// is the widget's alignment inside the holder (0: stretched across it).
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment align = {}) {
    // The holder is made under the widget's current parent, so the widget must have one. Adding
    // the widget to the layout then moves it into the holder, and the caller places the returned
    // holder, not the widget, in its own layout.
    auto* holder = new QWidget(widget->parentWidget());
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget, 0, align);
    return holder;
}

// Binds a line edit to a text value both ways.
void bind(QLineEdit* edit, Observable<QString>& var, QObject* context) {
    edit->setText(var.get());
    // textEdited reports only what the user types, not setText(), so a value written by code does
    // not come back through this connection.
    QObject::connect(edit, &QLineEdit::textEdited, context,
                     [&var](const QString& text) { var.set(text); });
    // setText() moves the cursor to the end. Skipping it when the texts agree keeps the cursor in
    // place while the user types in the middle of the field. The observer holds a plain pointer,
    // so the edit must exist for as long as the value can be set.
    var.observe([edit, &var] {
        if (edit->text() != var.get()) {
            edit->setText(var.get());
        }
    });
}

// Carries the value to the box only. The other direction is left to the clicked handlers in
// _build_ui(), which store the new state and also run the action that belongs to it.
void bind(QCheckBox* box, Observable<bool>& var) {
    box->setChecked(var.get());
    var.observe([box, &var] {
        if (box->isChecked() != var.get()) {
            box->setChecked(var.get());
        }
    });
}

// Double clicks with the first mouse button on the list's rows or its empty area.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> on_double_click)
        : QObject(parent), on_double_click_(std::move(on_double_click)) {}

protected:
    // The double click is only noted and not consumed: the base class returns false, so the view
    // still receives the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The view handles the click first (the first click of the pair has
            // selected the row under the pointer); the login runs right after.
            QMetaObject::invokeMethod(this, on_double_click_, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_double_click_;
};

}  // namespace

// A selected row, remembered across a rebuild: its address and which record of that
// address it is (0 for the first). Addresses are unique in a well-kept profile; where
// the profile holds one twice, both records are listed and stay apart.
struct App::SelectionKey {
    // An own copy of the text, because the keys are still needed after set_servers() has replaced
    // the records they were taken from.
    std::string addr;
    std::size_t occurrence;
    // Orders by address, then by occurrence, as std::set in rebuild_rows() requires; two records
    // of one address remain distinct keys.
    bool operator<(const SelectionKey& other) const {
        return std::tie(addr, occurrence) < std::tie(other.addr, other.occurrence);
    }
};

// The order of the steps below matters: values are loaded before the widgets that show them exist,
// and observers that rebuild the list are added after its first fill. context_ is the receiver of
// the connections and queued calls made here, so these end when it is destroyed.
App::App(QWidget& root_window, std::unique_ptr<platform::CredentialStore> credentials,
         std::unique_ptr<Prompter> prompter)
    : root(&root_window),
      credentials_(std::move(credentials)),
      prompter_(std::move(prompter)),
      context_(std::make_unique<QObject>()),
      link_(std::make_shared<MainThreadLink>(*this, *context_)),
      fold_cache_(std::make_unique<FoldCache>()) {
    // 1. The window.
    root->setObjectName(QStringLiteral("orvintaRoot"));
    root->setWindowTitle(QStringLiteral("Orvinta"));
    root->resize(900, 650);
    root->setMinimumSize(760, 560);
    // A plain QWidget paints a style sheet background only with this attribute set.
    root->setAttribute(Qt::WA_StyledBackground, true);

    // 2-11. Settings into the window's values. Nothing is written here.
    cfg = state::load_settings();
    // Writing a member by name into a JSON array, string or number throws, so anything but an
    // object is replaced by an empty one before cfg is used further.
    if (!cfg.is_object()) {
        cfg = state::Settings::object();
    }
    // A value of the wrong kind (only a hand edit makes one) counts as absent.
    iiko_exe_var.set(qs(state::get_text(cfg, "iiko_exe", iiko_core::IIKO_EXE_DEFAULT)));
    login_mode_var.set(qs(state::get_text(cfg, "login_mode", u8(LOGIN_MODE_UNIFIED))));
    // Puts the default into cfg as well, in memory only; it reaches the disk with the next
    // _save_all().
    if (!cfg.contains("login_mode")) {
        cfg["login_mode"] = u8(LOGIN_MODE_UNIFIED);
    }
    server_logins = state::get_map(cfg, "server_logins");
    login_var.set(qs(state::get_text(cfg, "login")));
    save_pwd_var.set(state::get_bool(cfg, "save_password"));
    // The credential store is asked only when saving is switched on; otherwise the field starts
    // empty even if an entry exists there.
    password_var.set(save_pwd_var.get()
                         ? qs(state::read_password(*credentials_, state::CREDENTIAL_USER))
                         : QString());
    show_pwd_var.set(false);
    search_var.set(QString());
    // Must be set before _build_ui(), which finds the combo box's starting entry by looking up
    // this text.
    color_filter_var.set(qs(ALL_COLORS_LABEL));
    topmost_var.set(state::get_bool(cfg, "topmost"));
    // Qt hides a visible window when its flags change, so the root has to be shown after this
    // point.
    root->setWindowFlag(Qt::WindowStaysOnTopHint, topmost_var.get());
    server_colors = state::get_map(cfg, "server_colors");

    // 12. The server list. A profile that cannot be read leaves the list empty and
    // the file untouched; the user is told once the window is up.
    try {
        servers = iiko_core::load_servers();
    } catch (const iiko_core::ProfileParseError& e) {
        servers_load_error = "Файл: " + platform::path_to_utf8(e.file()) + "\nСтрока " +
                             std::to_string(e.line()) + ", столбец " + std::to_string(e.column()) +
                             ": " + e.message();
    } catch (const std::exception& e) {
        servers_load_error = e.what();
    }

    // 13-17.
    log_lines.clear();
    _login_running = false;
    // The style goes first because _build_ui() measures fonts and polishes widgets. refresh_list()
    // comes after it, as it needs the model and the view created there.
    _setup_style();
    _build_ui();
    refresh_list();
    // The status label exists by now, so this line replaces the text that _build_ui() put there.
    write_log(std::string("Готово. Выберите сервер и нажмите «Войти в iiko»"));

    // 18. From here on every write of the search text or the filter rebuilds the list.
    search_var.observe([this] { refresh_list(); });
    color_filter_var.observe([this] { refresh_list(); });

    // 19. Enter anywhere in the main window (not in its dialogs, which are windows of
    // their own) asks for a login.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt has separate key codes for the main Return key and the keypad's Enter, hence one
        // shortcut for each.
        auto* shortcut = new QShortcut(QKeySequence(key), root);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, context_.get(), [this] { run_login(); });
    }

    // The queued call runs from the event loop, after the constructor has returned. If the App is
    // destroyed before that, context_ goes with it and the call is dropped.
    if (servers_load_error) {
        QMetaObject::invokeMethod(
            context_.get(), [this] { report_servers_load_error(); }, Qt::QueuedConnection);
    }
}

App::~App() {
    // A login worker may still be running; what it posts from now on is dropped.
    link_->cut();
}

// Dereferences servers_load_error, so it may be called only when that is set, as the constructor
// checks before posting it.
void App::report_servers_load_error() {
    prompter_->error(root, QStringLiteral("Список серверов не прочитан"),
                     QStringLiteral("Профиль клиента Default не удалось прочитать, список "
                                    "серверов пуст.\n\n") +
                         qs(*servers_load_error) +
                         QStringLiteral("\n\nФайл не изменён. Исправьте его и перезапустите "
                                        "программу."));
}

void App::_setup_style() {
    // Fusion plays the part of the flat "clam" theme; without it the current style
    // stays and the style sheet still applies.
    if (QStyle* style = make_application_style()) {
        // A null style keeps the current one. QApplication takes ownership of the style it is
        // given.
        QApplication::setStyle(style);
    }
    QApplication::setFont(application_font(9.0));
    qApp->setStyleSheet(application_style_sheet());
}

void App::_build_ui() {
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    // 1-3. The footer comes first, so it keeps its height when the window is made low.
    QFrame* footer = make_frame(root, "footer", "TFrame");
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(18, 8, 18, 12);
    footer_layout->setSpacing(0);
    // Set before the label is made and before the observer below is added: the label takes this as
    // its first text, and later writes reach it through the observer.
    status_var.set(QStringLiteral("Выберите сервер для авторизации"));
    status_label = make_label(footer, status_var.get(), "Status.TLabel");
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With an ignored width, a long error text cannot widen the window; the label just gets the
    // space the button leaves.
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Server names and error texts are shown as they are, never read as markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setAccessibleDescription(QStringLiteral("Строка состояния"));
    status_var.observe([this] {
        status_label->setText(status_var.get());
        // Screen readers learn of the new text as they would of a label's own change.
        QAccessibleEvent changed(status_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    });
    login_button = new QPushButton(QStringLiteral("Войти в iiko  →"), footer);
    login_button->setObjectName(QStringLiteral("login_button"));
    set_style_name(login_button, "Primary.TButton");
    login_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    login_button->setCursor(Qt::PointingHandCursor);
    footer_layout->addWidget(status_label, 1, Qt::AlignVCenter);
    footer_layout->addSpacing(10);
    footer_layout->addWidget(login_button);
    QObject::connect(login_button, &QPushButton::clicked, context_.get(), [this] { run_login(); });

    // 4-10. The area above it, and its header.
    QFrame* outer = make_frame(root, "outer", "TFrame");
    auto* outer_layout = new QVBoxLayout(outer);
    outer_layout->setContentsMargins(18, 14, 18, 0);
    outer_layout->setSpacing(0);
    // The layout decides the position, not the order of creation: this area is added first and
    // stands above the footer. Its stretch of 1 gives it all the extra height, while the footer
    // keeps its own.
    root_layout->addWidget(outer, 1);
    root_layout->addWidget(footer, 0);

    QFrame* header = make_frame(outer, "header", "TFrame");
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    auto* emblem = make_label(header, QStringLiteral("◈"), "TLabel");
    emblem->setObjectName(QStringLiteral("emblem"));
    emblem->setStyleSheet(QStringLiteral("color: %1; font-family: \"Segoe UI Symbol\", "
                                         "\"DejaVu Sans\"; font-size: 22pt; font-weight: bold;")
                              .arg(QLatin1String(BLUE)));
    QFrame* titlebox = make_frame(header, "titlebox", "TFrame");
    auto* title_layout = new QVBoxLayout(titlebox);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->setSpacing(0);
    auto* title = make_label(titlebox, QStringLiteral("Orvinta"), "Title.TLabel");
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle =
        make_label(titlebox, QStringLiteral("Быстрый доступ к серверам iiko"), "Muted.TLabel");
    subtitle->setObjectName(QStringLiteral("subtitle"));
    title_layout->addWidget(title, 0, Qt::AlignLeft);
    title_layout->addSpacing(1);
    title_layout->addWidget(subtitle, 0, Qt::AlignLeft);
    auto* settings_button = new QPushButton(QStringLiteral("Настройки"), header);
    settings_button->setObjectName(QStringLiteral("settings_button"));
    QObject::connect(settings_button, &QPushButton::clicked, context_.get(),
                     [this] { open_settings(); });
    header_layout->addWidget(emblem, 0, Qt::AlignVCenter);
    header_layout->addSpacing(9);
    header_layout->addWidget(titlebox, 1);
    header_layout->addWidget(settings_button, 0, Qt::AlignVCenter);
    outer_layout->addWidget(header);
    outer_layout->addSpacing(13);

    // 11-18. The credential card.
    QFrame* credentials = make_frame(outer, "credentials", "Card.TFrame");
    auto* grid = new QGridLayout(credentials);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Four columns hold two fields: the labels sit in columns 0 and 2, and each edit spans its
    // label's column and the next. Equal stretch on columns 1 and 3 shares the spare width between
    // login and password.
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 0);
    grid->setColumnStretch(3, 1);
    auto* login_label = make_label(credentials, QStringLiteral("Логин"), "Card.TLabel");
    login_label->setObjectName(QStringLiteral("login_label"));
    auto* pwd_label = make_label(credentials, QStringLiteral("Пароль"), "Card.TLabel");
    pwd_label->setObjectName(QStringLiteral("password_label"));
    login_entry = new QLineEdit(credentials);
    login_entry->setObjectName(QStringLiteral("login_entry"));
    login_entry->setAccessibleName(QStringLiteral("Логин"));
    login_label->setBuddy(login_entry);
    bind(login_entry, login_var, context_.get());
    pwd_entry = new QLineEdit(credentials);
    pwd_entry->setObjectName(QStringLiteral("pwd_entry"));
    pwd_entry->setAccessibleName(QStringLiteral("Пароль"));
    // Matches show_pwd_var, which the constructor set to false; the two must start out alike.
    pwd_entry->setEchoMode(QLineEdit::Password);
    pwd_label->setBuddy(pwd_entry);
    bind(pwd_entry, password_var, context_.get());
    grid->addWidget(padded(login_label, 0, 0, 8, 5), 0, 0, Qt::AlignLeft);
    grid->addWidget(padded(pwd_label, 16, 0, 8, 5), 0, 2, Qt::AlignLeft);
    grid->addWidget(padded(login_entry, 0, 0, 8, 0), 1, 0, 1, 2);
    grid->addWidget(padded(pwd_entry, 16, 0, 0, 0), 1, 2, 1, 2);

    QFrame* opts = make_frame(credentials, "opts", "Card.TFrame");
    auto* opts_layout = new QHBoxLayout(opts);
    opts_layout->setContentsMargins(0, 0, 0, 0);
    opts_layout->setSpacing(0);
    auto* save_pwd_box = new QCheckBox(QStringLiteral("Сохранять пароль в системе"), opts);
    save_pwd_box->setObjectName(QStringLiteral("save_pwd_check"));
    bind(save_pwd_box, save_pwd_var);
    // clicked is emitted for the user's action and not for setChecked(), so a write to
    // save_pwd_var from code updates the box without running on_save_pwd_toggle(). The value is
    // stored first, so the handler finds the new state in it.
    QObject::connect(save_pwd_box, &QCheckBox::clicked, context_.get(), [this](bool checked) {
        save_pwd_var.set(checked);
        on_save_pwd_toggle();
    });
    auto* show_pwd_box = new QCheckBox(QStringLiteral("Показать пароль"), opts);
    show_pwd_box->setObjectName(QStringLiteral("show_pwd_check"));
    bind(show_pwd_box, show_pwd_var);
    QObject::connect(show_pwd_box, &QCheckBox::clicked, context_.get(), [this](bool checked) {
        show_pwd_var.set(checked);
        toggle_show_pwd();
    });
    opts_layout->addWidget(save_pwd_box);
    opts_layout->addSpacing(18);
    opts_layout->addWidget(show_pwd_box);
    opts_layout->addStretch(1);
    grid->addWidget(padded(opts, 0, 9, 0, 0), 2, 0, 1, 4);
    outer_layout->addWidget(credentials);
    outer_layout->addSpacing(12);

    // 19-32. The list card: toolbar, actions, the list.
    QFrame* list_card = make_frame(outer, "list_card", "Card.TFrame");
    auto* card_layout = new QVBoxLayout(list_card);
    card_layout->setContentsMargins(14, 12, 14, 12);
    card_layout->setSpacing(0);

    QFrame* toolbar = make_frame(list_card, "toolbar", "Card.TFrame");
    auto* toolbar_layout = new QHBoxLayout(toolbar);
    toolbar_layout->setContentsMargins(0, 0, 0, 0);
    toolbar_layout->setSpacing(0);
    auto* section = make_label(toolbar, QStringLiteral("Серверы"), "Section.TLabel");
    section->setObjectName(QStringLiteral("list_heading"));
    auto* search_label = make_label(toolbar, QStringLiteral("Поиск"), "Card.TLabel");
    search_label->setObjectName(QStringLiteral("search_label"));
    search_entry = new QLineEdit(toolbar);
    search_entry->setObjectName(QStringLiteral("search_entry"));
    search_entry->setAccessibleName(QStringLiteral("Поиск"));
    // Its natural width: 26 average characters (it stretches beyond that).
    search_entry->setMinimumWidth(search_entry->fontMetrics().averageCharWidth() * 26);
    search_label->setBuddy(search_entry);
    bind(search_entry, search_var, context_.get());
    auto* color_label = make_label(toolbar, QStringLiteral("Цвет"), "Card.TLabel");
    color_label->setObjectName(QStringLiteral("color_label"));
    color_combo = new QComboBox(toolbar);
    color_combo->setObjectName(QStringLiteral("color_combo"));
    color_combo->setAccessibleName(QStringLiteral("Цвет"));
    color_combo->setEditable(false);
    for (const auto& entry : COLOR_FILTERS) {
        color_combo->addItem(qs(entry.label));
    }
    color_combo->setMinimumContentsLength(12);
    // The box is sized for the 12 characters set above rather than for its widest entry, so the
    // search field keeps the remaining width.
    color_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    color_label->setBuddy(color_combo);
    // color_filter_var holds the label's text itself, not an index. findText() returns -1 for a
    // text that is not among the entries, and the box then shows no choice.
    color_combo->setCurrentIndex(color_combo->findText(color_filter_var.get()));
    // activated is emitted only when the user picks an entry, so the setCurrentIndex() in the
    // observer below cannot start a loop.
    QObject::connect(color_combo, &QComboBox::activated, context_.get(),
                     [this](int index) { color_filter_var.set(color_combo->itemText(index)); });
    color_filter_var.observe([this] {
        const int index = color_combo->findText(color_filter_var.get());
        if (color_combo->currentIndex() != index) {
            color_combo->setCurrentIndex(index);
        }
    });
    toolbar_layout->addWidget(section, 0, Qt::AlignVCenter);
    toolbar_layout->addSpacing(20);
    toolbar_layout->addWidget(search_label, 0, Qt::AlignVCenter);
    toolbar_layout->addSpacing(7);
    toolbar_layout->addWidget(search_entry, 1);
    toolbar_layout->addSpacing(12);
    toolbar_layout->addWidget(color_label, 0, Qt::AlignVCenter);
    toolbar_layout->addSpacing(6);
    toolbar_layout->addWidget(color_combo, 0);
    card_layout->addWidget(toolbar);
    card_layout->addSpacing(10);

    QFrame* actions = make_frame(list_card, "actions", "Card.TFrame");
    auto* actions_layout = new QHBoxLayout(actions);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(0);
    auto* add_button = new QPushButton(QStringLiteral("＋ Добавить сервер"), actions);
    add_button->setObjectName(QStringLiteral("add_button"));
    QObject::connect(add_button, &QPushButton::clicked, context_.get(),
                     [this] { add_server_dialog(); });
    color_button = new QPushButton(QStringLiteral("🎨 Назначить цвет"), actions);
    color_button->setObjectName(QStringLiteral("color_button"));
    QObject::connect(color_button, &QPushButton::clicked, context_.get(),
                     [this] { open_color_picker(); });
    auto* delete_button = new QPushButton(QStringLiteral("Удалить"), actions);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    QObject::connect(delete_button, &QPushButton::clicked, context_.get(),
                     [this] { delete_selected(); });
    actions_layout->addWidget(add_button);
    actions_layout->addSpacing(7);
    actions_layout->addWidget(color_button);
    actions_layout->addSpacing(7);
    actions_layout->addWidget(delete_button);
    actions_layout->addStretch(1);
    card_layout->addWidget(actions);
    card_layout->addSpacing(10);

    QFrame* table_wrap = make_frame(list_card, "table_wrap", "Card.TFrame");
    auto* wrap_layout = new QHBoxLayout(table_wrap);
    wrap_layout->setContentsMargins(0, 0, 0, 0);
    wrap_layout->setSpacing(0);
    // Owned by context_: it reads `servers`, so it must go with the App, not the window.
    list_model = new ServerListModel(servers, context_.get());
    auto* view = new ServerTreeView(table_wrap);
    tree = view;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setAccessibleName(QStringLiteral("Серверы"));
    tree->setModel(list_model);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setIndentation(0);
    tree->setUniformRowHeights(true);  // keeps a rebuild of thousands of rows cheap
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->verticalScrollBar()->setObjectName(QStringLiteral("scroll"));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsMovable(false);
    tree->header()->setSectionsClickable(true);  // hover colour of the headings
    tree->header()->setMinimumSectionSize(ServerTreeView::NAME_MIN);
    tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tree->header()->resizeSection(ServerListModel::NAME, ServerTreeView::NAME_WIDTH);
    tree->header()->resizeSection(ServerListModel::ADDR, ServerTreeView::ADDR_WIDTH);
    wrap_layout->addWidget(tree, 1);
    card_layout->addWidget(table_wrap, 1);
    outer_layout->addWidget(list_card, 1);

    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, context_.get(),
                     [this] { schedule_on_select(); });
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // not see the double clicks. The filter belongs to context_ and Qt removes it when it is
    // destroyed.
    tree->viewport()->installEventFilter(
        new DoubleClickFilter(context_.get(), [this] { run_login(); }));

    // Tab goes through the fields in reading order, the list and its actions, then
    // the footer and the header.
    QWidget::setTabOrder(login_entry, pwd_entry);
    // Each call puts its second widget right after its first, so the calls form a chain. A new
    // field has to be linked in at its place, with the next call starting from it.
    QWidget::setTabOrder(pwd_entry, save_pwd_box);
    QWidget::setTabOrder(save_pwd_box, show_pwd_box);
    QWidget::setTabOrder(show_pwd_box, search_entry);
    QWidget::setTabOrder(search_entry, color_combo);
    QWidget::setTabOrder(color_combo, add_button);
    QWidget::setTabOrder(add_button, color_button);
    QWidget::setTabOrder(color_button, delete_button);
    QWidget::setTabOrder(delete_button, tree);
    QWidget::setTabOrder(tree, login_button);
    QWidget::setTabOrder(login_button, settings_button);

    // Polish now: row heights taken before the style sheet applies would stay too small.
    root->ensurePolished();
    tree->ensurePolished();
}

void App::write_log(const QString& msg) {
    write_log(u8(msg));
}

// Touches widgets and log_lines, so the work is done only on the thread of context_. The time is
// read there too: a posted line shows when it was handled, not when the other thread wrote it.
void App::write_log(const std::string& msg) {
    if (QThread::currentThread() != context_->thread()) {
        // Another thread hands the line over and returns; queued calls keep their order.
        link_->post([msg](App& app) { app.write_log(msg); });
        return;
    }
    const QString text = qs(msg);
    const QString line = QLatin1Char('[') +
                         QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                         QLatin1String("] ") + text;
    // The full line is kept even when no log widget exists, while the status line gets the bare
    // text without the time.
    log_lines.append(line);
    status_var.set(text);
    if (log_text) {
        log_text->setReadOnly(false);
        // textCursor() returns a copy, so inserting through it does not move the widget's own
        // cursor. Setting it back afterwards is what lets ensureCursorVisible() scroll to the new
        // last line.
        QTextCursor cursor = log_text->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(line + QLatin1Char('\n'));
        log_text->setTextCursor(cursor);
        log_text->ensureCursorVisible();
        log_text->setReadOnly(true);
    }
}

// The callback holds a plain pointer to the App and may be called from other threads, but only
// while the App exists: write_log() reads context_ and link_ before it can post anything.
iiko_core::LogCallback App::log_callback() {
    return [this](const std::string& line) { write_log(line); };
}

// Translates the selected rows into keys that outlive the rows. A row number or server index would
// not do, since a rebuild or a new list can give the same number to another server.
std::vector<App::SelectionKey> App::selection_keys() const {
    std::vector<SelectionKey> keys;
    if (!tree || !list_model) {
        return keys;
    }
    // Kept sorted so that the last element is the highest selected index, which bounds the
    // counting loop below.
    std::set<std::size_t> selected;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        // Rows without a server behind them are passed over, and so is an index beyond the end of
        // `servers`.
        if (auto server = list_model->server_index(index.row());
            server && *server < servers.size()) {
            selected.insert(*server);
        }
    }
    if (selected.empty()) {
        return keys;
    }
    // Which record of its address each selected one is: one pass, counting only the
    // addresses that matter.
    std::unordered_map<std::string_view, std::size_t> seen;
    // emplace() ignores an address that is already there, so two selected records of one address
    // share a counter. The map's keys are views into the strings of `servers`, which must not
    // change while the map is in use.
    for (std::size_t i : selected) {
        seen.emplace(servers[i].addr, 0);
    }
    // Records after the last selected one cannot affect any occurrence number, so the pass stops
    // there.
    for (std::size_t i = 0; i < servers.size() && i <= *selected.rbegin(); ++i) {
        auto it = seen.find(servers[i].addr);
        if (it == seen.end()) {
            continue;
        }
        // The counter advances for unselected records too. With addresses a, b, a and only the
        // third selected, the first a takes 0 and the third gets 1, giving the key {a, 1}.
        const std::size_t occurrence = it->second++;
        if (selected.count(i)) {
            keys.push_back({servers[i].addr, occurrence});
        }
    }
    return keys;
}

void App::refresh_list() {
    // 1. What is selected now.
    rebuild_rows(selection_keys());
}

void App::set_servers(std::vector<iiko_core::ServerRecord> fresh) {
    // The rows index the list they were built from: what they select must be read
    // before that list goes, or it would name whichever server took its place.
    std::vector<SelectionKey> remembered = selection_keys();
    // `remembered` holds its own copies of the addresses, so it stays valid when the old records
    // are released here.
    servers = std::move(fresh);
    rebuild_rows(remembered);
}

// Filters `servers` into rows, then looks for the remembered records by counting occurrences of
// each address in the same way as selection_keys(). The two counts must stay alike, or the
// selection would land on a different record of the same address.
void App::rebuild_rows(const std::vector<SelectionKey>& remembered) {
    // 2-6. Rebuild the rows; none shown gives the placeholder row.
    list_model->set_rows(filter_servers(servers, server_colors, u8(search_var.get()),
                                        u8(color_filter_var.get()), fold_cache_.get()));

    if (remembered.empty()) {
        return;
    }
    // Select again the remembered servers that are still shown.
    const std::set<SelectionKey> wanted(remembered.begin(), remembered.end());
    // These views point into `remembered`, which the caller keeps alive during the whole call.
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const auto& key : remembered) {
        seen.emplace(key.addr, 0);
    }
    QItemSelection selection;
    int first_row = -1;
    // Neighbouring rows are joined into one range so that a large selection does not become
    // thousands of single ones: rows 3, 4, 5 and 9 give the ranges 3 to 5 and 9 to 9. -1 means
    // that no range is open.
    int range_start = -1, range_end = -1;
    // Adds the open range to the selection, across both columns. It is called whenever a gap
    // appears and once more after the loop, without which the last range would be lost.
    auto flush = [&] {
        if (range_start >= 0) {
            selection.select(list_model->index(range_start, 0),
                             list_model->index(range_end, ServerListModel::ADDR));
        }
    };
    for (std::size_t i = 0; i < servers.size(); ++i) {
        auto it = seen.find(servers[i].addr);
        if (it == seen.end()) {
            continue;
        }
        const std::size_t occurrence = it->second++;
        if (!wanted.count({servers[i].addr, occurrence})) {
            continue;
        }
        const int row = list_model->row_of_server(i);
        if (row < 0) {
            continue;  // hidden now: its selection is gone for good
        }
        if (first_row < 0) {
            first_row = row;
        }
        // The first test matters for row 0: with range_end still at -1, that row would look like a
        // continuation, range_start would stay -1 and flush() would throw the range away.
        if (range_end >= 0 && row == range_end + 1) {
            range_end = row;
        } else {
            flush();
            range_start = range_end = row;
        }
    }
    flush();
    // Everything remembered is filtered out or gone from the list, so the current row and the
    // scroll position are left alone.
    if (selection.isEmpty()) {
        return;
    }
    QItemSelectionModel* model = tree->selectionModel();
    // All ranges go in with one call, so the selection model reports one change instead of one per
    // row.
    model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves only the current row, the starting point for the keyboard. Making it current
    // through the view would reduce an extended selection to this single row.
    model->setCurrentIndex(list_model->index(first_row, 0), QItemSelectionModel::NoUpdate);
    tree->scrollTo(list_model->index(first_row, 0), QAbstractItemView::EnsureVisible);
}

void App::schedule_on_select() {
    // The view reports selection changes through the event loop, so on_select sees
    // the selection once the operation that changed it has finished; several changes
    // in one go are handled once.
    if (select_pending_) {
        return;
    }
    // Stays set until the queued call has run, so a rebuild that first drops and then restores the
    // selection leads to one on_select().
    select_pending_ = true;
    QMetaObject::invokeMethod(
        context_.get(), [this] { flush_pending_select(); }, Qt::QueuedConnection);
}

// The flag is tested again here, so calling this directly handles a waiting change at once and
// leaves the queued call with nothing to do.
void App::flush_pending_select() {
    if (select_pending_) {
        // Cleared before on_select() runs, so that a selection change made during it is scheduled
        // anew and not swallowed.
        select_pending_ = false;
        on_select();
    }
}

void App::on_select() {
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    // With nothing selected neither branch applies, and the status line keeps its last text.
    if (rows.size() == 1) {
        const iiko_core::ServerRecord* server = list_model->server_at(rows.front().row());
        if (!server) {
            return;  // the placeholder row
        }
        // A copy, so the address stays usable whatever the observers of status_var and login_var
        // do to the records in the meantime.
        const std::string addr = server->addr;
        status_var.set(QStringLiteral("Выбран сервер: ") + qs(server->name));
        // Only in individual mode does choosing a server overwrite the login and password fields;
        // in the other mode they keep the shared values.
        if (login_mode_var.get() == LOGIN_MODE_INDIVIDUAL) {
            load_server_credentials(addr);
        }
    } else if (rows.size() > 1) {
        status_var.set(QStringLiteral("Выбрано серверов: %1").arg(rows.size()));
    }
}

std::vector<std::string> App::_selected_addrs() const {
    std::vector<int> rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // The selection model does not promise its rows in display order, so sorting makes the
    // addresses follow the list from top to bottom. An address whose two records are both selected
    // appears twice.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> addrs;
    for (int row : rows) {
        if (const iiko_core::ServerRecord* server = list_model->server_at(row)) {
            addrs.push_back(server->addr);
        }
    }
    return addrs;
}

// Expects server_logins as an object of the form {address: {"login": text}}. A missing entry or
// one of the wrong kind leaves the login empty, so the field is cleared and does not go on showing
// the previous server's login.
void App::load_server_credentials(const std::string& addr) {
    std::string login;
    if (server_logins.is_object()) {
        auto entry = server_logins.find(addr);
        if (entry != server_logins.end() && entry->is_object()) {
            auto value = entry->find("login");
            if (value != entry->end() && value->is_string()) {
                login = value->get<std::string>();
            }
        }
    }
    login_var.set(qs(login));
    // The password comes from the credential store under a user name derived from the address;
    // server_logins is consulted for the login alone.
    password_var.set(qs(state::read_password(*credentials_, state::server_credential_user(addr))));
}

void App::save_current_credentials(const std::string& addr, const std::string& login,
                                   const std::string& password) {
    // Same rule as for cfg: writing by key into a JSON value that is neither an object nor null
    // throws, so a value of another kind is replaced first.
    if (!server_logins.is_object()) {
        server_logins = nlohmann::ordered_json::object();
    }
    // Replaces the whole entry of this address. Only the login goes into the settings, and the
    // password is handed to the credential store below.
    server_logins[addr] = nlohmann::ordered_json{{"login", login}};
    // A failure to store the password is logged and does not stop the method, so the login is
    // still saved by _save_all().
    try {
        state::write_password(*credentials_, state::server_credential_user(addr), password);
    } catch (const std::exception& e) {
        write_log("Не удалось сохранить пароль для " + addr + ": " + e.what());
    }
    _save_all();
}

void App::_save_all() {
    // Overwrites just the keys named here; other keys that came from load_settings() stay in cfg
    // and are handed back to save_settings() with the rest.
    cfg["iiko_exe"] = u8(iiko_exe_var.get());
    // In individual mode the field shows a server's own login; the shared one stays.
    if (login_mode_var.get() == LOGIN_MODE_UNIFIED) {
        cfg["login"] = u8(login_var.get());
    }
    cfg["save_password"] = save_pwd_var.get();
    cfg["topmost"] = topmost_var.get();
    cfg["server_colors"] = server_colors;
    cfg["login_mode"] = u8(login_mode_var.get());
    cfg["server_logins"] = server_logins;
    // If writing fails, cfg still holds the new values in memory and the user sees the reason in
    // the status line. The next _save_all() tries again with the values current at that time.
    try {
        state::save_settings(cfg);
    } catch (const std::exception& e) {
        write_log(std::string("Не удалось сохранить настройки: ") + e.what());
    }
}

// The actions whose dialogs come later. Their buttons are wired to them already.
void App::open_color_picker() {}
void App::open_settings() {}
void App::add_server_dialog() {}
void App::delete_selected() {}

}  // namespace orvinta
