// SPDX-License-Identifier: MIT
#include "Logging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcFiles, "zoraki-j.files")

} // namespace platform
