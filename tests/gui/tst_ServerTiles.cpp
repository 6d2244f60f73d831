// SPDX-License-Identifier: MIT
// The read-outs' characters kept as pixmaps on the X server and copied onto the window: what
// the window shows, read back from the server, is Qt's own paint of the same text; the
// pixmaps go when their tiles or the window go (counted by the server itself, through the
// X-Resource extension); past the budget the puts serve and show the same.
#include "PictureBox.h"
#include "Units.h"
#include "WindowPut.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/res.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;
using platform::WindowPut;

namespace {

QString RunningText(int ms) {
    return u"00:00'%1\"%2"_s.arg(ms / 1000, 2, 10, QChar(u'0')).arg(ms % 1000, 3, 10, QChar(u'0'));
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The pixmaps the X server holds for this program's connection, -1 where it cannot say.
int ServerPixmaps() {
    xcb_connection_t* connection = Connection();
    const char* name = "PIXMAP";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name), nullptr);
    if (atom == nullptr)
        return -1;
    const xcb_atom_t pixmapType = atom->atom;
    std::free(atom);
    xcb_res_query_client_resources_reply_t* reply = xcb_res_query_client_resources_reply(
        connection,
        xcb_res_query_client_resources(connection, xcb_get_setup(connection)->resource_id_base),
        nullptr);
    if (reply == nullptr)
        return -1;
    int intPixmaps = 0;
    for (auto it = xcb_res_query_client_resources_types_iterator(reply); it.rem;
         xcb_res_type_next(&it)) {
        if (it.data->resource_type == pixmapType)
            intPixmaps = int(it.data->count);
    }
    std::free(reply);
    return intPixmaps;
}

} // namespace

class TestServerTiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void WindowShowsWhatQtPaints_data();
    void WindowShowsWhatQtPaints();
    void PixmapsGoWithTheirTiles_data();
    void PixmapsGoWithTheirTiles();
    void PastTheBudgetPutsServe();

private:
    void MakeWindow();
    void Run(int intFromMs);
    // The box as the X server shows it, and as Qt's own paint event draws it.
    QImage OnServer() const;
    QImage QtPaint() const;

    std::unique_ptr<QWidget> window;
    platform::PictureBox* pic = nullptr;
    int intPixmapsBefore = 0;
};

void TestServerTiles::MakeWindow() {
    window = std::make_unique<QWidget>();
    window->resize(260, 80);
    pic = new platform::PictureBox(window.get());
    // The size and face of the main window's read-outs.
    pic->setGeometry(10, 10, platform::Twips(3135), platform::Twips(615));
    pic->setFont(platform::DesignFont(u"ＭＳ Ｐゴシック"_s, 27.75));
    window->show();
}

void TestServerTiles::init() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("X11 only: elsewhere nothing is kept on a display server");
    // A copy or a free of a pixmap that is not there, or a request on a stale window.
    QTest::failOnWarning(QRegularExpression(u"XCB error"_s));
    MakeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(WindowPut::Stats().intPixmaps, 0);
    intPixmapsBefore = ServerPixmaps();
    QVERIFY(intPixmapsBefore >= 0);
}

void TestServerTiles::cleanup() {
    WindowPut::SetTileBudget(qint64(16) << 20);
    window.reset();
    pic = nullptr;
}

void TestServerTiles::Run(int intFromMs) {
    // Frames of a running read-out, each painted when the loop turns.
    for (int ms = intFromMs; ms <= intFromMs + 700; ms += 17) {
        pic->Cls();
        pic->Print(RunningText(ms));
        QCoreApplication::processEvents();
    }
}

QImage TestServerTiles::OnServer() const {
    QImage image = window->screen()->grabWindow(window->winId()).toImage();
    image.setDevicePixelRatio(1);
    const qreal r = pic->devicePixelRatioF();
    const QRect rectBox =
        QRectF(pic->x() * r, pic->y() * r, pic->width() * r, pic->height() * r).toAlignedRect();
    return image.copy(rectBox).convertToFormat(QImage::Format_RGB32);
}

QImage TestServerTiles::QtPaint() const {
    pic->update();
    QCoreApplication::processEvents();
    return OnServer();
}

