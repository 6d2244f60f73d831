// SPDX-License-Identifier: MIT
// The read-out control: what it keeps on the screen after many partial repaints is what a
// full repaint of its text gives, it repaints only what changed, it paints straight into
// its window only where nothing lies above it, and a clear on its own shows once control
// returns to the event loop.
#include "PictureBox.h"
#include "Pixels.h"
#include "Units.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using fakes::darkPixels;
using fakes::ink;

namespace {

// The widths of the rectangles the box was asked to paint.
class PaintRecorder : public QObject {
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

// A running time text at ms milliseconds.
QString runningText(int ms) {
    return u"00:00'%1\"%2"_s.arg(ms / 1000, 2, 10, QChar(u'0')).arg(ms % 1000, 3, 10, QChar(u'0'));
}

// The bounds of the pixels within withinRect that are not rgbOther.
QRect bounds(const QImage& image, const QRect& withinRect, QRgb rgbOther) {
    QRect foundRect;
    for (int y = withinRect.top(); y <= withinRect.bottom(); ++y) {
        for (int x = withinRect.left(); x <= withinRect.right(); ++x) {
            if (image.pixel(x, y) != rgbOther)
                foundRect |= QRect(x, y, 1, 1);
        }
    }
    return foundRect;
}

} // namespace

class TestPictureBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void partialRepaintsEndAsAFullRepaint_data();
    void partialRepaintsEndAsAFullRepaint();
    void repaintsOnlyTheChangedDigits();
    void paintsOnlyWhatTheChangedCharactersInk_data();
    void paintsOnlyWhatTheChangedCharactersInk();
    void drawsEachCharacterWhole_data();
    void drawsEachCharacterWhole();
    void paintsStraightIntoTheWindowUnlessCovered_data();
    void paintsStraightIntoTheWindowUnlessCovered();
    void aFlushOfTheWholeWindowShowsTheSame();
    void aFlushAfterQtsOwnFlushShowsTheSame_data();
    void aFlushAfterQtsOwnFlushShowsTheSame();
    void followsWidgetsComingOverItAndLeaving_data();
    void followsWidgetsComingOverItAndLeaving();
    void clsAloneShowsWhenTheLoopRuns();
    void deletedWithWorkPending();
    void tilesThatMeetAreBlended_data();
    void tilesThatMeetAreBlended();
    void paintsBeforeTheLoopSleeps_data();
    void paintsBeforeTheLoopSleeps();

private:
    // What the screen shows of the box: the window's backing store, where the partial
    // repaints went.
    QImage onScreen() const;
    // Paints the box over with MARK in the window's backing store: what a later paint
    // reaches loses the mark.
    void markOnScreen();
    void show(const QStringList& lines);
    // A rectangle of the box in the pixels of onScreen (device pixels).
    QRect device(const QRect& localRect) const;
    static constexpr QRgb MARK = 0xffff00ff;

    std::unique_ptr<QWidget> window;
    platform::PictureBox* readout = nullptr;
};

void TestPictureBox::initTestCase() {
    // The dispatcher the environment asks for, as the program gets it: Qt's own unless
    // QT_NO_GLIB is empty.
    const bool glib = qEnvironmentVariableIsEmpty("QT_NO_GLIB");
    const QByteArray className = QAbstractEventDispatcher::instance()->metaObject()->className();
    QCOMPARE(className.contains("Glib"), glib);
}

