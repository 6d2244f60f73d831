// SPDX-License-Identifier: MIT
// Every command takes the time of its own input: one tick per command, shared by both
// channels, while the clock moves inside the handlers (the sound call, an open dialog).
#include "FakeServices.h"
#include "frmMain.h"

#include <QApplication>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;
using fakes::MainRig;

namespace {

// The time text of an elapsed time.
QString Time(qint64 lngMs) {
    const QChar chZero = u'0';
    return u"%1:%2'%3\"%4"_s.arg(lngMs / 3'600'000, 2, 10, chZero)
        .arg(lngMs / 60'000 % 60, 2, 10, chZero)
        .arg(lngMs / 1000 % 60, 2, 10, chZero)
        .arg(lngMs % 1000, 3, 10, chZero);
}

// Milliseconds of a time text, -1 when it is none.
qint64 Ms(const QString& strText) {
    const qsizetype c = strText.indexOf(u':');
    if (c < 2 || strText.size() != c + 10)
        return -1;
    bool bolH = false, bolM = false, bolS = false, bolMs = false;
    const qint64 lngMs = strText.left(c).toLongLong(&bolH) * 3'600'000 +
                         strText.mid(c + 1, 2).toLongLong(&bolM) * 60'000 +
                         strText.mid(c + 4, 2).toLongLong(&bolS) * 1000 +
                         strText.mid(c + 7, 3).toLongLong(&bolMs);
    return bolH && bolM && bolS && bolMs ? lngMs : -1;
}

enum class Input {
    LapByClick,
    LapByAltL,
    LapBySpace,       // Space on the focused Lap button
    StopByClick,      // ends the run; the next input starts a new one
    StopByEnter,      // Enter presses the default button, Stop while running
    StopByEnterOnLap, // Enter with the focus on Lap still presses Stop
    ResetByClick,
    SaveHeldOpen, // the save dialog stays open for two seconds, then is cancelled
};

// Uneven gaps between the inputs.
constexpr qint64 GAPS[] = {130, 250, 90, 410, 1000, 60, 333};
// How long the sound call takes.
constexpr qint64 SOUND_MS = 7;

} // namespace

Q_DECLARE_METATYPE(QList<Input>)

class TestInputTimes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void StopFreezesAtThePress();
    void CommandsShareTheTickOfTheirInput_data();
    void CommandsShareTheTickOfTheirInput();

private:
    std::unique_ptr<MainRig> rig;
};

void TestInputTimes::init() {
    rig = std::make_unique<MainRig>();
    rig->Create();
    rig->Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig->Form()));
    rig->Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig->Form()));
}

void TestInputTimes::cleanup() {
    rig.reset();
}

void TestInputTimes::StopFreezesAtThePress() {
    frmMain& form = rig->Form();
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(SOUND_MS); };
    const qint64 lngStart = rig->clock.lngTick;
    QString strAtStop;
    QVERIFY(rig->RunScript({
        [&] { rig->clock.lngTick = lngStart + 1000; },
        [&] {
            QTest::mouseClick(form.cmdStop, Qt::LeftButton);
            strAtStop = form.picSplit->Text();
        },
    }));
    // The stop was pressed 1000 ms after the start; the sound took 7 ms more.
    QCOMPARE(strAtStop, Time(1000));
    QCOMPARE(form.picSplit->Text(), Time(1000));
    QCOMPARE(form.picLap->Text(), Time(1000));
    QCOMPARE(form.SplitChannel().strText, Time(1000));

    // The next run goes on from the time shown.
    QString strSplit;
    QString strLap;
    rig->clock.Advance(60'000);
    QVERIFY(rig->RunScript({
        [&] { rig->clock.Advance(3); },
        [&] {
            strSplit = form.picSplit->Text();
            strLap = form.picLap->Text();
        },
    }));
    QCOMPARE(strSplit, Time(1000 + SOUND_MS + 3));
    QCOMPARE(strLap, Time(1000 + SOUND_MS + 3));
}

