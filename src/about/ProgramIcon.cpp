// SPDX-License-Identifier: MIT
#include "ProgramIcon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

using namespace Qt::StringLiterals;

// The icons live in the static library zj_resources. Referencing its initialiser here
// makes the linker keep it and registers the files before the first use; the macro must
// be used outside any namespace.
static void registerIconResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(zoraki_j);
        return true;
    }();
    (void)done;
}

namespace about {

QIcon programIcon() {
    registerIconResources();
    // Read as PNG outright: a file given to QIcon has its format guessed by asking every
    // image plugin (loading the SVG and JPEG libraries), a good part of start-up.
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        QImageReader reader(u":/icons/zoraki-j-%1.png"_s.arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace about