void TestPictureBox::init() {
    window = std::make_unique<QWidget>();
    window->resize(260, 140);
    readout = new platform::PictureBox(window.get());
    // The size and face of the main window's read-outs.
    readout->setGeometry(10, 10, platform::twips(3135), platform::twips(615) * 2);
    readout->setFont(platform::designFont(u"ＭＳ Ｐゴシック"_s, 27.75));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestPictureBox::cleanup() {
    window.reset();
    readout = nullptr;
}

QImage TestPictureBox::onScreen() const {
    QImage imageWindow;
    if (QGuiApplication::platformName() == u"offscreen"_s) {
        // There the screen is the backing store.
        imageWindow = *static_cast<QImage*>(window->backingStore()->paintDevice());
    } else {
        // What the display server shows of the window.
        imageWindow = window->screen()->grabWindow(window->winId()).toImage();
    }
    imageWindow.setDevicePixelRatio(1);
    return imageWindow.copy(device(readout->geometry())).convertToFormat(QImage::Format_RGB32);
}

QRect TestPictureBox::device(const QRect& localRect) const {
    const qreal r = readout->devicePixelRatioF();
    return QRectF(localRect.x() * r, localRect.y() * r, localRect.width() * r,
                  localRect.height() * r)
        .toAlignedRect();
}

void TestPictureBox::markOnScreen() {
    QBackingStore* store = window->backingStore();
    // A pixel beyond the box on every side: at a fractional ratio its edges cut device
    // pixels.
    const QRect boxRect = readout->geometry().adjusted(-1, -1, 1, 1);
    store->beginPaint(boxRect);
    {
        QPainter painter(store->paintDevice());
        painter.fillRect(boxRect, QColor::fromRgb(MARK));
    }
    store->endPaint();
    store->flush(boxRect, window->windowHandle());
}

void TestPictureBox::show(const QStringList& lines) {
    readout->clear();
    for (const QString& line : lines)
        readout->print(line);
    // The box paints when the loop next turns; where it leaves the paint to the window,
    // that follows in the turn after.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void TestPictureBox::partialRepaintsEndAsAFullRepaint_data() {
    QTest::addColumn<QList<QStringList>>("steps");
    QList<QStringList> running;
    for (int ms = 0; ms <= 1300; ms += 17)
        running.append({runningText(ms)});
    QTest::newRow("running milliseconds") << running;
    QTest::newRow("hours gain a digit")
        << QList<QStringList>{{u"9:59'59\"999"_s}, {u"10:00'00\"000"_s}, {u"9:59'59\"998"_s}};
    QTest::newRow("shorter and longer")
        << QList<QStringList>{{u"00:00'12\"345"_s}, {u"1"_s}, {u"00:00'12\"345"_s}, {}};
    QTest::newRow("a change in the middle only")
        << QList<QStringList>{{u"00:00'12\"345"_s}, {u"00:08'12\"345"_s}, {u"00:01'12\"345"_s}};
    QTest::newRow("narrower characters, same length")
        << QList<QStringList>{{u"1W1"_s}, {u"WWW"_s}, {u"111"_s}};
    QTest::newRow("wide characters")
        << QList<QStringList>{{u"ＳＰＬＩＩＴ１２"_s}, {u"ＳＰＬＩＩＴ１３"_s}, {u"W1W"_s}};
    QTest::newRow("two lines") << QList<QStringList>{{u"00:00'01\"000"_s, u"00:00'02\"000"_s},
                                                     {u"00:00'01\"000"_s, u"00:00'02\"001"_s},
                                                     {u"00:00'01\"000"_s}};
}

void TestPictureBox::partialRepaintsEndAsAFullRepaint() {
    QFETCH(QList<QStringList>, steps);
    for (const QStringList& lines : steps)
        show(lines);
    QCOMPARE(readout->lines(), steps.last());
    const QImage imageShown = onScreen();
    readout->update(); // everything painted anew
    QCoreApplication::processEvents();
    const QImage imageFull = onScreen();
    QCOMPARE(imageShown, imageFull);
    QCOMPARE(darkPixels(imageShown) > 0, !steps.last().isEmpty() && !steps.last()[0].isEmpty());
}

void TestPictureBox::repaintsOnlyTheChangedDigits() {
    readout->resize(readout->width(), platform::twips(615)); // one line, as in the main window
    show({u"00:00'01\"220"_s});
    markOnScreen();
    show({u"00:00'01\"221"_s});
    const QRect boxRect(QPoint(0, 0), onScreen().size());
    const QRect paintedRect = bounds(onScreen(), boxRect, MARK);
    QVERIFY(!paintedRect.isEmpty());
    // The last digit's cell and a pixel or two beside it, inside the frame.
    QVERIFY2(paintedRect.width() < boxRect.width() / 6,
             qPrintable(u"painted %1 of %2 px"_s.arg(paintedRect.width()).arg(boxRect.width())));
    QVERIFY(paintedRect.left() > boxRect.width() / 2);
    // Neither the frame nor the focus rectangle (two pixels in) is painted again.
    QVERIFY(device(readout->rect().adjusted(3, 3, -3, -3)).contains(paintedRect));
    // Only the rows the characters ink (and three pixels of room each way), not the whole line
    // box of the face.
    readout->update();
    QCoreApplication::processEvents();
    const QRect inkRect =
        bounds(onScreen(), device(readout->rect().adjusted(3, 3, -3, -3)), qRgb(255, 255, 255));
    QVERIFY2(paintedRect.height() <=
                 inkRect.height() + int(std::ceil(6 * readout->devicePixelRatioF())),
             qPrintable(
                 u"painted %1 rows, ink in %2"_s.arg(paintedRect.height()).arg(inkRect.height())));
}

void TestPictureBox::paintsOnlyWhatTheChangedCharactersInk_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("the last digit, a wider one leaving")
        << u"00:00'01\"220"_s << u"00:00'01\"221"_s;
    QTest::newRow("the last digit, a wider one coming") << u"00:00'01\"221"_s << u"00:00'01\"228"_s;
    QTest::newRow("two digits") << u"00:00'01\"229"_s << u"00:00'01\"230"_s;
    QTest::newRow("the seconds, across a sign") << u"00:00'01\"999"_s << u"00:00'02\"000"_s;
}

