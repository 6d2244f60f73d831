// SPDX-License-Identifier: MIT
#include "ProgramIcon.h"

#include <QString>

using namespace Qt::StringLiterals;

// The icons live in the static library zj_resources. Referencing its initialiser here
// makes the linker keep it and registers the files before the first use; the macro must
// be used outside any namespace.
static void RegisterIconResources() {
    static const bool bolDone = [] {
        Q_INIT_RESOURCE(zoraki_j);
        return true;
    }();
    (void)bolDone;
}

namespace about {

QIcon ProgramIcon() {
    RegisterIconResources();
    QIcon icon;
    for (const int intSize : {16, 32, 48, 256}) {
        icon.addFile(u":/icons/zoraki-j-%1.png"_s.arg(intSize), QSize(intSize, intSize));
    }
    return icon;
}

} // namespace about