void TestServerTiles::WindowShowsWhatQtPaints_data() {
    QTest::addColumn<QString>("face"); // "" the read-outs' own
    QTest::addColumn<QString>("text"); // "" a running time
    QTest::newRow("running time") << QString() << QString();
    QTest::newRow("digits and signs") << QString() << u"12:34'56\"789"_s;
    // Tiles that overlap and blend: their pixels are put, the rest copied.
    QTest::newRow("slanted capitals") << u"DejaVu Sans"_s << u"AVAWAV"_s;
}

void TestServerTiles::WindowShowsWhatQtPaints() {
    QFETCH(QString, face);
    QFETCH(QString, text);
    if (!face.isEmpty()) {
        QVERIFY2(QFontDatabase::styles(face).contains(u"Oblique"_s),
                 "DejaVu Sans Oblique is missing (fonts-dejavu-extra)");
        QFont fontSlanted(face);
        fontSlanted.setPixelSize(pic->font().pixelSize());
        fontSlanted.setItalic(true);
        pic->setFont(fontSlanted);
    }
    Run(0);
    const WindowPut::TileStats before = WindowPut::Stats();
    if (text.isEmpty()) {
        Run(900);
    } else {
        pic->Cls();
        pic->Print(text);
        QCoreApplication::processEvents();
    }
    const WindowPut::TileStats after = WindowPut::Stats();
    QVERIFY(after.lngCopied > before.lngCopied);
    QCOMPARE(after.lngPutBack, before.lngPutBack);
    QVERIFY(after.intPixmaps > 0);
    const QImage imageShown = OnServer();
    QCOMPARE(imageShown, QtPaint());
}

void TestServerTiles::PixmapsGoWithTheirTiles_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("a font change") << 0;
    QTest::newRow("the window recreated, as on a move to another screen") << 1;
    QTest::newRow("the box deleted") << 2;
    QTest::newRow("the window deleted") << 3;
}

void TestServerTiles::PixmapsGoWithTheirTiles() {
    QFETCH(int, change);
    Run(0);
    const int intHeld = WindowPut::Stats().intPixmaps;
    QVERIFY(intHeld > 0);
    QCOMPARE(ServerPixmaps(), intPixmapsBefore + intHeld);
    const auto fnAllGone = [&] {
        QCOMPARE(WindowPut::Stats().intPixmaps, 0);
        // Qt's own pixmaps of the window may have gone with it too.
        QVERIFY(ServerPixmaps() <= intPixmapsBefore);
    };
    switch (change) {
    case 0:
        pic->setFont(platform::DesignFont(u"ＭＳ Ｐゴシック"_s, 20));
        fnAllGone();
        QCOMPARE(ServerPixmaps(), intPixmapsBefore);
        break;
    case 1:
        window->hide();
        window->windowHandle()->destroy();
        fnAllGone();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        break;
    case 2:
        delete pic;
        pic = nullptr;
        fnAllGone();
        QCOMPARE(ServerPixmaps(), intPixmapsBefore);
        return;
    default:
        window.reset();
        pic = nullptr;
        fnAllGone();
        return;
    }
    // Made anew for the new font or window, and right.
    const qint64 lngCopied = WindowPut::Stats().lngCopied;
    Run(2000);
    QVERIFY(WindowPut::Stats().lngCopied > lngCopied);
    QVERIFY(WindowPut::Stats().intPixmaps > 0);
    const QImage imageShown = OnServer();
    QCOMPARE(imageShown, QtPaint());
}

void TestServerTiles::PastTheBudgetPutsServe() {
    WindowPut::SetTileBudget(0);
    const WindowPut::TileStats before = WindowPut::Stats();
    Run(0);
    const WindowPut::TileStats after = WindowPut::Stats();
    QCOMPARE(after.lngCopied, before.lngCopied);
    QVERIFY(after.lngPutBack > before.lngPutBack);
    QCOMPARE(after.intPixmaps, 0);
    QCOMPARE(ServerPixmaps(), intPixmapsBefore);
    const QImage imageShown = OnServer();
    QCOMPARE(imageShown, QtPaint());
}

QTEST_MAIN(TestServerTiles)
#include "tst_ServerTiles.moc"
