// SPDX-License-Identifier: MIT
// The four option boxes and the rule that keeps one of the two time read-outs shown, driven
// by real clicks on the boxes.
#include "FakeServices.h"
#include "MainWindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using fakes::MainRig;

namespace {

const QString ZERO = u"00:00'00\"000"_s;
// The texts the two channels hold after runToDistinctTexts.
const QString SPLIT_AFTER_RUN = u"00:00'02\"300"_s;
const QString LAP_AFTER_RUN = u"00:00'00\"300"_s;

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
// On the indicator: a plain check box takes clicks on its indicator and caption only, and
// the caption of "音を鳴らす" ends before the middle of its box.
void click(platform::CheckBox* box) {
    QWidget* widget = box->widget();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

platform::CheckBox* boxOf(MainWindow& form, const QString& boxName) {
    if (boxName == u"split"_s)
        return form.showSplitOption;
    if (boxName == u"lap"_s)
        return form.showLapOption;
    if (boxName == u"esp"_s)
        return form.useTimerOption;
    return form.playSoundOption;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsAndLook_data();
    void captionsAndLook();
    void userClicks_data();
    void userClicks();
    void reShowAfterResetShowsTheZeroText_data();
    void reShowAfterResetShowsTheZeroText();
    void duringARunOnlyBoxesAtOneAreRedrawn();
    void valueTwoIsShownButNotRedrawn();

private:
    MainWindow& open(const QByteArray& settingsBytes);
    // A run that leaves different texts in the two channels: a lap at 2 s, stopped 300 ms
    // later.
    void runToDistinctTexts();

    std::unique_ptr<MainRig> rig;
};

void TestOptions::init() {
    rig = std::make_unique<MainRig>();
}

void TestOptions::cleanup() {
    rig.reset();
}

MainWindow& TestOptions::open(const QByteArray& settingsBytes) {
    rig->writeSettings(settingsBytes);
    MainWindow& form = rig->create();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window was not exposed");
    form.activateWindow();
    return form;
}

void TestOptions::runToDistinctTexts() {
    MainWindow& form = rig->mainWindow();
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 2000; },
        [&] {
            click(form.lapButton);
            rig->clock.nowTick += 300;
        },
        [] {},
    }));
    QCOMPARE(form.splitChannel().text, SPLIT_AFTER_RUN);
    QCOMPARE(form.lapChannel().text, LAP_AFTER_RUN);
}

void TestOptions::captionsAndLook_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("graphical");
    QTest::newRow("show split") << u"split"_s << u"Split表示"_s << true;
    QTest::newRow("show lap") << u"lap"_s << u"Lap表示"_s << true;
    QTest::newRow("tick timer") << u"esp"_s << u"タイマーコントロール使用"_s << false;
    QTest::newRow("sounds") << u"us"_s << u"音を鳴らす"_s << false;
}

void TestOptions::captionsAndLook() {
    QFETCH(QString, boxName);
    QFETCH(QString, caption);
    QFETCH(bool, graphical);
    // All four at 2, the state only the settings file can give.
    MainWindow& form = open("2,2,2,2\r\n");
    platform::CheckBox* box = boxOf(form, boxName);
    QCOMPARE(box->widget()->text(), caption);
    auto* button = qobject_cast<QPushButton*>(box->widget());
    auto* check = qobject_cast<QCheckBox*>(box->widget());
    QCOMPARE(button != nullptr, graphical);
    QCOMPARE(check != nullptr, !graphical);

    const auto looksLike = [&](int value) {
        if (button)
            return button->isCheckable() && button->isChecked() == (value != 0);
        const Qt::CheckState state = value == 0   ? Qt::Unchecked
                                     : value == 1 ? Qt::Checked
                                                  : Qt::PartiallyChecked;
        return check->checkState() == state;
    };
    QCOMPARE(box->value(), 2);
    QVERIFY(looksLike(2)); // a graphical box at 2 stays pressed
    // A click on a box at 2 makes it 0, the next one 1, the next 0 again.
    for (int expected : {0, 1, 0}) {
        click(box);
        QCOMPARE(box->value(), expected);
        QVERIFY(looksLike(expected));
    }
}

