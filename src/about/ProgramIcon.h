// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace about {

// The program's own icon (16, 32, 48 and 256 px), for the windows and the about box.
QIcon programIcon();

} // namespace about
