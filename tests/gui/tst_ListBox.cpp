// SPDX-License-Identifier: MIT
// The lap list control on its own: the size of its rows and the badge strip beside them as
// entries, marks and fonts change.
#include "ListBox.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString LONG_ENTRY = u"255 | Split 12:34'56\"789 | Lap 12:34'56\"789 and a long note"_s;

// A list as narrow as the window's, with entries that leave no room for a badge.
struct ShownList {
    QWidget window;
    platform::ListBox* list = new platform::ListBox(&window);
    ShownList() {
        list->setGeometry(0, 0, 160, 120);
        window.resize(200, 160);
        window.show();
    }
};

int rowHeight(platform::ListBox* list) {
    return list->visualItemRect(list->item(0)).height();
}

} // namespace

class TestListBox : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheFont();
    void rowsFollowTheWidestEntry();
    void stripGoesWithTheMarkedEntry_data();
    void stripGoesWithTheMarkedEntry();
    void entryUnderTheRestingPointerFollowsAScroll();
};

// The rows' size is taken from one entry and kept: a new font must still resize them.
void TestListBox::rowsFollowTheFont() {
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    platform::ListBox* list = shown.list;
    for (int i = 1; i <= 3; ++i)
        list->appendEntry(u"%1 | Split 00:00'01\"000 | Lap 00:00'01\"000"_s.arg(i), i);
    QFont font = list->font();
    font.setPixelSize(12);
    list->setFont(font);
    QTRY_VERIFY(rowHeight(list) > 0);
    const int small = rowHeight(list);
    font.setPixelSize(30);
    list->setFont(font);
    QTRY_VERIFY2(
        rowHeight(list) >= small + 15,
        qPrintable(u"rows %1 px at 12 px, %2 px at 30 px"_s.arg(small).arg(rowHeight(list))));
    // Every row has the one size, the later ones too.
    QCOMPARE(list->visualItemRect(list->item(2)).height(), rowHeight(list));
}

// A long entry widens every row so it can be scrolled to; once it is deleted they narrow
// again, whichever entry the size was taken from.
void TestListBox::rowsFollowTheWidestEntry() {
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    platform::ListBox* list = shown.list;
    list->appendEntry(LONG_ENTRY, 1);
    list->appendEntry(u"2 | Split 00:00'02\"000 | Lap 00:00'01\"000"_s, 2);
    const int longWidth = list->fontMetrics().horizontalAdvance(LONG_ENTRY);
    QTRY_VERIFY(list->visualItemRect(list->item(1)).width() >= longWidth);
    QVERIFY(list->removeEntry(0)); // the entry the rows' size came from
    const int shortWidth = list->fontMetrics().horizontalAdvance(list->entryText(0));
    QTRY_VERIFY2(list->visualItemRect(list->item(0)).width() < longWidth,
                 qPrintable(u"row %1 px wide, its text %2 px, the deleted one %3 px"_s
                                .arg(list->visualItemRect(list->item(0)).width())
                                .arg(shortWidth)
                                .arg(longWidth)));
    QVERIFY(list->visualItemRect(list->item(0)).width() >= shortWidth);
}

void TestListBox::stripGoesWithTheMarkedEntry_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("entry deleted") << u"remove"_s;
    QTest::newRow("mark taken off") << u"unmark"_s;
    QTest::newRow("list emptied") << u"clear"_s;
    QTest::newRow("other entry deleted") << u"remove other"_s;
}

// The strip stands beside the rows while a marked entry's badge has no room in its row, and
// goes once no marked entry is left.
void TestListBox::stripGoesWithTheMarkedEntry() {
    QFETCH(QString, how);
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    platform::ListBox* list = shown.list;
    for (int i = 1; i <= 4; ++i)
        list->appendEntry(LONG_ENTRY, i);
    const platform::ListBox::ItemMark mark = {u"速"_s, QColor(0, 115, 55), QColor(214, 240, 221),
                                              Qt::SolidLine, u"最速のラップ"_s};
    QVERIFY(list->setItemMark(2, mark));
    QTRY_VERIFY(list->badgesBeside());
    if (how == u"remove"_s)
        QVERIFY(list->removeEntry(2));
    else if (how == u"unmark"_s)
        QVERIFY(list->setItemMark(2, {}));
    else if (how == u"clear"_s)
        list->clearEntries();
    else
        QVERIFY(list->removeEntry(0));
    const bool stays = how == u"remove other"_s;
    QTRY_COMPARE(list->badgesBeside(), stays);
    if (stays)
        QCOMPARE(list->itemMarkOf(1).badgeText, u"速"_s);
}

// Content scrolled from code (each new lap) moves another entry under a pointer resting over
// the list: that entry is the one entered.
void TestListBox::entryUnderTheRestingPointerFollowsAScroll() {
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    platform::ListBox* list = shown.list;
    list->setMouseTracking(true);
    for (int i = 1; i <= 60; ++i)
        list->appendEntry(u"%1 | Split | Lap"_s.arg(i), i);
    QTRY_VERIFY(list->visualItemRect(list->item(1)).isValid());
    const QPoint rowPos = list->visualItemRect(list->item(1)).center();
    QTest::mouseMove(list->viewport(), rowPos);
    QTRY_VERIFY(list->viewport()->underMouse());
    QModelIndex entered;
    connect(list, &QAbstractItemView::entered, list,
            [&entered](const QModelIndex& index) { entered = index; });
    QVERIFY(list->setSelectedIndex(59));
    QTRY_VERIFY(entered.isValid());
    QCOMPARE(entered, list->indexAt(rowPos));
    QVERIFY(entered.row() > 1);
}

QTEST_MAIN(TestListBox)
#include "tst_ListBox.moc"