void TestInputTimes::CommandsShareTheTickOfTheirInput_data() {
    QTest::addColumn<QList<Input>>("inputs");
    QTest::addColumn<bool>("stepPerRead"); // the clock moves on at every reading
    using I = Input;
    const QList<std::pair<const char*, QList<Input>>> rows = {
        {"Lap by Alt+L, Stop by click",
         {I::LapByAltL, I::LapByAltL, I::LapByAltL, I::StopByClick, I::LapByAltL, I::StopByClick}},
        {"Lap by click, Stop by Enter",
         {I::LapByClick, I::LapByClick, I::StopByEnter, I::LapByClick, I::LapByClick,
          I::StopByEnter}},
        {"Lap by Space, Stop by Enter on Lap",
         {I::LapBySpace, I::LapBySpace, I::StopByEnterOnLap, I::LapBySpace, I::StopByEnterOnLap}},
        {"Reset while running",
         {I::LapByClick, I::ResetByClick, I::LapByClick, I::LapByAltL, I::StopByClick,
          I::ResetByClick, I::LapByClick, I::StopByClick}},
        {"Stop with no lap, then laps",
         {I::StopByClick, I::StopByEnter, I::LapByClick, I::StopByClick}},
        {"a save dialog held open",
         {I::LapByClick, I::SaveHeldOpen, I::LapByAltL, I::SaveHeldOpen, I::StopByEnter}},
    };
    for (const auto& [szName, inputs] : rows) {
        QTest::addRow("%s, clock moves in the handlers", szName) << inputs << false;
        QTest::addRow("%s, clock moves at every reading", szName) << inputs << true;
    }
}

