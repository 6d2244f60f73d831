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
// The texts the two channels hold after RunToDistinctTexts.
const QString SPLIT_AFTER_RUN = u"00:00'02\"300"_s;
const QString LAP_AFTER_RUN = u"00:00'00\"300"_s;

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}
// On the indicator: a plain check box takes clicks on its indicator and caption only, and
// the caption of "音を鳴らす" ends before the middle of its box.
void Click(platform::CheckBox* box) {
    QWidget* widget = box->Widget();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

platform::CheckBox* Box(frmMain& form, const QString& strBox) {
    if (strBox == u"split"_s)
        return form.chkSplit;
    if (strBox == u"lap"_s)
        return form.chkLap;
    if (strBox == u"esp"_s)
        return form.chkEsp;
    return form.chkUS;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void CaptionsAndLook_data();
    void CaptionsAndLook();
    void UserClicks_data();
    void UserClicks();
    void ReShowAfterResetShowsTheZeroText_data();
    void ReShowAfterResetShowsTheZeroText();
    void DuringARunOnlyBoxesAtOneAreRedrawn();
    void ValueTwoIsShownButNotRedrawn();

private:
    frmMain& Open(const QByteArray& bytSettings);
    // A run that leaves different texts in the two channels: a lap at 2 s, stopped 300 ms
    // later.
    void RunToDistinctTexts();

    std::unique_ptr<MainRig> rig;
};

void TestOptions::init() {
    rig = std::make_unique<MainRig>();
}

void TestOptions::cleanup() {
    rig.reset();
}

frmMain& TestOptions::Open(const QByteArray& bytSettings) {
    rig->WriteSettings(bytSettings);
    frmMain& form = rig->Create();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window was not exposed");
    form.activateWindow();
    return form;
}

void TestOptions::RunToDistinctTexts() {
    frmMain& form = rig->Form();
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 2000; },
        [&] {
            Click(form.cmdLap);
            rig->clock.lngTick += 300;
        },
        [] {},
    }));
    QCOMPARE(form.SplitChannel().strText, SPLIT_AFTER_RUN);
    QCOMPARE(form.LapChannel().strText, LAP_AFTER_RUN);
}

void TestOptions::CaptionsAndLook_data() {
    QTest::addColumn<QString>("strBox");
    QTest::addColumn<QString>("strCaption");
    QTest::addColumn<bool>("bolGraphical");
    QTest::newRow("show split") << u"split"_s << u"Split表示"_s << true;
    QTest::newRow("show lap") << u"lap"_s << u"Lap表示"_s << true;
    QTest::newRow("tick timer") << u"esp"_s << u"タイマーコントロール使用"_s << false;
    QTest::newRow("sounds") << u"us"_s << u"音を鳴らす"_s << false;
}

void TestOptions::CaptionsAndLook() {
    QFETCH(QString, strBox);
    QFETCH(QString, strCaption);
    QFETCH(bool, bolGraphical);
    // All four at 2, the state only the settings file can give.
    frmMain& form = Open("2,2,2,2\r\n");
    platform::CheckBox* box = Box(form, strBox);
    QCOMPARE(box->Widget()->text(), strCaption);
    auto* button = qobject_cast<QPushButton*>(box->Widget());
    auto* check = qobject_cast<QCheckBox*>(box->Widget());
    QCOMPARE(button != nullptr, bolGraphical);
    QCOMPARE(check != nullptr, !bolGraphical);

    const auto looksLike = [&](int intValue) {
        if (button)
            return button->isCheckable() && button->isChecked() == (intValue != 0);
        const Qt::CheckState state = intValue == 0   ? Qt::Unchecked
                                     : intValue == 1 ? Qt::Checked
                                                     : Qt::PartiallyChecked;
        return check->checkState() == state;
    };
    QCOMPARE(box->Value(), 2);
    QVERIFY(looksLike(2)); // a graphical box at 2 stays pressed
    // A click on a box at 2 makes it 0, the next one 1, the next 0 again.
    for (int intExpected : {0, 1, 0}) {
        Click(box);
        QCOMPARE(box->Value(), intExpected);
        QVERIFY(looksLike(intExpected));
    }
}