void TestOptions::userClicks_data() {
    QTest::addColumn<QByteArray>("settingsBytes");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("splitAfter");
    QTest::addColumn<int>("lapAfter");
    // What happens to each read-out: "unchanged", "cleared", or "added" (the channel's
    // stored text printed below what the box held).
    QTest::addColumn<QString>("splitEffect");
    QTest::addColumn<QString>("lapEffect");

    QTest::newRow("1,1 uncheck split")
        << QByteArray("1,1,1,1") << u"split"_s << 0 << 1 << u"cleared"_s << u"unchanged"_s;
    QTest::newRow("1,0 uncheck split swaps")
        << QByteArray("1,0,1,1") << u"split"_s << 0 << 1 << u"cleared"_s << u"added"_s;
    QTest::newRow("0,1 check split")
        << QByteArray("0,1,1,1") << u"split"_s << 1 << 1 << u"added"_s << u"unchanged"_s;
    QTest::newRow("1,1 uncheck lap")
        << QByteArray("1,1,1,1") << u"lap"_s << 1 << 0 << u"unchanged"_s << u"cleared"_s;
    QTest::newRow("0,1 uncheck lap swaps")
        << QByteArray("0,1,1,1") << u"lap"_s << 1 << 0 << u"added"_s << u"cleared"_s;
    QTest::newRow("1,0 check lap")
        << QByteArray("1,0,1,1") << u"lap"_s << 1 << 1 << u"unchanged"_s << u"added"_s;

    // A box at 2 counts as shown for the rule; a click on it makes it 0.
    QTest::newRow("2,1 click split")
        << QByteArray("2,1,1,1") << u"split"_s << 0 << 1 << u"cleared"_s << u"unchanged"_s;
    QTest::newRow("2,0 click split swaps")
        << QByteArray("2,0,1,1") << u"split"_s << 0 << 1 << u"cleared"_s << u"added"_s;
    QTest::newRow("1,2 uncheck split")
        << QByteArray("1,2,1,1") << u"split"_s << 0 << 2 << u"cleared"_s << u"unchanged"_s;
    QTest::newRow("2,1 uncheck lap")
        << QByteArray("2,1,1,1") << u"lap"_s << 2 << 0 << u"unchanged"_s << u"cleared"_s;
    QTest::newRow("0,2 click lap swaps")
        << QByteArray("0,2,1,1") << u"lap"_s << 1 << 0 << u"added"_s << u"cleared"_s;

    // The other two options have no handler: the read-outs stay as they were.
    QTest::newRow("timer option") << QByteArray("0,1,1,1") << u"esp"_s << 0 << 1 << u"unchanged"_s
                                  << u"unchanged"_s;
    QTest::newRow("sound option") << QByteArray("1,0,1,1") << u"us"_s << 1 << 0 << u"unchanged"_s
                                  << u"unchanged"_s;
}

void TestOptions::userClicks() {
    QFETCH(QByteArray, settingsBytes);
    QFETCH(QString, boxName);
    QFETCH(int, splitAfter);
    QFETCH(int, lapAfter);
    QFETCH(QString, splitEffect);
    QFETCH(QString, lapEffect);
    MainWindow& form = open(settingsBytes + "\r\n");
    runToDistinctTexts();

    const QStringList splitBefore = form.splitReadout->lines();
    const QStringList lapBefore = form.lapReadout->lines();
    platform::CheckBox* box = boxOf(form, boxName);
    const int boxBefore = box->value();
    click(box);

    const auto expected = [](const QString& effect, const QStringList& before,
                             const QString& stored) {
        if (effect == u"cleared"_s)
            return QStringList();
        if (effect == u"added"_s)
            return before + QStringList{stored};
        return before;
    };
    QCOMPARE(form.showSplitOption->value(), splitAfter);
    QCOMPARE(form.showLapOption->value(), lapAfter);
    QCOMPARE(form.splitReadout->lines(), expected(splitEffect, splitBefore, SPLIT_AFTER_RUN));
    QCOMPARE(form.lapReadout->lines(), expected(lapEffect, lapBefore, LAP_AFTER_RUN));
    if (boxName == u"esp"_s || boxName == u"us"_s)
        QCOMPARE(box->value(), boxBefore == 0 ? 1 : 0);
    // The pressed look follows the values the rule left.
    QCOMPARE(form.showSplitOption->widget()->isChecked(), splitAfter != 0);
    QCOMPARE(form.showLapOption->widget()->isChecked(), lapAfter != 0);
    QVERIFY(rig->messages.shown.isEmpty());
}

