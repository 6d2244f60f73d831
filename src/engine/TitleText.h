// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace engine {

// The window's title while it is minimized and running: the split to the second before the
// title, as task bars and window switchers show it: "00:12'34 ゾラキ-J　0.7.0".
QString runningTitle(qint64 splitMs, const QString& title);

} // namespace engine
