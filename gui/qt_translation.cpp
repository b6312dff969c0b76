#include "gui/qt_translation.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace gui {

namespace {

// The compiled-in translation (gui/CMakeLists.txt).
constexpr const char* QT_TRANSLATION = ":/orvinta/translations/qtbase_ru.qm";

// Qt's Russian translation keeps "OK" in Latin letters; a Russian system's boxes say
// "ОК" in Cyrillic. Asked before Qt's translation, this one changes only that button.
class ButtonTextCorrections : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Correction {
            const char* context;
            const char* source;
            const char* text;
        };
        // QPlatformTheme names the buttons of boxes on Windows and offscreen; the GNOME
        // theme its own, with a mnemonic.
        static constexpr Correction CORRECTIONS[] = {
            {"QPlatformTheme", "OK", "ОК"},
            {"QGnomeTheme", "&OK", "&ОК"},
        };
        for (const Correction& correction : CORRECTIONS) {
            if (qstrcmp(context, correction.context) == 0 &&
                qstrcmp(source, correction.source) == 0) {
                return QString::fromUtf8(correction.text);
            }
        }
        return QString();
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

bool install_qt_translation() {
    QCoreApplication* application = QCoreApplication::instance();
    auto* qt_texts = new QTranslator(application);
    if (!qt_texts->load(QString::fromLatin1(QT_TRANSLATION))) {
        delete qt_texts;
        return false;
    }
    QCoreApplication::installTranslator(qt_texts);
    // Installed last, so asked first.
    QCoreApplication::installTranslator(new ButtonTextCorrections(application));
    return true;
}

}  // namespace gui
