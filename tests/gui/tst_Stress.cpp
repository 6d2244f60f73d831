// SPDX-License-Identifier: MIT
// Thousands of random user actions on the main window while the fake clock jumps about.
// After every action the window's invariants must hold. A failure names the seed, the
// action and the actions before it; ZJ_STRESS_SEED replays a seed, ZJ_STRESS_ACTIONS sets
// the number of actions per row.
#include "FakeServices.h"
#include "FrameTicker.h"
#include "TimeOfDay.h"
#include "TimeText.h"
#include "MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using fakes::MainRig;
using fakes::TimeTextMs;

namespace {

constexpr quint32 DEFAULT_SEED = 20240611;
#if defined(__SANITIZE_ADDRESS__)
constexpr int DEFAULT_ACTIONS = 2500; // the sanitizer tree runs about twice as slow
#else
constexpr int DEFAULT_ACTIONS = 3000;
#endif

const QString SEARCH_WARNING = u"番号が見つかりません。\r\nまたは入力が不正です。"_s;
const QString SAVE_FAILED = u"ファイルを保存できませんでした"_s;
const QString CRLF = u"\r\n"_s;

quint32 SeedFromEnv() {
    bool bolOk = false;
    const quint32 lngSeed = qEnvironmentVariable("ZJ_STRESS_SEED").toUInt(&bolOk);
    return bolOk ? lngSeed : DEFAULT_SEED;
}

int ActionsFromEnv() {
    bool bolOk = false;
    const int intActions = qEnvironmentVariable("ZJ_STRESS_ACTIONS").toInt(&bolOk);
    return bolOk && intActions > 0 ? intActions : DEFAULT_ACTIONS;
}

// The number typed in plain or full-width digits only, as a user types a lap number.
std::optional<int> PlainNumber(const QString& strText) {
    if (strText.isEmpty())
        return std::nullopt;
    int intValue = 0;
    for (const QChar ch : strText) {
        int intDigit = -1;
        if (ch >= u'0' && ch <= u'9')
            intDigit = ch.unicode() - u'0';
        else if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
            intDigit = ch.unicode() - 0xFF10;
        if (intDigit < 0)
            return std::nullopt;
        intValue = intValue * 10 + intDigit;
    }
    return intValue;
}

// Search texts: lap numbers in both digit forms, numbers the search must refuse or round,
// and junk (letters, signs, a lone surrogate left by the three-character limit).
const QStringList SEARCH_TEXTS = {
    u"1"_s,   u"2"_s,    u"3"_s,   u"10"_s,   u"42"_s,     u"255"_s,    u"256"_s,    u"0"_s,
    u"00"_s,  u"007"_s,  u"999"_s, u"１"_s,   u"２"_s,     u"１２"_s,   u"２５５"_s, u"０"_s,
    u"-1"_s,  u"－１"_s, u"1.5"_s, u"2.5"_s,  u"0.5"_s,    u"１．５"_s, u"+3"_s,     u"1e1"_s,
    u" 2"_s,  u"　３"_s, u"abc"_s, u"x"_s,    u""_s,       u"."_s,      u"-"_s,      u"e"_s,
    u"0x1"_s, u"nan"_s,  u"inf"_s, u"٣"_s,    u"Ⅻ"_s,      u"1😀"_s,     u"😀😀"_s,     u"１２３４"_s,
    u"1,2"_s, u"#"_s,    u"\t1"_s, u"ﾗｯﾌﾟ"_s, u"ラップ"_s, u"32768"_s,
};

// One run of random actions on one window.
class StressRun : public QObject {
public:
    StressRun(MainRig& rig, quint32 lngSeed, int intActions)
        : m_rig(rig), m_form(rig.Form()), m_rng(lngSeed), m_lngSeed(lngSeed),
          m_intActions(intActions) {
        connect(m_form.cmdAdel, &platform::CommandButton::Click, this, [this] { ++m_intWipes; });
        connect(m_form.cmdReset, &platform::CommandButton::Click, this, [this] { ++m_intWipes; });
        connect(m_form.cmdOn, &platform::CommandButton::Click, this, [this] {
            if (m_form.Running() == 0)
                ++m_intRuns;
        });
        // Time passes while a message box is up, and while the sound call runs.
        m_rig.messages.fnWhileOpen = [this] { JumpClock(m_rng.bounded(3000)); };
        m_rig.sound.fnWhilePlaying = [this] { JumpClock(m_rng.bounded(12)); };
        m_clockTexts.insert(platform::TimeOfDayText(m_rig.clock.timeOfDay, QLocale::system()));
        m_strDir = m_rig.ProgramFolder() + u"/exports"_s;
        QDir().mkpath(m_strDir);
        // A regular file where a folder is expected: nothing can be created below it, even
        // by root.
        m_strBlocker = m_rig.ProgramFolder() + u"/not-a-folder"_s;
        QFile blocker(m_strBlocker);
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("x");
        BuildActions();
    }

