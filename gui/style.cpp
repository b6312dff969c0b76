/*
 * Sets up the application's look and supplies small factories for widgets that fit it.
 * apply_application_style installs the base style, the default font and the style sheet, in that
 * order. The sheet is a template whose @ tokens are filled from the palette constants, and its
 * selectors match the object names and the role property that the factories put on widgets. A name
 * or role changed on one side has to be changed on the other, or the widget silently falls back to
 * the plain rule of its kind.
 */
#include "gui/style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStringList>
#include <QStyleFactory>

namespace gui {

namespace {
// The style sheet's first rule lists the same families in the same order; change both together,
// since the sheet's font wins for the widgets it styles.
const QStringList FONT_FAMILIES{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                QStringLiteral("DejaVu Sans")};
}

namespace {

// Fusion, with the text of list rows indented as far as the column headings' text,
// so each column reads as one.
class OrvintaStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of `base`, so the caller must not delete it or use it for
    // another proxy.
    explicit OrvintaStyle(QStyle* base) : QProxyStyle(base) {}

    // Overrides one metric for item views and passes the rest to the base style. A null `widget`
    // also goes to the base, because qobject_cast gives null for it.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Item views place their text this margin + 1 px from the cell's edge.
        if (metric == PM_FocusFrameHMargin && qobject_cast<const QAbstractItemView*>(widget)) {
            // With an indent of 10 this returns 9, and the view's extra pixel brings the text to
            // 10, the same as the heading's padding.
            return HEADING_TEXT_INDENT - 1;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

// The caller owns the returned style until it hands it on, as apply_application_style does to
// QApplication.
QStyle* make_application_style() {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion ? new OrvintaStyle(fusion) : nullptr;
}

QFont application_font(double point_size, bool bold) {
    QFont font;
    font.setFamilies(FONT_FAMILIES);
    font.setPointSizeF(point_size);
    font.setBold(bold);
    return font;
}

void apply_application_style() {
    // Fusion plays the part of a flat theme; without it the current style stays and the
    // style sheet still applies.
    if (QStyle* style = make_application_style()) {
        // QApplication takes ownership of the style and deletes it.
        QApplication::setStyle(style);
    }
    // This is the font for text whose size no rule sets; the sheet's own font sizes override the 9
    // points.
    QApplication::setFont(application_font(9.0));
    qApp->setStyleSheet(application_style_sheet());
}

// Builds the sheet anew on each call. A new @ token needs an entry in the palette table or a
// replacement of its own; otherwise it stays in the text and Qt cannot parse that declaration.
QString application_style_sheet() {
    // Colors are substituted from the palette; everything else is the table of named
    // styles. Item rules of the list set no background of their own: a background on
    // a plain ::item rule would paint over the rows' color labels.
    QString css = QStringLiteral(R"css(
* { font-family: "Segoe UI", "Noto Sans", "DejaVu Sans"; }

QWidget#orvintaRoot, QDialog { background-color: @BG; }
QFrame[role="card"] { background-color: @SURFACE; border: none; }

QLabel { background-color: @BG; color: @TEXT; font-size: 10pt; }
QLabel[role="card"] { background-color: @SURFACE; color: @TEXT; font-size: 10pt; }
QLabel[role="muted"] { background-color: @BG; color: @MUTED; font-size: 9pt; }
QLabel[role="card_muted"] { background-color: @SURFACE; color: @MUTED; font-size: 9pt; }
QLabel[role="title"] { background-color: @BG; color: @TEXT; font-size: 17pt; font-weight: bold; }
QLabel[role="section"] { background-color: @SURFACE; color: @TEXT; font-size: 11pt; font-weight: bold; }
QLabel#status_label { background-color: #EAF3FF; color: #345B85; font-size: 9pt; padding: 8px 10px; }
QLabel#emblem {
    color: @BLUE; font-family: "Segoe UI Symbol", "DejaVu Sans"; font-size: 22pt; font-weight: bold;
}

QLineEdit {
    background-color: #FFFFFF; color: @TEXT; font-size: 10pt;
    border: 1px solid @BORDER; border-radius: 3px; padding: 7px 8px;
    selection-background-color: #D8E9FF; selection-color: @TEXT;
    lineedit-password-character: 9679;
}
QLineEdit:focus { border-color: @BLUE; }

QComboBox {
    background-color: #FFFFFF; color: @TEXT; font-size: 10pt;
    border: 1px solid @BORDER; border-radius: 3px; padding: 5px 6px;
}
QComboBox:focus { border-color: @BLUE; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { image: url(:/orvinta/arrow-down.png); width: 10px; height: 6px; }
QComboBox QAbstractItemView {
    background-color: #FFFFFF; color: @TEXT; border: 1px solid @BORDER;
    selection-background-color: #D8E9FF; selection-color: @TEXT; outline: 0;
}

QPushButton {
    background-color: #FFFFFF; color: @TEXT; font-size: 9pt;
    border: 1px solid @BORDER; border-radius: 4px; padding: 7px 11px;
}
QPushButton:hover { background-color: #F0F4FA; }
QPushButton:pressed { background-color: #E7EEF8; }
QPushButton:focus { border-color: @BLUE; }
QPushButton[role="primary"] {
    background-color: @BLUE; color: #FFFFFF; font-size: 10pt; font-weight: bold;
    border: none; padding: 9px 16px;
}
QPushButton[role="primary"]:hover { background-color: @BLUE_HOVER; }
QPushButton[role="primary"]:disabled { background-color: #A9CFF8; color: #FFFFFF; }
/* A button that opens a menu ("Ещё") shows the combo box's arrow, clear of its text. */
QPushButton#more_button { padding-right: 28px; }
QPushButton::menu-indicator {
    image: url(:/orvinta/arrow-down.png); width: 10px; height: 6px;
    subcontrol-origin: padding; subcontrol-position: center right; right: 10px;
}

QTreeView {
    background-color: #FFFFFF; color: @TEXT; font-size: 10pt; border: none;
    selection-background-color: #D8E9FF; selection-color: @TEXT; outline: 0;
}
QTreeView::item { height: 34px; }
QTreeView::item:selected { background-color: #D8E9FF; color: @TEXT; }
QHeaderView::section {
    background-color: #F0F4FA; color: @MUTED; font-size: 9pt; font-weight: bold;
    padding: 9px @HEADING_INDENTpx; border: none;
}
QHeaderView::section:hover { background-color: #E7EEF8; }

QCheckBox { background-color: @BG; color: @TEXT; font-size: 9pt; }
QRadioButton { background-color: @BG; color: @TEXT; font-size: 9pt; }
QRadioButton:hover { background-color: @BG; }
QRadioButton:disabled { color: @MUTED; }
)css");
    // Longest names first, so "@BLUE" does not eat the start of "@BLUE_HOVER".
    const std::pair<const char*, const char*> palette[] = {
        {"@BLUE_HOVER", BLUE_HOVER},
        {"@SURFACE", SURFACE},
        {"@BORDER", BORDER},
        {"@MUTED", MUTED},
        {"@TEXT", TEXT},
        {"@BLUE", BLUE},
        {"@BG", BG},
    };
    // Each pass replaces every occurrence in the whole sheet, so order matters: with "@BLUE"
    // first, "@BLUE_HOVER" would turn into "#2388F5_HOVER", which is no color.
    for (const auto& [name, value] : palette) {
        css.replace(QLatin1String(name), QLatin1String(value));
    }
    // No palette name is a prefix of this token, so it survives the loop. "9px @HEADING_INDENTpx"
    // becomes "9px 10px", the unit being already in the template.
    css.replace(QLatin1String("@HEADING_INDENT"), QString::number(HEADING_TEXT_INDENT));
    return css;
}

// Style sheet selectors on a property are matched when the widget is polished; a role changed
// later shows only after the widget is polished again.
void set_role(QWidget* widget, const char* role) {
    widget->setProperty(ROLE_PROPERTY, QString::fromLatin1(role));
}

QFrame* make_frame(QWidget* parent, const char* object_name, const char* role) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(object_name));
    if (role) {
        set_role(frame, role);
    }
    return frame;
}

// Without a role the label gets the plain QLabel rule with the window's background, which shows as
// a tinted patch on a white card; labels there need a card role.
QLabel* make_label(QWidget* parent, const QString& text, const char* object_name,
                   const char* role) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    if (role) {
        set_role(label, role);
    }
    return label;
}

// Call this before `widget` goes into another layout. The holder takes the widget's current
// parent, then addWidget moves the widget under the holder. The holder itself is in no layout yet,
// so the caller has to place it.
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom, Qt::Alignment align) {
    auto* holder = new QWidget(widget->parentWidget());
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget, 0, align);
    return holder;
}

// The button is made without a parent; the caller must add it to a layout or parent, which then
// owns it.
QPushButton* make_button(const QString& text, const QString& object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    // Set explicitly because a push button inside a QDialog is otherwise auto-default, and Enter
    // could press it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace gui
