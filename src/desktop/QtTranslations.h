// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace platform {

// Installs Qt's own translations (qtbase: the file dialog, the line edit's menu, the
// standard buttons) for the first of locale's languages that has them, else for Japanese,
// the program's own language. The translator stays installed while the result lives;
// nothing when none was found.
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale = QLocale::system());

} // namespace platform