void TestOptions::reShowAfterResetShowsTheZeroText_data() {
    QTest::addColumn<QString>("boxName");
    QTest::newRow("split") << u"split"_s;
    QTest::newRow("lap") << u"lap"_s;
}

void TestOptions::reShowAfterResetShowsTheZeroText() {
    QFETCH(QString, boxName);
    MainWindow& form = open("1,1,1,1\r\n");
    runToDistinctTexts();
    click(form.resetButton);
    QCOMPARE(form.splitReadout->lines(), QStringList{ZERO});
    QCOMPARE(form.lapReadout->lines(), QStringList{ZERO});

    platform::CheckBox* box = boxOf(form, boxName);
    platform::PictureBox* readout = boxName == u"split"_s ? form.splitReadout : form.lapReadout;
    click(box);
    QCOMPARE(box->value(), 0);
    QCOMPARE(readout->lines(), QStringList());
    click(box);
    QCOMPARE(box->value(), 1);
    QCOMPARE(readout->lines(), QStringList{ZERO});
}

void TestOptions::duringARunOnlyBoxesAtOneAreRedrawn() {
    MainWindow& form = open("1,1,1,1\r\n");
    QStringList afterUncheck, onePassLater, afterRecheck, recheckedLater;
    QString lapMeanwhile;
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 1000; },
        [&] {
            click(form.showSplitOption);
            afterUncheck = form.splitReadout->lines();
            rig->clock.nowTick += 500;
        },
        [&] {
            onePassLater = form.splitReadout->lines();
            lapMeanwhile = form.lapReadout->text();
            // The click gets a pass of its own first, so the split text is current.
            click(form.showSplitOption);
            afterRecheck = form.splitReadout->lines();
            rig->clock.nowTick += 250;
        },
        [&] { recheckedLater = form.splitReadout->lines(); },
    }));
    QCOMPARE(afterUncheck, QStringList());
    QCOMPARE(onePassLater, QStringList());
    QCOMPARE(lapMeanwhile, u"00:00'01\"500"_s);
    QCOMPARE(afterRecheck, QStringList{u"00:00'01\"500"_s});
    // From the next pass on the box is cleared and redrawn: one line, the running time.
    QCOMPARE(recheckedLater, QStringList{u"00:00'01\"750"_s});
}

void TestOptions::valueTwoIsShownButNotRedrawn() {
    MainWindow& form = open("2,1,1,1\r\n");
    const QStringList splitAtStart = form.splitReadout->lines();
    QCOMPARE(splitAtStart, QStringList(3, ZERO));
    QVERIFY(rig->runScript({
        [&] { rig->clock.nowTick += 800; },
        [] {},
    }));
    // The pass still advances the split text, but leaves a box at 2 as it was.
    QCOMPARE(form.splitChannel().text, u"00:00'00\"800"_s);
    QCOMPARE(form.splitReadout->lines(), splitAtStart);
    QCOMPARE(form.lapReadout->lines(), QStringList{u"00:00'00\"800"_s});
    QCOMPARE(form.showSplitOption->value(), 2);
}

QTEST_MAIN(TestOptions)
#include "tst_Options.moc"