// Runs the inputs, each after a gap on the clock, and checks after every one of them:
// lap n = split n - split n-1; the lap read-out = the split read-out - the split of the last
// lap; at Stop the read-outs freeze at the time of the press and the next run goes on from
// there. With a clock that moves only in the gaps and in the sound call, the times are also
// checked exactly against the clock at each input; with one that moves at every reading the
// relations alone are checked (no two readings may stand where one tick is meant).
void TestInputTimes::CommandsShareTheTickOfTheirInput() {
    QFETCH(QList<Input>, inputs);
    QFETCH(bool, stepPerRead);
    frmMain& form = rig->Form();
    rig->sound.fnWhilePlaying = [this] { rig->clock.Advance(SOUND_MS); };
    rig->clock.lngStepPerRead = stepPerRead ? 1 : 0;

    qint64 lngRunStart = 0;  // tick of the Start of the current run
    qint64 lngCarry = 0;     // split time of the runs before it
    qint64 lngLastSplit = 0; // split time of the last lap mark, 0 after a Start from zero or Reset
    const auto split = [&](qint64 lngTick) { return lngCarry + lngTick - lngRunStart; };
    // The read-outs after a pass: the split at the tick of the pass, and the lap that follows.
    const auto checkReadOuts = [&](const char* szWhen) {
        const qint64 lngSplit = Ms(form.picSplit->Text());
        const qint64 lngLap = Ms(form.picLap->Text());
        QVERIFY2(
            lngLap == lngSplit - lngLastSplit,
            qPrintable(u"%1: lap read-out %2, split read-out %3, split of the last lap %4"_s
                           .arg(QLatin1StringView(szWhen))
                           .arg(form.picLap->Text(), form.picSplit->Text(), Time(lngLastSplit))));
        if (!stepPerRead)
            QCOMPARE(form.picSplit->Text(), Time(split(rig->clock.lngTick)));
    };

    qsizetype intNext = 0;
    int intGap = 0;
    while (intNext < inputs.size()) {
        std::vector<std::function<void()>> steps;
        bool bolStopped = false;
        QStringList frozen;
        for (; intNext < inputs.size() && !bolStopped; ++intNext) {
            const Input input = inputs[intNext];
            bolStopped = input == Input::StopByClick || input == Input::StopByEnter ||
                         input == Input::StopByEnterOnLap;
            const qint64 lngGap = GAPS[intGap++ % std::size(GAPS)];
            steps.push_back([&, input, lngGap] {
                checkReadOuts("before the input");
                rig->clock.Advance(lngGap);
                const qint64 lngTick = rig->clock.lngTick; // the time of the input
                const int intLaps = form.LapSlots().bytLapCount;
                switch (input) {
                case Input::LapByClick:
                    QTest::mouseClick(form.cmdLap, Qt::LeftButton);
                    break;
                case Input::LapByAltL:
                    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
                    break;
                case Input::LapBySpace:
                    form.cmdLap->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.cmdLap, Qt::Key_Space);
                    break;
                case Input::StopByClick:
                    QTest::mouseClick(form.cmdStop, Qt::LeftButton);
                    break;
                case Input::StopByEnter:
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    break;
                case Input::StopByEnterOnLap:
                    form.cmdLap->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.cmdLap, Qt::Key_Return);
                    break;
                case Input::ResetByClick:
                    QTest::mouseClick(form.cmdReset, Qt::LeftButton);
                    break;
                case Input::SaveHeldOpen:
                    rig->fileDialog.fnWhileOpen = [this] { rig->clock.Advance(2000); };
                    rig->fileDialog.QueueCancel();
                    QTest::mouseClick(form.cmdSave, Qt::LeftButton);
                    rig->fileDialog.fnWhileOpen = nullptr;
                    break;
                }
                switch (input) {
                case Input::LapByClick:
                case Input::LapByAltL:
                case Input::LapBySpace: {
                    const laps::cLapSlots& lapSlots = form.LapSlots();
                    QCOMPARE(int(lapSlots.bytLapCount), intLaps + 1);
                    const int n = lapSlots.bytLapCount;
                    const qint64 lngSplit = Ms(lapSlots.strSplitAt[size_t(n)]);
                    const qint64 lngSplitBefore = std::exchange(lngLastSplit, lngSplit);
                    QCOMPARE(Ms(lapSlots.strLapAt[size_t(n)]), lngSplit - lngSplitBefore);
                    if (!stepPerRead)
                        QCOMPARE(lapSlots.strSplitAt[size_t(n)], Time(split(lngTick)));
                    break;
                }
                case Input::StopByClick:
                case Input::StopByEnter:
                case Input::StopByEnterOnLap: {
                    frozen = QStringList{form.picSplit->Text(), form.picLap->Text()};
                    QCOMPARE(form.Stopped(), 1);
                    QCOMPARE(Ms(form.picLap->Text()), Ms(form.picSplit->Text()) - lngLastSplit);
                    if (!stepPerRead)
                        QCOMPARE(form.picSplit->Text(), Time(split(lngTick)));
                    break;
                }
                case Input::ResetByClick:
                    lngCarry = 0;
                    lngRunStart = lngTick;
                    lngLastSplit = 0;
                    QCOMPARE(form.picSplit->Text(), Time(0));
                    QCOMPARE(form.picLap->Text(), Time(0));
                    break;
                case Input::SaveHeldOpen:
                    break;
                }
            });
        }
        if (!bolStopped)
            steps.push_back([&] { checkReadOuts("at the end"); });
        lngRunStart = rig->clock.lngTick; // RunScript's Start comes without an input event
        QVERIFY(rig->RunScript(std::move(steps)));
        if (QTest::currentTestFailed())
            return;
        if (bolStopped) {
            // Nothing after the press changed what the read-outs show.
            QCOMPARE((QStringList{form.picSplit->Text(), form.picLap->Text()}), frozen);
            lngCarry = Ms(frozen[0]);
            rig->clock.Advance(5000); // stopped time does not count
        }
    }
}

QTEST_MAIN(TestInputTimes)
#include "tst_InputTimes.moc"
