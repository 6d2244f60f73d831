// SPDX-License-Identifier: MIT
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Qt 6 moved the file dialog's type texts ("Folder", "File", "%1 File", "Drive") from the
// context QFileDialog to QAbstractFileIconProvider; translations not yet redone for it hold
// them under the old context.
class QtBaseTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            text = QTranslator::translate("QFileDialog", source, disambiguation, n);
            if (text.isEmpty())
                text = QTranslator::translate("QFileDialog", source, nullptr, n);
        }
        return text;
    }
};

} // namespace

std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    std::unique_ptr<QTranslator> translator = std::make_unique<QtBaseTranslator>();
    // load() walks the locale's UI languages; an English session needs no file.
    const bool loaded =
        translator->load(locale, u"qtbase"_s, u"_"_s, folder) ||
        (locale.language() != QLocale::English && locale.language() != QLocale::C &&
         translator->load(QLocale(QLocale::Japanese, QLocale::Japan), u"qtbase"_s, u"_"_s, folder));
    if (!loaded || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace platform