void TestOptions::UserClicks_data() {
    QTest::addColumn<QByteArray>("bytSettings");
    QTest::addColumn<QString>("strBox");
    QTest::addColumn<int>("intSplitAfter");
    QTest::addColumn<int>("intLapAfter");
    // What happens to each read-out: "unchanged", "cleared", or "added" (the channel's
    // stored text printed below what the box held).
    QTest::addColumn<QString>("strSplitEffect");
    QTest::addColumn<QString>("strLapEffect");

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

void TestOptions::UserClicks() {
    QFETCH(QByteArray, bytSettings);
    QFETCH(QString, strBox);
    QFETCH(int, intSplitAfter);
    QFETCH(int, intLapAfter);
    QFETCH(QString, strSplitEffect);
    QFETCH(QString, strLapEffect);
    frmMain& form = Open(bytSettings + "\r\n");
    RunToDistinctTexts();

    const QStringList lstSplitBefore = form.picSplit->Lines();
    const QStringList lstLapBefore = form.picLap->Lines();
    platform::CheckBox* box = Box(form, strBox);
    const int intBoxBefore = box->Value();
    Click(box);

    const auto expected = [](const QString& strEffect, const QStringList& lstBefore,
                             const QString& strStored) {
        if (strEffect == u"cleared"_s)
            return QStringList();
        if (strEffect == u"added"_s)
            return lstBefore + QStringList{strStored};
        return lstBefore;
    };
    QCOMPARE(form.chkSplit->Value(), intSplitAfter);
    QCOMPARE(form.chkLap->Value(), intLapAfter);
    QCOMPARE(form.picSplit->Lines(), expected(strSplitEffect, lstSplitBefore, SPLIT_AFTER_RUN));
    QCOMPARE(form.picLap->Lines(), expected(strLapEffect, lstLapBefore, LAP_AFTER_RUN));
    if (strBox == u"esp"_s || strBox == u"us"_s)
        QCOMPARE(box->Value(), intBoxBefore == 0 ? 1 : 0);
    // The pressed look follows the values the rule left.
    QCOMPARE(form.chkSplit->Widget()->isChecked(), intSplitAfter != 0);
    QCOMPARE(form.chkLap->Widget()->isChecked(), intLapAfter != 0);
    QVERIFY(rig->messages.lstShown.isEmpty());
}

void TestOptions::ReShowAfterResetShowsTheZeroText_data() {
    QTest::addColumn<QString>("strBox");
    QTest::newRow("split") << u"split"_s;
    QTest::newRow("lap") << u"lap"_s;
}

void TestOptions::ReShowAfterResetShowsTheZeroText() {
    QFETCH(QString, strBox);
    frmMain& form = Open("1,1,1,1\r\n");
    RunToDistinctTexts();
    Click(form.cmdReset);
    QCOMPARE(form.picSplit->Lines(), QStringList{ZERO});
    QCOMPARE(form.picLap->Lines(), QStringList{ZERO});

    platform::CheckBox* box = Box(form, strBox);
    platform::PictureBox* pic = strBox == u"split"_s ? form.picSplit : form.picLap;
    Click(box);
    QCOMPARE(box->Value(), 0);
    QCOMPARE(pic->Lines(), QStringList());
    Click(box);
    QCOMPARE(box->Value(), 1);
    QCOMPARE(pic->Lines(), QStringList{ZERO});
}

void TestOptions::DuringARunOnlyBoxesAtOneAreRedrawn() {
    frmMain& form = Open("1,1,1,1\r\n");
    QStringList lstAfterUncheck, lstOnePassLater, lstAfterRecheck, lstRecheckedLater;
    QString strLapMeanwhile;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 1000; },
        [&] {
            Click(form.chkSplit);
            lstAfterUncheck = form.picSplit->Lines();
            rig->clock.lngTick += 500;
        },
        [&] {
            lstOnePassLater = form.picSplit->Lines();
            strLapMeanwhile = form.picLap->Text();
            // The click gets a pass of its own first, so the split text is current.
            Click(form.chkSplit);
            lstAfterRecheck = form.picSplit->Lines();
            rig->clock.lngTick += 250;
        },
        [&] { lstRecheckedLater = form.picSplit->Lines(); },
    }));
    QCOMPARE(lstAfterUncheck, QStringList());
    QCOMPARE(lstOnePassLater, QStringList());
    QCOMPARE(strLapMeanwhile, u"00:00'01\"500"_s);
    QCOMPARE(lstAfterRecheck, QStringList{u"00:00'01\"500"_s});
    // From the next pass on the box is cleared and redrawn: one line, the running time.
    QCOMPARE(lstRecheckedLater, QStringList{u"00:00'01\"750"_s});
}

void TestOptions::ValueTwoIsShownButNotRedrawn() {
    frmMain& form = Open("2,1,1,1\r\n");
    const QStringList lstSplitAtStart = form.picSplit->Lines();
    QCOMPARE(lstSplitAtStart, QStringList(3, ZERO));
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick += 800; },
        [] {},
    }));
    // The pass still advances the split text, but leaves a box at 2 as it was.
    QCOMPARE(form.SplitChannel().strText, u"00:00'00\"800"_s);
    QCOMPARE(form.picSplit->Lines(), lstSplitAtStart);
    QCOMPARE(form.picLap->Lines(), QStringList{u"00:00'00\"800"_s});
    QCOMPARE(form.chkSplit->Value(), 2);
}

QTEST_MAIN(TestOptions)
#include "tst_Options.moc"
