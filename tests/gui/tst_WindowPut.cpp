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
#include <algorithm>
#include <climits>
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
    void putsShowOnTheWindow();
    void largeRectanglesShowWhole();
    void manyRectanglesShowInOneCall();
    void repliesArriveAfterManyPuts();

private:
    xcb_connection_t* xcbConnection() const;
    // Whether a request's reply reaches the caller (libxcb matched its sequence number).
    bool replyArrives() const;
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

xcb_connection_t* TestWindowPut::xcbConnection() const {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void TestWindowPut::putsShowOnTheWindow() {
    // Two rectangles of one call, in one write: both land where they belong.
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    image.fill(qRgb(20, 200, 90));
    const QRect rects[] = {QRect(2, 3, 10, 7), QRect(30, 20, 9, 11)};
    QVERIFY(platform::WindowPut::put(window->windowHandle(), image, rects, 2));
    const auto shown = [&] {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(shown().copy(rects[0]), image.copy(rects[0]));
    QCOMPARE(shown().copy(rects[1]), image.copy(rects[1]));
    // The pixels between them were not put.
    QVERIFY(shown().pixel(20, 15) != qRgb(20, 200, 90));
}

void TestWindowPut::largeRectanglesShowWhole() {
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
    const auto shown = [&] {
        if (!platform::WindowPut::put(window->windowHandle(), image, &rect, 1))
            return QImage();
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(rect);
    };
    QTRY_COMPARE(shown(), image.copy(rect));
}

void TestWindowPut::manyRectanglesShowInOneCall() {
    // More rows and requests than one writev takes (IOV_MAX vectors): every rectangle lands
    // in its place, and libxcb counts the requests once, so that the next reply is found.
    window->resize(240, 160);
    QTRY_COMPARE(window->windowHandle()->size(), QSize(240, 160));
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5) % 251, (y * 3) % 241, (x + y) % 239));
    }
    // Columns of three rows apart from each other, and one rectangle as wide as the image,
    // whose rows follow each other in it.
    QList<QRect> rects;
    for (int y = 0; y + 3 <= 120; y += 4) {
        for (int x = 0; x + 1 <= image.width(); x += 3)
            rects.append(QRect(x, y, 1, 3));
    }
    rects.append(QRect(0, 124, image.width(), 30));
    QVERIFY(rects.size() * 4 > 2 * IOV_MAX);
    const auto shown = [&] {
        // Again at each look, as above: a late expose paints over what was put.
        if (!platform::WindowPut::put(window->windowHandle(), image, rects.constData(),
                                      int(rects.size())))
            return false;
        const QImage imageShown = window->screen()
                                      ->grabWindow(window->winId())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
        return std::all_of(rects.cbegin(), rects.cend(), [&](const QRect& rect) {
            return imageShown.copy(rect) == image.copy(rect);
        });
    };
    QTRY_VERIFY(shown());
    QVERIFY2(replyArrives(), "no reply: its sequence number was taken for another's");
    QVERIFY(xcb_connection_has_error(xcbConnection()) == 0);
}

void TestWindowPut::repliesArriveAfterManyPuts() {
    // libxcb widens the 16-bit sequence number of a reply from the last one it read: more
    // than 65536 requests without a reply in between, and the next reply is taken for an
    // older request and never handed over.
    xcb_connection_t* connection = xcbConnection();
    QVERIFY(connection != nullptr);
    QImage image(window->size() * window->devicePixelRatioF(), QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QRect rect(1, 1, 1, 1); // one small request per call
    for (int i = 0; i < 70000; ++i)
        QVERIFY(platform::WindowPut::put(window->windowHandle(), image, &rect, 1));
    QVERIFY2(replyArrives(), "no reply: its sequence number was taken for another's");
    QVERIFY(xcb_connection_has_error(connection) == 0);
}

bool TestWindowPut::replyArrives() const {
    xcb_connection_t* connection = xcbConnection();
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
    const bool arrived = reply != nullptr;
    std::free(reply);
    return arrived;
}

QTEST_MAIN(TestWindowPut)
#include "tst_WindowPut.moc"
