// SPDX-License-Identifier: MIT
#pragma once

#include "KeptRun.h"
#include "RunModel.h"

namespace historywindow {

// The run on the stopwatch as the history shows it: the laps in its list, by number.
history::KeptRun currentRunOf(const run::RunModel& model);

} // namespace historywindow