void TestPictureBox::paintsOnlyWhatTheChangedCharactersInk() {
    // A paint straight into the window puts the pixels that the leaving and the arriving
    // characters ink, and nothing else of their cells: the rest is white before and after.
    QFETCH(QString, before);
    QFETCH(QString, after);
    readout->resize(readout->width(), platform::twips(615)); // one line, as in the main window
    qsizetype first = 0;
    while (before[first] == after[first])
        ++first;
    show({before}); // the box fits its face to the first text of a length: a time
    // Each text as a paint of the whole box draws it, and with the changed characters blank.
    const auto full = [&](const QString& text) {
        show({text});
        readout->update();
        QCoreApplication::processEvents();
        return onScreen();
    };
    const QImage imageBlank = full(before.left(first) + QString(before.size() - first, u' '));
    const QImage imageAfter = full(after);
    const QImage imageBefore = full(before);
    QRect inkRect; // where either text inks the changed characters
    for (int y = 0; y < imageBlank.height(); ++y) {
        for (int x = 0; x < imageBlank.width(); ++x) {
            if (imageBefore.pixel(x, y) != imageBlank.pixel(x, y) ||
                imageAfter.pixel(x, y) != imageBlank.pixel(x, y))
                inkRect |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!inkRect.isEmpty());
    markOnScreen();
    show({after});
    const QImage imageShown = onScreen();
    QCOMPARE(bounds(imageShown, imageShown.rect(), MARK), inkRect);
}

void TestPictureBox::drawsEachCharacterWhole_data() {
    QTest::addColumn<QString>("text");
    for (const QString& text :
         {u"0"_s, u"4"_s, u"8"_s, u"'"_s, u"\""_s, u":"_s, u"Ｗ"_s, u"g"_s, u"ス"_s, u"j"_s})
        QTest::newRow(qPrintable(text)) << text;
}

void TestPictureBox::drawsEachCharacterWhole() {
    // As much ink as Qt's own drawing of the character in the same face: none of it cut
    // off, nothing drawn twice.
    QFETCH(QString, text);
    const QImage imageEmpty = onScreen();
    show({text});
    const qint64 shown = ink(onScreen()) - ink(imageEmpty);
    const qreal r = readout->devicePixelRatioF();
    QImage imageQt(readout->size() * 2 * r, QImage::Format_RGB32);
    imageQt.setDevicePixelRatio(r);
    imageQt.fill(Qt::white);
    {
        QPainter painter(&imageQt);
        painter.setFont(readout->font());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(readout->width() / 2, readout->height()), text);
    }
    const qint64 qt = ink(imageQt);
    QVERIFY(qt > 0);
    const double ratio = double(shown) / double(qt);
    QVERIFY2(ratio > 0.97 && ratio < 1.03, qPrintable(u"ink ratio %1"_s.arg(ratio)));
}

