/*
 * Turns the recorded arguments into a small window. The folder argument is resolved under APPDATA
 * to a profile, whose login is read from its XML, and the password argument is reduced to whether
 * it came and whether it was empty. Problems with the profile are shown as text in the login row,
 * so the window opens all the same. The display check has to come first, since QApplication ends
 * the process when it cannot connect to one.
 */
#include "display_qt.h"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QXmlStreamReader>

namespace {

// Returns what follows the first matching prefix, skipping args[0], the program name. The found
// flag tells an empty value from a missing one: "/password=" gives an empty string with found
// true.
QString arg_value(const std::vector<std::string>& args, const QString& prefix, bool* found) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const QString arg = QString::fromStdString(args[i]);
        if (arg.startsWith(prefix, Qt::CaseInsensitive)) {
            *found = true;
            return arg.mid(prefix.size());
        }
    }
    *found = false;
    return {};
}

// The text of the first <Login> element of a profile, or a note on why there is none.
QString login_in(const QString& profile) {
    QFile file(profile);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(профиль не найден)");
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Login")) {
            // Joins the text of nested elements, where the default behaviour would raise an error.
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // The loop also ends on malformed XML, so this tells a broken profile from one without a
    // login. A login placed before the broken spot has already been returned.
    if (xml.hasError()) {
        return QStringLiteral("(профиль не читается: %1)").arg(xml.errorString());
    }
    return QStringLiteral("(в профиле нет логина)");
}

}  // namespace

bool standin_has_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

int standin_show_received(const std::vector<std::string>& args) {
    // QApplication keeps referring to argc and argv, so they must outlive it. It gets a made-up
    // command line, which keeps Qt from taking the received arguments as its own options.
    static char name[] = "orvinta_standin_client";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    QApplication app(argc, argv);

    bool has_folder = false;
    bool has_password = false;
    const QString folder = arg_value(args, QStringLiteral("/AdditionalTmpFolder="), &has_folder);
    const QString password = arg_value(args, QStringLiteral("/password="), &has_password);

    const QString rms =
        QDir(QString::fromLocal8Bit(qgetenv("APPDATA"))).filePath(QStringLiteral("iiko/RMS"));
    // An absolute folder is used as it is, since filePath puts rms only before a relative one.
    const QString profile_dir = QDir(rms).filePath(folder);
    const QString profile =
        QDir(profile_dir).filePath(QStringLiteral("config/backclient.config.xml"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("BackOffice — заглушка клиента"));
    auto* layout = new QVBoxLayout(&window);
    auto* heading =
        new QLabel(QStringLiteral("<b>Клиент запущен</b> (учебная заглушка, "
                                  "к серверу не подключается)"));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    const auto add = [&](const QString& label, const QString& value) {
        auto* shown = new QLabel(value);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, shown);
    };
    add(QStringLiteral("Папка профиля:"),
        has_folder ? QDir::toNativeSeparators(profile_dir) : QStringLiteral("(не передана)"));
    // Without a folder the path would point into the RMS folder itself, so no profile is read.
    add(QStringLiteral("Логин в профиле:"), has_folder ? login_in(profile) : QString());
    // Always eight dots, so the password's length does not show either.
    add(QStringLiteral("Пароль:"),
        has_password ? (password.isEmpty() ? QStringLiteral("(пустой)") : QString(8, QChar(0x25CF)))
                     : QStringLiteral("(не передан)"));
    layout->addLayout(form);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window.resize(520, window.sizeHint().height());
    window.show();
    // Closing the window, the last one open, ends the event loop.
    return app.exec();
}
