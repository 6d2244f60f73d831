// SPDX-License-Identifier: MIT
#pragma once

#include "Services.h"

namespace platform {

// The application title on every message box.
QString applicationTitle();

class QtMessageBoxes final : public MessageBoxes {
public:
    void show(QObject* ownerObject, const QString& text, MessageIcon icon) override;
    bool askYesNo(QObject* ownerObject, const QString& text,
                  DefaultAnswer answer = DefaultAnswer::No) override;
    Answer ask(QObject* ownerObject, const QString& text, DefaultAnswer answer) override;
};

} // namespace platform