void TestPictureBox::paintsStraightIntoTheWindowUnlessCovered_data() {
    QTest::addColumn<int>("sibling"); // 0 none, 1 below the box, 2 above it
    QTest::addColumn<bool>("direct");
    QTest::newRow("alone") << 0 << true;
    QTest::newRow("a widget below it") << 1 << true;
    QTest::newRow("a widget above it") << 2 << false;
}

void TestPictureBox::paintsStraightIntoTheWindowUnlessCovered() {
    // A running read-out paints without paint events, unless that would paint over a widget
    // lying on top of it.
    QFETCH(int, sibling);
    QFETCH(bool, direct);
    QWidget* patch = nullptr;
    if (sibling != 0) {
        patch = new QWidget(window.get());
        QPalette pal = patch->palette();
        pal.setColor(QPalette::Window, Qt::red);
        patch->setPalette(pal);
        patch->setAutoFillBackground(true);
        // Over the last digits.
        patch->setGeometry(readout->geometry().right() - 40, readout->y() + 8, 30, 20);
        if (sibling == 1)
            patch->lower();
        patch->show();
    }
    show({runningText(0)});
    PaintRecorder recorder;
    readout->installEventFilter(&recorder);
    for (int ms = 17; ms <= 400; ms += 17)
        show({runningText(ms)});
    readout->removeEventFilter(&recorder);
    QCOMPARE(recorder.rects.isEmpty(), direct);
    const QImage imageShown = onScreen();
    if (sibling == 2) {
        const QPoint patchPos =
            device(patch->geometry()).center() - device(readout->geometry()).topLeft();
        QCOMPARE(QColor(imageShown.pixel(patchPos)), QColor(Qt::red));
    }
    readout->update();
    QCoreApplication::processEvents();
    QCOMPARE(imageShown, onScreen());
}

void TestPictureBox::aFlushOfTheWholeWindowShowsTheSame() {
    // What an expose does after the read-out has painted itself for a while: the window's
    // whole backing store shown again must show the same digits (on xcb they went straight
    // onto the window, past the copy the X server keeps for the backing store).
    for (int ms = 0; ms <= 400; ms += 17)
        show({runningText(ms)});
    const QImage imageShown = onScreen();
    window->backingStore()->flush(QRegion(window->rect()), window->windowHandle());
    QCoreApplication::processEvents();
    QCOMPARE(onScreen(), imageShown);
}

void TestPictureBox::aFlushAfterQtsOwnFlushShowsTheSame_data() {
    // Qt's flush of the window takes the box's pixels into the X server's copy of the backing
    // store and forgets them; the digits painted after it must reach that copy at the
    // next expose too.
    QTest::addColumn<QString>("flush");
    QTest::newRow("the window repainted at once") << u"repaint"_s;
    QTest::newRow("the window updated") << u"update"_s;
    QTest::newRow("a widget repainted beside the box") << u"sibling"_s;
    QTest::newRow("the window exposed") << u"expose"_s;
}

void TestPictureBox::aFlushAfterQtsOwnFlushShowsTheSame() {
    QFETCH(QString, flush);
    // Beside the box on both sides: Qt flushes the bounds of what it painted.
    auto* left = new QWidget(window.get());
    left->setGeometry(0, readout->y(), 8, readout->height());
    auto* right = new QWidget(window.get());
    right->setGeometry(readout->geometry().right() + 2, readout->y(), 8, readout->height());
    left->show();
    right->show();
    for (int ms = 0; ms <= 200; ms += 17)
        show({runningText(ms)});
    if (flush == u"repaint"_s) {
        window->repaint();
    } else if (flush == u"update"_s) {
        window->update();
        QCoreApplication::processEvents();
    } else if (flush == u"sibling"_s) {
        left->update();
        right->repaint();
    } else {
        if (QGuiApplication::platformName() != u"xcb"_s)
            QSKIP("only a display server exposes a window");
        // A window of its own laid over the box and taken away: the X server exposes ours.
        int exposes = 0;
        struct ExposeCount : QObject {
            int* count;
            explicit ExposeCount(int* c) : count(c) {}
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Expose)
                    ++*count;
                return QObject::eventFilter(watched, event);
            }
        } counter(&exposes);
        window->windowHandle()->installEventFilter(&counter);
        QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setGeometry(QRect(window->mapToGlobal(readout->pos()), readout->size()));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        const int before = exposes;
        cover.hide();
        QTRY_VERIFY(exposes > before);
        window->windowHandle()->removeEventFilter(&counter);
    }
    QCoreApplication::processEvents();
    for (int ms = 217; ms <= 400; ms += 17)
        show({runningText(ms)});
    const QImage imageShown = onScreen();
    window->backingStore()->flush(QRegion(window->rect()), window->windowHandle());
    QCoreApplication::processEvents();
    QCOMPARE(onScreen(), imageShown);
}

