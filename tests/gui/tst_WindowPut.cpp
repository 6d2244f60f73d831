// SPDX-License-Identifier: MIT
// Rectangles put straight onto an X11 window: what they put shows, and the connection's
// sequence numbers stay right however many requests go past libxcb in batches.
#include "WindowPut.h"

#include <QBackingStore>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

using namespace Qt::StringLiterals;

class TestWindowPut : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void PutsShowOnTheWindow();
    void LargeRectanglesShowWhole();
    void RepliesArriveAfterManyPuts();

private:
    xcb_connection_t* Connection() const;
    std::unique_ptr<QWidget> window;
};

void TestWindowPut::init() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("X11 only: elsewhere the caller flushes the backing store");
    window = std::make_unique<QWidget>();
    window->resize(60, 40);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWindowPut::cleanup() {
    window.reset();
}

xcb_connection_t* TestWindowPut::Connection() const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void TestWindowPut::PutsShowOnTheWindow() {
    // Two rectangles of one call, in one write: both land where they belong.
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    image.fill(qRgb(20, 200, 90));
    const QRect rects[] = {QRect(2, 3, 10, 7), QRect(30, 20, 9, 11)};
    QVERIFY(platform::WindowPut::Put(window->windowHandle(), image, rects, 2));
    const auto fnShown = [&] {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(fnShown().copy(rects[0]), image.copy(rects[0]));
    QCOMPARE(fnShown().copy(rects[1]), image.copy(rects[1]));
    // The pixels between them were not put.
    QVERIFY(fnShown().pixel(20, 15) != qRgb(20, 200, 90));
}

void TestWindowPut::LargeRectanglesShowWhole() {
    // A rectangle beyond the largest request goes in several requests of whole rows: every
    // row lands once, in its place, the last request short.
    window->resize(420, 300);
    QTRY_COMPARE(window->windowHandle()->size(), QSize(420, 300));
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 3) % 239));
    }
    // 397 px wide: 165 rows fit one request of 256 KB, and 283 rows end in a short one.
    const QRect rect(11, 5, 397, 283);
    // Put again at each look: the resize's exposes can still come, and the window's flush
    // of them paints its own background over what this image put (in the program the
    // image is the backing store's, so such a flush shows the same).
    const auto fnShown = [&] {
        if (!platform::WindowPut::Put(window->windowHandle(), image, &rect, 1))
            return QImage();
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(rect);
    };
    QTRY_COMPARE(fnShown(), image.copy(rect));
}

void TestWindowPut::RepliesArriveAfterManyPuts() {
    // libxcb widens the 16-bit sequence number of a reply from the last one it read: more
    // than 65536 requests without a reply in between, and the next reply is taken for an
    // older request and never handed over.
    xcb_connection_t* connection = Connection();
    QVERIFY(connection != nullptr);
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QRect rect(1, 1, 1, 1); // one small request per call
    for (int i = 0; i < 70000; ++i)
        QVERIFY(platform::WindowPut::Put(window->windowHandle(), image, &rect, 1));
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    xcb_flush(connection);
    void* reply = nullptr;
    // A bound against a hang, not an expectation of speed.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, cookie.sequence, &reply, &error) != 0) {
            std::free(error);
            break;
        }
        QTest::qWait(5);
    }
    QVERIFY2(reply != nullptr, "no reply: its sequence number was taken for another's");
    std::free(reply);
    QVERIFY(xcb_connection_has_error(connection) == 0);
}

QTEST_MAIN(TestWindowPut)
#include "tst_WindowPut.moc"
