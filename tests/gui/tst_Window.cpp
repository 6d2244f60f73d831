// SPDX-License-Identifier: MIT
// The main window as the display server and the eye meet it: every caption's ink inside its
// label, and a fixed size that the window manager is told and nothing more.
#include "FakeServices.h"
#include "MainWindow.h"
#include "Pixels.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;
using fakes::ink;
using fakes::MainRig;

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { rig.reset(); }
    void captionsInkInsideTheirLabels();
    void fixedSizeIsAllTheHintsSay();

private:
    std::unique_ptr<MainRig> rig;
};

void TestWindow::init() {
    rig = std::make_unique<MainRig>();
    rig->create();
    rig->mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->mainWindow()));
}

void TestWindow::captionsInkInsideTheirLabels() {
    // As much ink as the caption drawn with room all round: nothing cut off at any edge
    // ("p" of "Split" and "Lap" reaches below the line the layout was drawn for).
    const QList<QLabel*> labels = rig->mainWindow().findChildren<QLabel*>();
    QVERIFY(labels.size() >= 7);
    for (QLabel* label : labels) {
        QString shown = label->text();
        shown.remove(u'&');
        // Ink is measured against the label's own background (the window's grey).
        const QColor colorBack = label->palette().color(QPalette::Window);
        const qreal r = label->devicePixelRatioF();
        QImage imageFree((label->size() + QSize(80, 80)) * r, QImage::Format_RGB32);
        imageFree.setDevicePixelRatio(r);
        imageFree.fill(colorBack);
        const qint64 freeBack = ink(imageFree);
        {
            QPainter painter(&imageFree);
            painter.setFont(label->font());
            painter.setPen(label->palette().color(QPalette::WindowText));
            painter.drawText(QRect(QPoint(40, 40), label->size() + QSize(40, 40)),
                             Qt::AlignLeft | Qt::AlignTop, shown);
        }
        const QImage imageLabel = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage imageBack(imageLabel.size(), QImage::Format_RGB32);
        imageBack.fill(colorBack);
        const qint64 free = ink(imageFree) - freeBack;
        const qint64 inLabel = ink(imageLabel) - ink(imageBack);
        QVERIFY(free > 0);
        QVERIFY2(inLabel >= free * 0.995,
                 qPrintable(
                     u"%1: %2 of %3 ink inside"_s.arg(label->objectName()).arg(inLabel).arg(free)));
    }
}

void TestWindow::fixedSizeIsAllTheHintsSay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb"_s || x11 == nullptr ||
        x11->connection() == nullptr)
        QSKIP("size hints are an X11 matter: the xcb runs cover this");
    xcb_connection_t* connection = x11->connection();
    const auto window = xcb_window_t(rig->mainWindow().windowHandle()->winId());
    // Read as the window manager reads them, after the window is mapped.
    std::array<quint32, 18> fields{};
    QTRY_VERIFY([&] {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                    XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                                   nullptr);
        if (reply == nullptr)
            return false;
        const bool read = xcb_get_property_value_length(reply) == int(sizeof(fields));
        if (read)
            std::memcpy(fields.data(), xcb_get_property_value(reply), sizeof(fields));
        std::free(reply);
        // Qt's own hints first, then ours once the window is exposed.
        return read && (fields[0] & (1u << 6 | 1u << 8)) == 0;
    }());
    const quint32 flags = fields[0];
    const QSize sizeDevice = rig->mainWindow().size() * rig->mainWindow().devicePixelRatioF();
    QVERIFY(flags & (1u << 4)); // minimum size
    QVERIFY(flags & (1u << 5)); // maximum size
    QCOMPARE(QSize(int(fields[5]), int(fields[6])), sizeDevice);
    QCOMPARE(QSize(int(fields[7]), int(fields[8])), sizeDevice);
    QCOMPARE(flags & (1u << 6), 0u); // no resize increment
    QCOMPARE(flags & (1u << 8), 0u); // no base size
    QCOMPARE(flags & (1u << 7), 0u); // no aspect
}

QTEST_MAIN(TestWindow)
#include "tst_Window.moc"
