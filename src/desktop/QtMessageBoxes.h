// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

// The application title on every message box.
QString ApplicationTitle();

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(QObject* objOwner, const QString& strText, MessageIcon icon) override;
    bool AskYesNo(QObject* objOwner, const QString& strText,
                  DefaultAnswer answer = DefaultAnswer::No) override;
    Answer Ask(QObject* objOwner, const QString& strText, DefaultAnswer answer) override;
};

} // namespace platform