void TestPictureBox::followsWidgetsComingOverItAndLeaving_data() {
    // Once the box has painted itself, a change of the widgets around it decides anew.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("direct");
    QTest::newRow("a new widget over it") << u"create"_s << false;
    QTest::newRow("moved over it") << u"move"_s << false;
    QTest::newRow("grown over it") << u"resize"_s << false;
    QTest::newRow("shown over it") << u"show"_s << false;
    QTest::newRow("raised over it") << u"raise"_s << false;
    QTest::newRow("the box lowered under it") << u"lower box"_s << false;
    QTest::newRow("moved away from it") << u"move away"_s << true;
    QTest::newRow("hidden") << u"hide"_s << true;
    QTest::newRow("deleted") << u"delete"_s << true;
}

void TestPictureBox::followsWidgetsComingOverItAndLeaving() {
    QFETCH(QString, change);
    QFETCH(bool, direct);
    const QRect overRect(readout->geometry().right() - 40, readout->y() + 8, 30, 20);
    const QRect awayRect(readout->x(), readout->geometry().bottom() + 10, 30, 20);
    const auto patchAt = [this](const QRect& rect) {
        auto* patch = new QWidget(window.get());
        QPalette pal = patch->palette();
        pal.setColor(QPalette::Window, Qt::red);
        patch->setPalette(pal);
        patch->setAutoFillBackground(true);
        patch->setGeometry(rect);
        return patch;
    };
    QWidget* patch = nullptr;
    if (change == u"move"_s) {
        patch = patchAt(awayRect);
    } else if (change == u"resize"_s) {
        patch = patchAt(QRect(overRect.topLeft(), QSize(0, 20)));
    } else if (change == u"raise"_s || change == u"lower box"_s) {
        patch = patchAt(overRect);
        if (change == u"raise"_s)
            patch->lower();
        else
            readout->raise();
    } else if (change != u"create"_s) {
        patch = patchAt(overRect); // over the box from the start
    }
    if (patch != nullptr && change != u"show"_s)
        patch->show();
    for (int ms = 0; ms <= 100; ms += 17)
        show({runningText(ms)});
    if (change == u"create"_s) {
        patch = patchAt(overRect);
        patch->show();
    } else if (change == u"move"_s) {
        patch->move(overRect.topLeft());
    } else if (change == u"resize"_s) {
        patch->resize(overRect.size());
    } else if (change == u"show"_s) {
        patch->show();
    } else if (change == u"raise"_s) {
        patch->raise();
    } else if (change == u"lower box"_s) {
        readout->lower();
    } else if (change == u"move away"_s) {
        patch->move(awayRect.topLeft());
    } else if (change == u"hide"_s) {
        patch->hide();
    } else if (change == u"delete"_s) {
        delete patch;
        patch = nullptr;
    }
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    readout->installEventFilter(&recorder);
    for (int ms = 117; ms <= 400; ms += 17)
        show({runningText(ms)});
    readout->removeEventFilter(&recorder);
    QCOMPARE(recorder.rects.isEmpty(), direct);
    const QImage imageShown = onScreen();
    if (!direct) {
        const QPoint patchPos = device(overRect).center() - device(readout->geometry()).topLeft();
        QCOMPARE(QColor(imageShown.pixel(patchPos)), QColor(Qt::red));
    }
    readout->update();
    QCoreApplication::processEvents();
    QCOMPARE(imageShown, onScreen());
}