    // Runs every action; returns the first failure, or an empty text.
    QString Run() {
        std::atomic<bool> bolDone = false;
        std::mutex mtx;
        std::condition_variable cv;
        // A handler that never returns cannot be caught from the event loop.
        std::thread watchdog([&] {
            qint64 lngLast = -1;
            std::unique_lock lock(mtx);
            while (!bolDone) {
                if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return bool(bolDone); }))
                    break;
                const qint64 lngNow = m_lngProgress.load();
                if (lngNow == lngLast) {
                    std::fprintf(stderr, "stress: no progress for 60 s, seed %u, action %d\n",
                                 m_lngSeed, m_intDone);
                    std::fflush(stderr);
                    std::abort();
                }
                lngLast = lngNow;
            }
        });

        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this,
                [this] { Fail(u"did not finish within 250 s"_s); });
        deadline.start(250'000);
        QTimer::singleShot(0, this, [this] { Step(); });
        m_loop.exec();

        {
            std::lock_guard lock(mtx);
            bolDone = true;
        }
        cv.notify_all();
        watchdog.join();
        return m_strFailure;
    }

    int m_intRuns = 0;
    int m_intLaps = 0;
    int m_intMaxDepth = 0;
    int m_intCapHits = 0;
    int m_intFilesWritten = 0;
    int m_intSearchHits = 0;
    int m_intModals = 0;
    qint64 m_lngMaxSplitMs = 0;
    bool m_bolClosed = false;

