// SPDX-License-Identifier: MIT
// The part of a painted rectangle that changed, which is all the window is sent.
#include "ChangedArea.h"

#include <QImage>
#include <QTest>

class TestChangedArea : public QObject {
    Q_OBJECT
private slots:
    void ShrinksToTheChangedPixels_data();
    void ShrinksToTheChangedPixels();
    void WholeRectWhereItCannotCompare();
    void ReusedForASmallerRect();
};

namespace {

// A background that is not one colour, so that a change is told from its neighbours.
QImage Pattern(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 9 % 256, y * 13 % 256, 255));
    }
    return image.convertToFormat(format);
}

} // namespace

void TestChangedArea::ShrinksToTheChangedPixels_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QList<QPoint>>("changed");
    QTest::addColumn<QRect>("expected");
    const QRect rect(4, 3, 20, 12);
    QTest::newRow("nothing changed") << rect << QList<QPoint>{} << QRect();
    QTest::newRow("one pixel") << rect << QList<QPoint>{{10, 8}} << QRect(10, 8, 1, 1);
    QTest::newRow("opposite corners") << rect << QList<QPoint>{{4, 3}, {23, 14}} << rect;
    QTest::newRow("the other corners") << rect << QList<QPoint>{{23, 3}, {4, 14}} << rect;
    // The columns come from every changed row, not only the first and last.
    QTest::newRow("widest row in the middle")
        << rect << QList<QPoint>{{12, 4}, {5, 9}, {21, 10}, {13, 13}} << QRect(5, 4, 17, 10);
    QTest::newRow("last row only") << rect << QList<QPoint>{{7, 14}, {9, 14}} << QRect(7, 14, 3, 1);
    // Painted outside the rectangle: not this paint's.
    QTest::newRow("change outside") << rect << QList<QPoint>{{2, 2}, {30, 20}} << QRect();
    QTest::newRow("rect beyond the image")
        << QRect(20, 10, 30, 30) << QList<QPoint>{{31, 19}, {25, 12}} << QRect(25, 12, 7, 8);
}

void TestChangedArea::ShrinksToTheChangedPixels() {
    QFETCH(QRect, rect);
    QFETCH(QList<QPoint>, changed);
    QFETCH(QRect, expected);
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage image = Pattern(QSize(32, 20), format);
        platform::ChangedArea area;
        area.Keep(image, rect);
        for (const QPoint& pt : changed)
            image.setPixel(pt, qRgb(1, 2, 3));
        QCOMPARE(area.Changed(image), expected);
    }
}

void TestChangedArea::WholeRectWhereItCannotCompare() {
    const QRect rect(2, 2, 10, 6);
    platform::ChangedArea area;
    // Not 32 bits a pixel: the whole rectangle, changed or not.
    QImage gray(16, 12, QImage::Format_Grayscale8);
    gray.fill(200);
    area.Keep(gray, rect);
    QCOMPARE(area.Changed(gray), rect);
    // The image replaced by a smaller one between the two (a backing store resized): the
    // whole rectangle, and nothing read beyond the image.
    QImage image = Pattern(QSize(16, 12));
    area.Keep(image, rect);
    const QImage smaller = Pattern(QSize(8, 8));
    QCOMPARE(area.Changed(smaller), rect);
    // Nothing kept yet.
    QCOMPARE(platform::ChangedArea().Changed(image), QRect());
}

void TestChangedArea::ReusedForASmallerRect() {
    // One area serves every frame: a small rectangle after a large one compares with its
    // own pixels, not with what is left of the large one's.
    platform::ChangedArea area;
    QImage image = Pattern(QSize(40, 30));
    area.Keep(image, QRect(0, 0, 40, 30));
    image.setPixel(5, 5, qRgb(1, 2, 3));
    QCOMPARE(area.Changed(image), QRect(5, 5, 1, 1));
    area.Keep(image, QRect(20, 10, 6, 4));
    image.setPixel(22, 12, qRgb(3, 2, 1));
    QCOMPARE(area.Changed(image), QRect(22, 12, 1, 1));
}

QTEST_MAIN(TestChangedArea)
#include "tst_ChangedArea.moc"