void TestPictureBox::clsAloneShowsWhenTheLoopRuns() {
    show({u"00:00'01\"220"_s});
    QVERIFY(darkPixels(onScreen()) > 0);
    readout->clear();
    QVERIFY(readout->lines().isEmpty());
    QTRY_COMPARE(darkPixels(onScreen()), 0);
    // A clear and a print in one go leave the text.
    readout->print(u"1"_s);
    readout->clear();
    readout->print(u"2"_s);
    QCoreApplication::processEvents();
    QCOMPARE(readout->lines(), QStringList{u"2"_s});
    QVERIFY(darkPixels(onScreen()) > 0);
}

void TestPictureBox::deletedWithWorkPending() {
    // A clear and a paint wait for the loop; the box may be gone by then.
    show({u"1"_s});
    readout->print(u"2"_s);
    readout->clear();
    delete readout;
    QCoreApplication::processEvents();
    // The loop goes on serving the boxes that are there.
    readout = new platform::PictureBox(window.get());
    readout->setGeometry(10, 10, platform::twips(3135), platform::twips(615));
    readout->setFont(platform::designFont(u"ＭＳ Ｐゴシック"_s, 27.75));
    readout->show();
    show({u"3"_s});
    QVERIFY(darkPixels(onScreen()) > 0);
}

void TestPictureBox::tilesThatMeetAreBlended_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("slanted capitals") << u"AVAWAV"_s;
    QTest::newRow("slashes") << u"//////"_s;
    QTest::newRow("letters f") << u"ffffff"_s;
}

void TestPictureBox::tilesThatMeetAreBlended() {
    // In a slanted face the ink of one character reaches over its neighbour's cell: a paint
    // straight into the window blends the tiles that meet, as a paint event draws them.
    QFETCH(QString, text);
    // A real oblique face: a face Qt slants itself is not what this compares.
    QVERIFY2(QFontDatabase::styles(u"DejaVu Sans"_s).contains(u"Oblique"_s),
             "DejaVu Sans Oblique is missing (fonts-dejavu-extra)");
    QFont fontSlanted(u"DejaVu Sans"_s);
    fontSlanted.setPixelSize(readout->font().pixelSize());
    fontSlanted.setItalic(true);
    readout->setFont(fontSlanted);
    show({u"111111"_s});
    PaintRecorder recorder;
    readout->installEventFilter(&recorder);
    show({text});
    readout->removeEventFilter(&recorder);
    QVERIFY(recorder.rects.isEmpty()); // painted straight into the window
    const QImage imageShown = onScreen();
    readout->update();
    QCoreApplication::processEvents();
    QCOMPARE(imageShown, onScreen());
}

void TestPictureBox::paintsBeforeTheLoopSleeps_data() {
    QTest::addColumn<int>("from"); // 0 a timer, 1 a posted call, 2 between turns of the loop
    QTest::newRow("printed from a timer") << 0;
    QTest::newRow("printed from a posted call") << 1;
    QTest::newRow("printed between turns, as the update loop prints") << 2;
}

void TestPictureBox::paintsBeforeTheLoopSleeps() {
    // What is printed is on the screen before the loop waits for the next event: a running
    // read-out that painted only on the next wake-up would show every time a frame late.
    QFETCH(int, from);
    show({u"00:00'01\"220"_s});
    const qint64 beforeMs = readout->paintCount();
    QEventLoop loop;
    bool printed = false;
    std::optional<qint64> paintsAtSleep;
    // Connected after the box's own handler: sees what the box did on the way to sleep.
    const QMetaObject::Connection connection = connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (printed && !paintsAtSleep) {
                paintsAtSleep = readout->paintCount();
                loop.quit();
            }
        });
    const auto print = [&] {
        readout->clear();
        readout->print(u"00:00'01\"221"_s);
        printed = true;
    };
    if (from == 2) {
        print();
        QTimer::singleShot(0, &loop, [] {}); // the wait ends at once
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        if (from == 1)
            QMetaObject::invokeMethod(&loop, print, Qt::QueuedConnection);
        else
            QTimer::singleShot(1, &loop, print);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a bound against a hang
        loop.exec();
    }
    disconnect(connection);
    QVERIFY(paintsAtSleep.has_value());
    QCOMPARE(*paintsAtSleep, beforeMs + 1);
}

QTEST_MAIN(TestPictureBox)
#include "tst_PictureBox.moc"