private:
    struct Action {
        int intWeight;
        const char* szName;
        std::function<void()> fnDo;
    };

    // ---- Driving ---------------------------------------------------------------------

    // One action per posted call. The next call is posted before the action runs, so an
    // action that does not return at once (Start, the about window) runs the rest inside.
    void Step() {
        if (m_bolFinishing)
            return;
        ++m_lngProgress;
        if (!Check(m_intDone, false))
            return;
        if (m_intDone >= m_intActions) {
            Finish();
            return;
        }
        m_intCurrent = m_intDone++;
        const int intRoll = int(m_rng.bounded(100));
        const int intDelay = intRoll < 70   ? 0
                             : intRoll < 95 ? 1 + int(m_rng.bounded(3))
                                            : 5 + int(m_rng.bounded(16));
        QTimer::singleShot(intDelay, this, [this] { Step(); });
        const int intIndex = m_intCurrent;
        Perform();
        if (m_strFailure.isEmpty())
            Check(intIndex, true);
    }

    void Perform() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Only the modal window takes input; the user closes it sooner or later.
            if (++m_intModalSteps > 12 || m_rng.bounded(3) == 0) {
                Trace(u"Escape on the about window"_s);
                QTest::keyClick(modal, Qt::Key_Escape);
                if (QApplication::activeModalWidget() == modal)
                    modal->close();
            } else {
                Trace(u"wait with the about window open"_s);
                JumpClock(m_rng.bounded(2000));
            }
            return;
        }
        m_intModalSteps = 0;
        if (QApplication::activeWindow() != &m_form) {
            // The offscreen platform leaves no window active when a modal one closes; a
            // window manager gives the activation back to the owner.
            Trace(u"the main window is active again"_s);
            m_form.activateWindow();
            return;
        }
        if (m_intLapStreak > 0) {
            --m_intLapStreak;
            if (m_form.Stopped() == 1) {
                Trace(u"streak: click Start"_s);
                Click(m_form.cmdOn);
            } else {
                Trace(u"streak: Lap"_s);
                JumpClock(m_rng.bounded(1500));
                PressLap();
            }
            return;
        }
        if (m_intCurrent >= m_intActions / 3 && !m_bolLongStreak) {
            // At least one long unbroken series of laps, to reach the 255-lap limit.
            m_bolLongStreak = true;
            m_intLapStreak = 300;
        }
        int intPick = int(m_rng.bounded(m_intTotalWeight));
        for (const Action& action : m_actions) {
            if (intPick < action.intWeight) {
                action.fnDo();
                return;
            }
            intPick -= action.intWeight;
        }
    }

    void Finish() {
        if (m_bolFinishing)
            return;
        m_bolFinishing = true;
        auto* tmrDown = new QTimer(this);
        tmrDown->setInterval(1);
        connect(tmrDown, &QTimer::timeout, this, [this, tmrDown] {
            ++m_lngProgress;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                return;
            }
            if (m_bolClosed) {
                // Closing ends every loop at once, from inside the pump.
                if (m_form.LoopDepth() != 0)
                    return;
            } else if (m_form.Stopped() == 0) {
                if (m_strFailure.isEmpty() && m_rng.bounded(2) == 0) {
                    Trace(u"close the window during the run"_s);
                    m_bolClosed = true;
                    m_form.close();
                } else {
                    Trace(u"final Stop"_s);
                    Click(m_form.cmdStop);
                }
                return;
            } else if (m_form.LoopDepth() != 0) {
                return;
            }
            tmrDown->stop();
            m_loop.quit();
        });
        tmrDown->start();
    }

    void Fail(const QString& strWhat) {
        if (!m_strFailure.isEmpty())
            return;
        m_strFailure = u"seed %1, action %2 of %3: %4"_s.arg(m_lngSeed)
                           .arg(m_intCurrent)
                           .arg(m_intActions)
                           .arg(strWhat);
        // Qt Test shortens long messages: the actions that led here go to the log.
        QString strTrace = u"the actions before it:"_s;
        for (const QString& strLine : m_trace)
            strTrace += u"\n  "_s + strLine;
        qWarning().noquote() << strTrace;
        Finish();
    }

    void Trace(const QString& strWhat) {
        m_trace.push_back(
            u"#%1 %2 [%3 laps, list %4, sel %5, depth %6, %7, tick %8]"_s.arg(m_intCurrent)
                .arg(strWhat)
                .arg(m_form.LapSlots().bytLapCount)
                .arg(m_form.lstLap->ListCount())
                .arg(m_form.lstLap->ListIndex())
                .arg(m_form.LoopDepth())
                .arg(m_form.Stopped() ? u"stopped"_s : u"running"_s)
                .arg(m_rig.clock.lngTick));
        if (m_trace.size() > 30)
            m_trace.pop_front();
    }

    // ---- Invariants ------------------------------------------------------------------

    // For conditions written as "!(holds) && Bad(message)", which build no message while
    // they hold.
    bool Bad(const QString& strWhat) {
        Fail(strWhat);
        return true;
    }

    bool Expect(bool bolHolds, const QString& strWhat) {
        if (!bolHolds)
            Fail(strWhat);
        return bolHolds;
    }

    bool Check(int intAction, bool bolAfter) {
        if (!m_strFailure.isEmpty())
            return false;
        frmMain& form = m_form;
        // Messages are built only for a failure: this runs twice per action.
        const auto at = [&](const QString& strWhat) {
            return (bolAfter ? u"after action %1: "_s : u"before action %1: "_s).arg(intAction) +
                   strWhat;
        };

        if (!(form.chkSplit->Value() != 0 || form.chkLap->Value() != 0) &&
            Bad(at(u"chkSplit and chkLap both 0"_s)))
            return false;

        const laps::cLapSlots& lapSlots = form.LapSlots();
        const int intCount = lapSlots.bytLapCount;
        // Between two checks at most one lap mark or one delete all can have happened: a
        // drop to anything but 0, or a jump, means the counter went wrong (a wrap at 255).
        const bool bolWiped = m_intWipes != m_intWipesSeen;
        m_intWipesSeen = m_intWipes;
        if (bolWiped) {
            if (!(intCount <= 1) && Bad(at(u"lap count %1 after a delete all"_s.arg(intCount))))
                return false;
        } else if (!(intCount == m_intLastCount ||
                     (intCount == m_intLastCount + 1 && m_intLastCount < 255)) &&
                   Bad(at(u"lap count went from %1 to %2"_s.arg(m_intLastCount).arg(intCount)))) {
            return false;
        }
        if (intCount > m_intLastCount && !bolWiped)
            ++m_intLaps;
        m_intLastCount = intCount;

        const int intList = form.lstLap->ListCount();
        if (!(intList <= intCount) &&
            Bad(at(u"list has %1 entries for %2 laps"_s.arg(intList).arg(intCount))))
            return false;
        const int intSel = form.lstLap->ListIndex();
        if (!(intSel >= -1 && intSel < intList) && Bad(at(u"selection %1"_s.arg(intSel))))
            return false;

        // Recorded times: valid texts, the split never decreasing and each lap exactly the
        // split time that passed since the lap before (the first one after a delete all may
        // be longer than its split: delete all does not restart the lap).
        qint64 lngPrevSplit = -1;
        for (int n = 1; n <= intCount; ++n) {
            const std::optional<qint64> lngSplit = TimeTextMs(lapSlots.strSplitAt[size_t(n)]);
            const std::optional<qint64> lngLap = TimeTextMs(lapSlots.strLapAt[size_t(n)]);
            if (!(lngSplit && lngLap) &&
                Bad(at(u"lap %1 recorded \"%2\" / \"%3\""_s.arg(n).arg(
                    lapSlots.strSplitAt[size_t(n)], lapSlots.strLapAt[size_t(n)]))))
                return false;
            if (!(*lngSplit >= lngPrevSplit) &&
                Bad(at(u"split of lap %1 (%2) below the one before"_s.arg(n).arg(
                    lapSlots.strSplitAt[size_t(n)]))))
                return false;
            if (!(n == 1 ? *lngLap <= *lngSplit : *lngLap == *lngSplit - lngPrevSplit) &&
                Bad(at(u"lap %1: lap time %2 is not split %3 less the split before it"_s.arg(n).arg(
                    lapSlots.strLapAt[size_t(n)], lapSlots.strSplitAt[size_t(n)]))))
                return false;
            lngPrevSplit = *lngSplit;
            m_lngMaxSplitMs = qMax(m_lngMaxSplitMs, *lngSplit);
        }
        // The lap channel runs from the last lap mark: it is the split less that lap's split.
        const engine::cTimeChannel& chSplit = form.SplitChannel();
        const engine::cTimeChannel& chLap = form.LapChannel();
        if (intCount > 0 && !(chLap.lngElapsed == chSplit.lngElapsed - lngPrevSplit) &&
            Bad(at(u"lap channel at %1 ms, split channel at %2 ms, lap %3 split at %4 ms"_s
                       .arg(chLap.lngElapsed)
                       .arg(chSplit.lngElapsed)
                       .arg(intCount)
                       .arg(lngPrevSplit))))
            return false;
        // Stopped, the times stand still until a Start or a Reset.
        const bool bolStopped = form.Stopped() == 1;
        if (bolStopped && m_bolStoppedSeen && !bolWiped &&
            !(chSplit.strText == m_strStoppedSplit && chLap.strText == m_strStoppedLap) &&
            Bad(at(u"stopped at %1 / %2, now %3 / %4"_s.arg(m_strStoppedSplit, m_strStoppedLap,
                                                            chSplit.strText, chLap.strText))))
            return false;
        m_bolStoppedSeen = bolStopped;
        m_strStoppedSplit = chSplit.strText;
        m_strStoppedLap = chLap.strText;

        // The list: lap numbers rising, each entry the text made from its lap's times in
        // one of the three forms, or empty (made while a box was grayed).
        int intPrevLap = 0;
        for (int i = 0; i < intList; ++i) {
            const int intLap = form.lstLap->ItemData(i);
            if (!(intLap > intPrevLap && intLap <= intCount) &&
                Bad(at(
                    u"entry %1 carries lap %2 after lap %3"_s.arg(i).arg(intLap).arg(intPrevLap))))
                return false;
            intPrevLap = intLap;
            const QString strEntry = form.lstLap->List(i);
            const QString strNumber = QString::number(intLap);
            const QString strSplit = u" | Split "_s + lapSlots.strSplitAt[size_t(intLap)];
            const QString strLap = u" | Lap "_s + lapSlots.strLapAt[size_t(intLap)];
            if (!(strEntry.isEmpty() || strEntry == strNumber + strSplit + strLap ||
                  strEntry == strNumber + strSplit || strEntry == strNumber + strLap) &&
                Bad(at(
                    u"entry %1 \"%2\" does not match lap %3"_s.arg(i).arg(strEntry).arg(intLap))))
                return false;
        }

        const platform::ScrollBar* vsc = form.vscLap;
        if (!(vsc->Min() == -1 && vsc->Min() <= vsc->Value() && vsc->Value() <= vsc->Max()) &&
            Bad(at(u"scroll bar %1..%2 at %3"_s.arg(vsc->Min()).arg(vsc->Max()).arg(vsc->Value()))))
            return false;

        // Read-outs: every printed line a time text (none at all after a Cls).
        const std::pair<const char*, const platform::PictureBox*> boxes[] = {
            {"picSplit", form.picSplit},
            {"picLap", form.picLap},
            {"picLLap", form.picLLap},
            {"picLSplit", form.picLSplit}};
        for (const auto& [szName, pic] : boxes) {
            for (const QString& strLine : pic->Lines()) {
                if (!(TimeTextMs(strLine).has_value()) &&
                    Bad(at(u"%1 shows \"%2\""_s.arg(QLatin1StringView(szName), strLine))))
                    return false;
            }
        }
        const QStringList clockLines = form.picTime->Lines();
        if (!(clockLines.size() <= 1) && Bad(at(u"picTime has %1 lines"_s.arg(clockLines.size()))))
            return false;
        // The clock read-out: one line at most, a time of day the fake clock has shown (it
        // may lag: while stopped it wakes once a real second).
        if (!clockLines.isEmpty() && !(m_clockTexts.contains(clockLines.first())) &&
            Bad(at(u"picTime shows \"%1\""_s.arg(clockLines.first()))))
            return false;

        for (qsizetype i = m_intMessagesSeen; i < m_rig.messages.lstShown.size(); ++i) {
            const QString& strText = m_rig.messages.lstShown[i].strText;
            if (!(strText == SEARCH_WARNING || strText == SAVE_FAILED) &&
                Bad(at(u"unexpected message \"%1\""_s.arg(strText))))
                return false;
        }
        m_intMessagesSeen = m_rig.messages.lstShown.size();
        m_intMaxDepth = qMax(m_intMaxDepth, form.LoopDepth());
        return true;
    }

    // ---- Input helpers ---------------------------------------------------------------

    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    void JumpClock(qint64 lngMs) {
        m_rig.clock.lngTick += lngMs;
        m_rig.clock.timeOfDay = m_rig.clock.timeOfDay.addMSecs(int(lngMs % 86'400'000));
        m_clockTexts.insert(platform::TimeOfDayText(m_rig.clock.timeOfDay, QLocale::system()));
    }

    QWidget* Focused() {
        QWidget* widget = QApplication::focusWidget();
        return widget && widget->window() == &m_form ? widget : &m_form;
    }

    void PressLap() {
        if (m_form.Stopped() == 0 && m_form.LapSlots().bytLapCount == 255)
            ++m_intCapHits;
        switch (m_rng.bounded(3)) {
        case 0:
            Click(m_form.cmdLap);
            break;
        case 1:
            QTest::keyClick(&m_form, Qt::Key_L, Qt::AltModifier);
            break;
        default:
            m_form.cmdLap->setFocus(Qt::TabFocusReason);
            QTest::keyClick(m_form.cmdLap, Qt::Key_Space);
            break;
        }
    }

    // Types a search text as a user would: ASCII by key, other characters as the input
    // method commits them.
    void TypeSearch(const QString& strText) {
        Click(m_form.txtSea);
        QTest::keyClick(m_form.txtSea, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_form.txtSea, Qt::Key_Delete);
        for (const QChar ch : strText) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
                QTest::keyClick(m_form.txtSea, char(ch.unicode()));
            } else {
                QInputMethodEvent event;
                event.setCommitString(QString(ch));
                QApplication::sendEvent(m_form.txtSea, &event);
            }
        }
    }

    void Search() {
        QString strPick = SEARCH_TEXTS[m_rng.bounded(SEARCH_TEXTS.size())];
        if (m_form.lstLap->ListCount() > 0 && m_rng.bounded(2) == 0) {
            // A lap that is in the list, in ASCII or full-width digits.
            strPick = QString::number(
                m_form.lstLap->ItemData(int(m_rng.bounded(m_form.lstLap->ListCount()))));
            if (m_rng.bounded(2) == 0) {
                for (QChar& ch : strPick)
                    ch = QChar(char16_t(ch.unicode() - u'0' + 0xFF10));
            }
        }
        TypeSearch(strPick);
        const QString strTyped = m_form.txtSea->Text();
        const int intSelBefore = m_form.lstLap->ListIndex();
        const qsizetype intMessages = m_rig.messages.lstShown.size();
        const bool bolByEnter = m_rng.bounded(2) == 0;
        Trace(u"search \"%1\" (typed \"%2\") by %3"_s.arg(strPick, strTyped,
                                                          bolByEnter ? u"Enter"_s : u"click"_s));
        if (bolByEnter)
            QTest::keyClick(m_form.txtSea, Qt::Key_Return);
        else
            Click(m_form.cmdSea);
        const bool bolWarned = m_rig.messages.lstShown.size() > intMessages;
        if (bolWarned && !Expect(m_form.lstLap->ListIndex() == intSelBefore,
                                 u"a refused search \"%1\" moved the selection"_s.arg(strTyped)))
            return;
        const std::optional<int> intNumber = PlainNumber(strTyped);
        if (!intNumber)
            return; // rounding and junk are the conversion's own tests
        // A lap number selects the entry of that lap, 0 selects nothing, any other number
        // is refused with the warning.
        int intRow = -2;
        for (int i = 0; i < m_form.lstLap->ListCount(); ++i) {
            if (m_form.lstLap->ItemData(i) == *intNumber)
                intRow = i;
        }
        if (*intNumber == 0)
            intRow = -1;
        if (!Expect(bolWarned == (intRow == -2),
                    u"search \"%1\" warned: %2, list row %3"_s.arg(strTyped).arg(bolWarned).arg(
                        intRow)))
            return;
        if (!bolWarned)
            Expect(m_form.lstLap->ListIndex() == intRow,
                   u"search \"%1\" selected row %2, not %3"_s.arg(strTyped)
                       .arg(m_form.lstLap->ListIndex())
                       .arg(intRow));
        if (intRow >= 0)
            ++m_intSearchHits;
    }

    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < m_form.lstLap->ListCount(); ++i)
            entries << m_form.lstLap->List(i);
        return entries;
    }

    void Save(bool bolAll) {
        // What the fake dialog answers: a file (new, existing, with or without ".txt"), a
        // cancel, a failed dialog, or a folder where nothing can be written.
        const int intKind = int(m_rng.bounded(8));
        const QString strName = u"lap%1"_s.arg(m_rng.bounded(6));
        QString strChosen;
        switch (intKind) {
        case 0:
            m_rig.fileDialog.QueueCancel();
            break;
        case 1:
            m_rig.fileDialog.queue.push_back([](const platform::FileDialogRequest&) {
                platform::FileDialogReply reply;
                reply.lngResult = 0;
                reply.lngExtendedError = 0x3002; // the dialog failed: the name was invalid
                return reply;
            });
            break;
        case 2:
            strChosen = m_rig.ProgramFolder() + u"/missing/"_s + strName + u".txt"_s;
            break;
        case 3:
            strChosen = m_strBlocker + u"/"_s + strName + u".txt"_s;
            break;
        case 4:
            strChosen = m_strDir + u"/"_s + strName; // ".txt" is added
            break;
        case 5:
            strChosen = m_strDir + u"/"_s + strName + u".TXT"_s;
            break;
        default:
            strChosen = m_strDir + u"/"_s + strName + u".txt"_s;
            break;
        }
        if (!strChosen.isEmpty())
            m_rig.fileDialog.QueueChoice(strChosen);
        m_rig.messages.bolAnswer = m_rng.bounded(2) == 0;

        const QString strTarget = strChosen.endsWith(u".txt"_s) ? strChosen : strChosen + u".txt"_s;
        const bool bolAsks = strTarget != strChosen && QFile::exists(strTarget);
        const qsizetype intAsked = m_rig.messages.lstAsked.size();
        const QString strSelected = m_form.lstLap->Text();
        Trace(u"%1 to \"%2\" (kind %3, answer %4)"_s
                  .arg(bolAll ? u"save all"_s : u"save"_s, strChosen)
                  .arg(intKind)
                  .arg(m_rig.messages.bolAnswer));
        if (m_rng.bounded(2) == 0)
            Click(bolAll ? m_form.cmdASave : m_form.cmdSave);
        else
            QTest::keyClick(&m_form, bolAll ? Qt::Key_Y : Qt::Key_F, Qt::AltModifier);
        m_rig.fileDialog.queue.clear();

        if (intKind <= 1) {
            Expect(m_form.lstLap->Text() == strSelected, u"a cancelled save moved the selection"_s);
            return;
        }
        if (intKind <= 3) {
            Expect(!QFile::exists(strTarget), u"a file appeared in an unwritable place"_s);
            return;
        }
        const bool bolAsked = m_rig.messages.lstAsked.size() > intAsked;
        if (!Expect(bolAsked == bolAsks,
                    u"overwrite question %1, expected %2"_s.arg(bolAsked).arg(bolAsks)))
            return;
        if (bolAsks && !m_rig.messages.bolAnswer)
            return;
        QFile file(strTarget);
        if (!Expect(file.open(QIODevice::ReadOnly), u"the save wrote no %1"_s.arg(strTarget)))
            return;
        const QString strExpected =
            bolAll ? Entries().join(CRLF) + (m_form.lstLap->ListCount() ? CRLF : QString()) + CRLF
                   : strSelected + CRLF;
        const QByteArray bytContent = file.readAll();
        if (Expect(bytContent == strExpected.toUtf8(),
                   u"%1 wrote \"%2\""_s.arg(strTarget, QString::fromUtf8(bytContent))))
            ++m_intFilesWritten;
    }

    void Copy(bool bolAll) {
        QGuiApplication::clipboard()->setText(u"stale"_s);
        Trace(bolAll ? u"copy all"_s : u"copy"_s);
        const QString strSelected = m_form.lstLap->Text();
        if (m_rng.bounded(2) == 0)
            Click(bolAll ? m_form.cmdAC : m_form.cmdCopy);
        else
            QTest::keyClick(&m_form, bolAll ? Qt::Key_W : Qt::Key_C, Qt::AltModifier);
        QString strExpected = strSelected;
        if (bolAll) {
            const QStringList entries = Entries();
            strExpected = entries.isEmpty() ? QString() : entries.join(CRLF) + CRLF;
        }
        Expect(QGuiApplication::clipboard()->text() == strExpected,
               u"clipboard holds \"%1\""_s.arg(QGuiApplication::clipboard()->text()));
    }

    void ClickListRow() {
        platform::ListBox* lst = m_form.lstLap;
        if (lst->ListCount() == 0 || m_rng.bounded(5) == 0) {
            Trace(u"click the list below its entries"_s);
            QTest::mouseClick(lst->viewport(), Qt::LeftButton, {},
                              QPoint(5, lst->viewport()->height() - 3));
            return;
        }
        const int intRow = int(m_rng.bounded(lst->ListCount()));
        Trace(u"click list row %1"_s.arg(intRow));
        lst->scrollToItem(lst->item(intRow)); // the user scrolls it into view first
        QTest::mouseClick(lst->viewport(), Qt::LeftButton, {},
                          lst->visualItemRect(lst->item(intRow)).center());
    }

    void KeyOn(QWidget* widget, const char* szWhere) {
        static const Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                       Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        const Qt::Key key = keys[m_rng.bounded(int(std::size(keys)))];
        Trace(u"key %1 on %2"_s.arg(QKeySequence(key).toString(), QLatin1StringView(szWhere)));
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, key);
    }

    void BuildActions() {
        frmMain& f = m_form;
        const auto button = [this](platform::CommandButton* cmd, const char* szName) {
            return [this, cmd, szName] {
                Trace(u"click %1"_s.arg(QLatin1StringView(szName)));
                Click(cmd);
            };
        };
        m_actions = {
            {30, "clock",
             [this] {
                 const int intRoll = int(m_rng.bounded(100));
                 const qint64 lngMs = intRoll < 60   ? m_rng.bounded(1000)
                                      : intRoll < 90 ? m_rng.bounded(120'000)
                                      : intRoll < 99 ? m_rng.bounded(36'000'000)
                                                     : 360'000'000 + m_rng.bounded(3'600'000'000LL);
                 Trace(u"clock +%1 ms"_s.arg(lngMs));
                 JumpClock(lngMs);
             }},
            {10, "start", button(f.cmdOn, "Start")},
            {6, "stop", button(f.cmdStop, "Stop")},
            {3, "reset", button(f.cmdReset, "Reset")},
            {18, "lap",
             [this] {
                 Trace(u"Lap"_s);
                 PressLap();
             }},
            {2, "lap streak",
             [this] {
                 m_intLapStreak = 20 + int(m_rng.bounded(280));
                 Trace(u"begin %1 laps"_s.arg(m_intLapStreak));
             }},
            {2, "delete all", button(f.cmdAdel, "delete all")},
            {4, "delete", button(f.cmdDel, "delete")},
            {6, "alt key",
             [this] {
                 static const Qt::Key keys[] = {Qt::Key_S, Qt::Key_D, Qt::Key_R, Qt::Key_L,
                                                Qt::Key_K, Qt::Key_M, Qt::Key_Q, Qt::Key_1};
                 const Qt::Key key = keys[m_rng.bounded(int(std::size(keys)))];
                 Trace(u"Alt+%1"_s.arg(QKeySequence(key).toString()));
                 QTest::keyClick(&m_form, key, Qt::AltModifier);
             }},
            {5, "enter",
             [this] {
                 Trace(u"Enter on %1"_s.arg(Focused()->objectName()));
                 QTest::keyClick(Focused(), Qt::Key_Return);
             }},
            {5, "tab",
             [this] {
                 const bool bolBack = m_rng.bounded(3) == 0;
                 Trace(u"%1 from %2"_s.arg(bolBack ? u"Shift+Tab"_s : u"Tab"_s,
                                           Focused()->objectName()));
                 QTest::keyClick(Focused(), bolBack ? Qt::Key_Backtab : Qt::Key_Tab);
             }},
            {3, "space",
             [this] {
                 Trace(u"Space on %1"_s.arg(Focused()->objectName()));
                 QTest::keyClick(Focused(), Qt::Key_Space);
             }},
            {8, "list click", [this] { ClickListRow(); }},
            {5, "list key", [this] { KeyOn(m_form.lstLap, "lstLap"); }},
            {5, "scroll key", [this] { KeyOn(m_form.vscLap, "vscLap"); }},
            {5, "scroll arrow",
             [this] {
                 const bool bolDown = m_rng.bounded(2) == 0;
                 Trace(u"scroll arrow %1"_s.arg(bolDown ? u"down"_s : u"up"_s));
                 if (m_rng.bounded(2) == 0) {
                     m_form.vscLap->triggerAction(bolDown ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
                 } else {
                     const int intY = bolDown ? m_form.vscLap->height() - 3 : 3;
                     QTest::mouseClick(m_form.vscLap, Qt::LeftButton, {},
                                       QPoint(m_form.vscLap->width() / 2, intY));
                 }
             }},
            {7, "search", [this] { Search(); }},
            {4, "option",
             [this] {
                 platform::CheckBox* boxes[] = {m_form.chkSplit, m_form.chkLap, m_form.chkEsp,
                                                m_form.chkUS};
                 const char* names[] = {"chkSplit", "chkLap", "chkEsp", "chkUS"};
                 const int i = int(m_rng.bounded(4));
                 Trace(u"click %1 (was %2)"_s.arg(QLatin1StringView(names[i]))
                           .arg(boxes[i]->Value()));
                 Click(boxes[i]->Widget());
             }},
            {3, "copy", [this] { Copy(m_rng.bounded(3) == 0); }},
            {4, "save", [this] { Save(m_rng.bounded(2) == 0); }},
            {1, "about",
             [this] {
                 Trace(u"click About"_s);
                 ++m_intModals;
                 Click(m_form.cmdAbout); // returns when a later action has closed it
             }},
            {1, "stop and start in one pump",
             [this] {
                 // Two clicks handled before the loop looks at the stop flag again.
                 Trace(u"Stop and Start in one pump"_s);
                 m_form.cmdStop->click();
                 m_form.cmdOn->click();
             }},
        };
        m_intTotalWeight = 0;
        for (const Action& action : m_actions)
            m_intTotalWeight += action.intWeight;
    }

    MainRig& m_rig;
    frmMain& m_form;
    QRandomGenerator m_rng;
    quint32 m_lngSeed;
    int m_intActions;
    int m_intDone = 0;
    int m_intCurrent = 0;
    int m_intLapStreak = 0;
    bool m_bolLongStreak = false;
    int m_intModalSteps = 0;
    int m_intWipes = 0;
    int m_intWipesSeen = 0;
    int m_intLastCount = 0;
    bool m_bolStoppedSeen = false;
    QString m_strStoppedSplit;
    QString m_strStoppedLap;
    qsizetype m_intMessagesSeen = 0;
    QSet<QString> m_clockTexts;
    std::atomic<qint64> m_lngProgress = 0;
    bool m_bolFinishing = false;
    QString m_strFailure;
    std::deque<QString> m_trace;
    std::vector<Action> m_actions;
    int m_intTotalWeight = 0;
    QString m_strDir;
    QString m_strBlocker;
    QEventLoop m_loop;
};

} // namespace

class TestStress : public QObject {
    Q_OBJECT
private slots:
    void TimeTextCheckRefusesBadTexts_data();
    void TimeTextCheckRefusesBadTexts();
    void RandomActionsKeepTheInvariants_data();
    void RandomActionsKeepTheInvariants();
};

// The read-out check is only as good as its idea of a time text.
void TestStress::TimeTextCheckRefusesBadTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms"); // -1: not a time text
    QTest::newRow("zero") << u"00:00'00\"000"_s << qint64(0);
    QTest::newRow("largest of two-digit hours") << u"99:59'59\"999"_s << qint64(359'999'999);
    QTest::newRow("three-digit hours") << u"123:04'05\"006"_s << qint64(443'045'006);
    QTest::newRow("one-digit hours") << u"0:00'00\"000"_s << qint64(-1);
    QTest::newRow("60 minutes") << u"00:60'00\"000"_s << qint64(-1);
    QTest::newRow("60 seconds") << u"00:00'60\"000"_s << qint64(-1);
    QTest::newRow("two-digit ms") << u"00:00'00\"00"_s << qint64(-1);
    QTest::newRow("four-digit ms") << u"00:00'00\"0000"_s << qint64(-1);
    QTest::newRow("full-width digit") << u"０0:00'00\"000"_s << qint64(-1);
    QTest::newRow("swapped marks") << u"00'00:00\"000"_s << qint64(-1);
    QTest::newRow("the number 0") << u"0"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("trailing blank") << u"00:00'00\"000 "_s << qint64(-1);
}

