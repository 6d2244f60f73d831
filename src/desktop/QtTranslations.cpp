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
    QString translate(const char* szContext, const char* szSource, const char* szDisambiguation,
                      int n) const override {
        QString strText = QTranslator::translate(szContext, szSource, szDisambiguation, n);
        if (strText.isEmpty() && qstrcmp(szContext, "QAbstractFileIconProvider") == 0) {
            strText = QTranslator::translate("QFileDialog", szSource, szDisambiguation, n);
            if (strText.isEmpty())
                strText = QTranslator::translate("QFileDialog", szSource, nullptr, n);
        }
        return strText;
    }
};

} // namespace

std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale) {
    const QString strFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    std::unique_ptr<QTranslator> translator = std::make_unique<QtBaseTranslator>();
    // load() walks the locale's UI languages; an English session needs no file.
    const bool bolLoaded =
        translator->load(locale, u"qtbase"_s, u"_"_s, strFolder) ||
        (locale.language() != QLocale::English && locale.language() != QLocale::C &&
         translator->load(QLocale(QLocale::Japanese, QLocale::Japan), u"qtbase"_s, u"_"_s,
                          strFolder));
    if (!bolLoaded || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace platform