void TestStress::TimeTextCheckRefusesBadTexts() {
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QCOMPARE(TimeTextMs(text).value_or(-1), ms);
}

void TestStress::RandomActionsKeepTheInvariants_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<quint32>("seedOffset");
    QTest::newRow("defaults") << QByteArray() << 0u;
    // A grayed box makes entries without text and is never redrawn by the update pass.
    QTest::newRow("grayed split, timer off") << QByteArray("2,1,0,1\r\n") << 1u;
    QTest::newRow("lap only, silent") << QByteArray("0,1,1,0\r\n") << 2u;
}

void TestStress::RandomActionsKeepTheInvariants() {
    QFETCH(QByteArray, settings);
    QFETCH(quint32, seedOffset);
    const quint32 lngSeed = SeedFromEnv() + seedOffset;
    const int intActions = ActionsFromEnv();

    MainRig rig;
    if (!settings.isEmpty())
        rig.WriteSettings(settings);
    frmMain& form = rig.Create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Short frames: more update passes and timer ticks between the actions.
    const double dblFramePeriod = platform::FrameTicker::Instance().PeriodMs();
    platform::FrameTicker::Instance().SetPeriodMs(2);

    StressRun run(rig, lngSeed, intActions);
    const QString strFailure = run.Run();
    qInfo("seed %u, %d actions: %d runs, %d laps, %d times at 255 laps, loops nested %d deep, "
          "%d files written, %d searches found, %d about windows, longest split %lld ms%s",
          lngSeed, intActions, run.m_intRuns, run.m_intLaps, run.m_intCapHits, run.m_intMaxDepth,
          run.m_intFilesWritten, run.m_intSearchHits, run.m_intModals, run.m_lngMaxSplitMs,
          run.m_bolClosed ? ", closed during a run" : "");
    QVERIFY2(strFailure.isEmpty(), qPrintable(strFailure));
    QCOMPARE(form.LoopDepth(), 0);
    if (run.m_bolClosed) {
        // Closed during the run: the program ended and the options were written.
        QCOMPARE(rig.programEnd.intEnded, 1);
        QFile file(rig.SettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(file.readAll()),
                 u"%1,%2,%3,%4\r\n"_s.arg(form.chkSplit->Value())
                     .arg(form.chkLap->Value())
                     .arg(form.chkEsp->Value())
                     .arg(form.chkUS->Value()));
    } else {
        QCOMPARE(rig.programEnd.intEnded, 0);
        QCOMPARE(form.Stopped(), 1);
        QCOMPARE(form.Running(), 0);
    }
    // The run did reach what it is meant to stress.
    QVERIFY2(run.m_intRuns > 0 && run.m_intLaps > 0,
             qPrintable(u"seed %1: no run or no lap"_s.arg(lngSeed)));
    if (intActions >= 600)
        QVERIFY2(run.m_intCapHits > 0,
                 qPrintable(u"seed %1 never reached 255 laps"_s.arg(lngSeed)));
    platform::FrameTicker::Instance().SetPeriodMs(dblFramePeriod);
}

QTEST_MAIN(TestStress)
#include "tst_Stress.moc"
