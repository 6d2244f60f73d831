// SPDX-License-Identifier: MIT
// Thousands of random user actions on the main window while the fake clock jumps about.
// After every action the window's invariants must hold. A failure names the seed, the
// action and the actions before it; ZJ_STRESS_SEED replays a seed, ZJ_STRESS_ACTIONS sets
// the number of actions per row.
#include "FakeServices.h"
#include "FrameTicker.h"
#include "MainWindow.h"
#include "TimeOfDay.h"
#include "TimeText.h"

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
using fakes::timeTextMs;

namespace {

// Fixed, so that a plain test run repeats the same actions. Another sequence needs the environment
// variable.
constexpr quint32 DEFAULT_SEED = 20240611;
#if defined(__SANITIZE_ADDRESS__)
constexpr int DEFAULT_ACTIONS = 2500; // the sanitizer tree runs about twice as slow
#else
constexpr int DEFAULT_ACTIONS = 3000;
#endif

// check() accepts this text and SAVE_FAILED as the only messages a run may show, and compares them
// exactly.
const QString SEARCH_WARNING = u"番号が見つかりません。\r\nまたは入力が不正です。"_s;
const QString SAVE_FAILED = u"ファイルを保存できませんでした"_s;
const QString CRLF = u"\r\n"_s;

// An unset or unreadable variable makes toUInt() fail and gives the default. A plain 0 is a valid
// seed, which is why the flag is tested and not the value.
quint32 seedFromEnv() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("ZJ_STRESS_SEED").toUInt(&ok);
    return ok ? seed : DEFAULT_SEED;
}

int actionsFromEnv() {
    bool ok = false;
    const int actions = qEnvironmentVariable("ZJ_STRESS_ACTIONS").toInt(&ok);
    // Zero and negative counts are refused as well, since a run without actions would test
    // nothing.
    return ok && actions > 0 ? actions : DEFAULT_ACTIONS;
}

// The number typed in plain or full-width digits only, as a user types a lap number.
std::optional<int> plainNumber(const QString& text) {
    // An empty text is no number. Without this test the loop would fall through and return 0,
    // which search() treats as a real input.
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar ch : text) {
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch.unicode() - u'0';
        else if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
            digit = ch.unicode() - 0xFF10;
        if (digit < 0)
            return std::nullopt;
        // Leading zeros vanish: "007" gives 7. The value cannot overflow, as the search box keeps
        // at most three characters, so 999 is the largest.
        value = value * 10 + digit;
    }
    return value;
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
    // Hooks the run into a window that is already created: it counts wipes and starts from the
    // button signals, lets time pass inside the fake services, prepares the folders for saving and
    // builds the action table. The rig and its window must outlive this object, which keeps
    // references to both.
    StressRun(MainRig& rig, quint32 seed, int actions)
        : m_rig(rig), m_form(rig.mainWindow()), m_rng(seed), m_seed(seed), m_actionCount(actions) {
        // Delete all and Reset both empty the laps. check() allows the lap count to drop only
        // after one of them has fired.
        connect(m_form.deleteAllButton, &platform::CommandButton::triggered, this,
                [this] { ++m_wipes; });
        connect(m_form.resetButton, &platform::CommandButton::triggered, this,
                [this] { ++m_wipes; });
        connect(m_form.startButton, &platform::CommandButton::triggered, this, [this] {
            if (!m_form.isRunning())
                ++m_runs;
        });
        // Time passes while a message box is up, and while the sound call runs.
        m_rig.messages.whileOpen = [this] { jumpClock(m_rng.bounded(3000)); };
        // Up to 11 ms pass during a sound, so code that reads the clock before and after it sees
        // two different times.
        m_rig.sound.whilePlaying = [this] { jumpClock(m_rng.bounded(12)); };
        // The clock read-out may already show the starting time, before jumpClock() has added any
        // text to the set.
        m_clockTexts.insert(platform::timeOfDayText(m_rig.clock.shownTimeOfDay, QLocale::system()));
        m_dir = m_rig.programFolder() + u"/exports"_s;
        QDir().mkpath(m_dir);
        // A regular file where a folder is expected: nothing can be created below it, even
        // by root.
        m_blocker = m_rig.programFolder() + u"/not-a-folder"_s;
        QFile blocker(m_blocker);
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("x");
        buildActions();
    }

    // Runs every action; returns the first failure, or an empty text.
    QString run() {
        std::atomic<bool> done = false;
        std::mutex mtx;
        std::condition_variable cv;
        // A handler that never returns cannot be caught from the event loop.
        std::thread watchdog([&] {
            // The progress count starts at 0, so -1 keeps the first wake-up from looking like a
            // standstill.
            qint64 last = -1;
            std::unique_lock lock(mtx);
            while (!done) {
                // Waking because of done ends the thread at once. Otherwise it compares the
                // progress once a minute, so a hang is noticed one to two minutes after it began.
                if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return bool(done); }))
                    break;
                const qint64 now = m_progress.load();
                if (now == last) {
                    std::fprintf(stderr, "stress: no progress for 60 s, seed %u, action %d\n",
                                 m_seed, m_done);
                    std::fflush(stderr);
                    // The main thread is stuck and cannot report a normal failure, so the seed
                    // goes to stderr and the process ends here.
                    std::abort();
                }
                last = now;
            }
        });

        // Covers a run that is slow but still moving, which the watchdog accepts. It fires in
        // nested event loops too, and at 250 s it comes before Qt Test's default limit of 300 s,
        // so the failure is reported with seed and trace.
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this,
                [this] { fail(u"did not finish within 250 s"_s); });
        deadline.start(250'000);
        // Posted instead of called, so that the first action already runs inside m_loop.
        QTimer::singleShot(0, this, [this] { step(); });
        m_loop.exec();

        {
            // Set under the mutex: otherwise the change could fall between the watchdog's test of
            // done and its going to sleep, and the notification would be lost for up to 60 s.
            std::lock_guard lock(mtx);
            done = true;
        }
        cv.notify_all();
        // Must come before the function returns, since the thread uses its local variables, and
        // destroying a thread that is still joinable terminates the program.
        watchdog.join();
        return m_failure;
    }

    // This and the following counters describe what the run reached. The test prints them and
    // demands that some are above zero, so that a run that did nothing cannot pass.
    int m_runs = 0;
    int m_laps = 0;
    int m_maxDepth = 0;
    // Lap presses made while running with 255 laps already recorded, counted by pressLap().
    int m_capHits = 0;
    int m_filesWritten = 0;
    int m_searchHits = 0;
    int m_modals = 0;
    qint64 m_maxSplitMs = 0;
    // Set when finish() closes the window during a run. The test then expects a saved data.ini and
    // one program end instead of a live, stopped window.
    bool m_closed = false;

private:
    struct Action {
        // Share of the random picks in relation to m_totalWeight: 30 is drawn ten times as often
        // as 3.
        int weight;
        const char* nameText;
        std::function<void()> perform;
    };

    // ---- Driving ---------------------------------------------------------------------

    // One action per posted call. The next call is posted before the action runs, so an
    // action that does not return at once (Start, the about window) runs the rest inside.
    void step() {
        // A step posted before the end was decided still arrives, and must not act on a window
        // that is being wound down.
        if (m_finishing)
            return;
        // Tells the watchdog that the event loop is still being served.
        ++m_progress;
        // Checks before the action as well, so damage done by timers and update passes in between
        // is not blamed on the action that follows. After a failure no further step is posted,
        // which ends the chain.
        if (!check(m_done, false))
            return;
        if (m_done >= m_actionCount) {
            finish();
            return;
        }
        m_current = m_done++;
        const int roll = int(m_rng.bounded(100));
        // 70 of 100 steps follow at once, 25 after 1 to 3 ms and 5 after 5 to 20 ms, so timers and
        // frames get their turn between some actions and not between others.
        const int delay = roll < 70   ? 0
                          : roll < 95 ? 1 + int(m_rng.bounded(3))
                                      : 5 + int(m_rng.bounded(16));
        QTimer::singleShot(delay, this, [this] { step(); });
        // Kept in a local because steps nested inside perform() overwrite m_current, and the check
        // below has to name this action.
        const int index = m_current;
        perform();
        // A nested step may already have failed; its message is the one to keep.
        if (m_failure.isEmpty())
            check(index, true);
    }

    void perform() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Only the modal window takes input; the user closes it sooner or later.
            if (++m_modalSteps > 12 || m_rng.bounded(3) == 0) {
                trace(u"Escape on the about window"_s);
                QTest::keyClick(modal, Qt::Key_Escape);
                // If Escape did not end the modal window, it is closed directly. Otherwise the
                // nested loop behind it would go on and the main window would stay blocked.
                if (QApplication::activeModalWidget() == modal)
                    modal->close();
            } else {
                trace(u"wait with the about window open"_s);
                jumpClock(m_rng.bounded(2000));
            }
            return;
        }
        m_modalSteps = 0;
        if (QApplication::activeWindow() != &m_form) {
            // The offscreen platform leaves no window active when a modal one closes; a
            // window manager gives the activation back to the owner.
            trace(u"the main window is active again"_s);
            m_form.activateWindow();
            return;
        }
        // A streak takes over whole actions until it is used up. A stopped window costs one of
        // them for a click on Start, since laps are pressed only during a run.
        if (m_lapStreak > 0) {
            --m_lapStreak;
            if (!m_form.isRunning()) {
                trace(u"streak: click Start"_s);
                click(m_form.startButton);
            } else {
                trace(u"streak: Lap"_s);
                jumpClock(m_rng.bounded(1500));
                pressLap();
            }
            return;
        }
        // With 3000 actions this happens at action 1000 or shortly after, and once per run. The
        // 300 steps leave room beyond 255 laps for starts and for presses at the limit.
        if (m_current >= m_actionCount / 3 && !m_longStreak) {
            // At least one long unbroken series of laps, to reach the 255-lap limit.
            m_longStreak = true;
            m_lapStreak = 300;
        }
        // Weighted choice by subtraction: with weights 30, 10 and 6 at the front, a pick of 35
        // passes the first entry, becomes 5 and lands in the second.
        int pick = int(m_rng.bounded(m_totalWeight));
        for (const Action& action : m_actions) {
            if (pick < action.weight) {
                action.perform();
                return;
            }
            pick -= action.weight;
        }
    }

    // Winds the window down step by step before leaving m_loop. Actions such as Start may still be
    // on the call stack, each with a loop of its own, and run() cannot return until they have all
    // unwound. A timer does the work because it is served inside those nested loops.
    void finish() {
        if (m_finishing)
            return;
        m_finishing = true;
        auto* downTimer = new QTimer(this);
        downTimer->setInterval(1);
        connect(downTimer, &QTimer::timeout, this, [this, downTimer] {
            // Winding down counts as progress, so the watchdog does not take it for a hang.
            ++m_progress;
            // Comes first, because an open modal window keeps input from the main window and a
            // click on Stop would have no effect.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                return;
            }
            if (m_closed) {
                // Closing ends every loop at once, from inside the pump.
                if (m_form.loopDepth() != 0)
                    return;
            } else if (m_form.isRunning()) {
                // Half of the successful runs that are still running end by closing the window
                // instead of Stop. After a failure the run is always stopped, so the window
                // remains for the checks that follow.
                if (m_failure.isEmpty() && m_rng.bounded(2) == 0) {
                    trace(u"close the window during the run"_s);
                    m_closed = true;
                    m_form.close();
                } else {
                    trace(u"final Stop"_s);
                    click(m_form.stopButton);
                }
                return;
            } else if (m_form.loopDepth() != 0) {
                // Stopped, but a loop has not returned yet: look again at the next tick.
                return;
            }
            // Stopped first so that no further tick acts on the window after the loop has been
            // told to quit.
            downTimer->stop();
            m_loop.quit();
        });
        downTimer->start();
    }

    void fail(const QString& what) {
        // The first failure is kept. Later ones are often just its consequences and would hide the
        // cause.
        if (!m_failure.isEmpty())
            return;
        m_failure = u"seed %1, action %2 of %3: %4"_s.arg(m_seed)
                        .arg(m_current)
                        .arg(m_actionCount)
                        .arg(what);
        // Qt Test shortens long messages: the actions that led here go to the log.
        QString traceText = u"the actions before it:"_s;
        for (const QString& line : m_trace)
            traceText += u"\n  "_s + line;
        // noquote() prints the line breaks as they are, which keeps one action per line.
        qWarning().noquote() << traceText;
        finish();
    }

    // Notes an action together with the window's state at that moment. Call it before acting, so
    // that the state shown is the one the action met.
    void trace(const QString& what) {
        m_trace.push_back(
            u"#%1 %2 [%3 laps, list %4, sel %5, depth %6, %7, tick %8]"_s.arg(m_current)
                .arg(what)
                .arg(m_form.lapSlots().lapCount)
                .arg(m_form.lapList->entryCount())
                .arg(m_form.lapList->selectedIndex())
                .arg(m_form.loopDepth())
                .arg(!m_form.isRunning() ? u"stopped"_s : u"running"_s)
                .arg(m_rig.clock.nowTick));
        // The last 30 entries are enough for the log and keep the memory use constant over long
        // runs.
        if (m_trace.size() > 30)
            m_trace.pop_front();
    }

    // ---- Invariants ------------------------------------------------------------------

    // For conditions written as "!(holds) && Bad(message)", which build no message while
    // they hold.
    bool bad(const QString& what) {
        fail(what);
        // True in all cases, so that the condition "!(holds) && bad(...)" enters its branch and
        // the check returns false.
        return true;
    }

    // Suits checks made once per action: the message is built by the caller even if the condition
    // holds. It passes the condition on, so the caller can stop after a failure.
    bool expect(bool holds, const QString& what) {
        if (!holds)
            fail(what);
        return holds;
    }

    // Compares the window with itself and with what the previous check saw, and returns false once
    // anything has failed. It also moves the remembered values forward, so leaving it out
    // somewhere would make the next check span more than one change.
    bool check(int actionIndex, bool after) {
        if (!m_failure.isEmpty())
            return false;
        MainWindow& form = m_form;
        // Messages are built only for a failure: this runs twice per action.
        const auto at = [&](const QString& what) {
            return (after ? u"after action %1: "_s : u"before action %1: "_s).arg(actionIndex) +
                   what;
        };

        if (!(form.showSplitOption->value() != 0 || form.showLapOption->value() != 0) &&
            bad(at(u"showSplitOption and showLapOption both 0"_s)))
            return false;

        const laps::LapSlots& lapSlots = form.lapSlots();
        const int count = lapSlots.lapCount;
        // Between two checks at most one lap mark or one delete all can have happened: a
        // drop to anything but 0, or a jump, means the counter went wrong (a wrap at 255).
        const bool wiped = m_wipes != m_wipesSeen;
        // The wipe count itself is compared instead of a flag, so a wipe fired inside a nested
        // step is noticed by whichever check comes next.
        m_wipesSeen = m_wipes;
        if (wiped) {
            // 1 is allowed because a lap can follow the wipe before the check is reached.
            if (!(count <= 1) && bad(at(u"lap count %1 after a delete all"_s.arg(count))))
                return false;
        } else if (!(count == m_lastCount || (count == m_lastCount + 1 && m_lastCount < 255)) &&
                   bad(at(u"lap count went from %1 to %2"_s.arg(m_lastCount).arg(count)))) {
            // With 255 laps the count may only stay: 256 or a wrap to 0 both end up here.
            return false;
        }
        if (count > m_lastCount && !wiped)
            ++m_laps;
        m_lastCount = count;

        const int list = form.lapList->entryCount();
        // Fewer entries than laps is normal, since single entries can be deleted while the
        // recorded times stay.
        if (!(list <= count) && bad(at(u"list has %1 entries for %2 laps"_s.arg(list).arg(count))))
            return false;
        const int sel = form.lapList->selectedIndex();
        // -1 stands for no selection, the only value allowed with an empty list.
        if (!(sel >= -1 && sel < list) && bad(at(u"selection %1"_s.arg(sel))))
            return false;

        // Recorded times: valid texts, the split never decreasing and each lap exactly the
        // split time that passed since the lap before (the first one after a delete all may
        // be longer than its split: delete all does not restart the lap).
        qint64 prevSplit = -1;
        // The lap slots are used from index 1, so the index is the lap number.
        for (int n = 1; n <= count; ++n) {
            const std::optional<qint64> split = timeTextMs(lapSlots.splitAt[size_t(n)]);
            const std::optional<qint64> lapMs = timeTextMs(lapSlots.lapAt[size_t(n)]);
            if (!(split && lapMs) && bad(at(u"lap %1 recorded \"%2\" / \"%3\""_s.arg(n).arg(
                                         lapSlots.splitAt[size_t(n)], lapSlots.lapAt[size_t(n)]))))
                return false;
            // prevSplit starts at -1, so a first split of 0 ms passes. Equal splits pass too, as
            // two laps can fall on the same millisecond.
            if (!(*split >= prevSplit) &&
                bad(at(u"split of lap %1 (%2) below the one before"_s.arg(n).arg(
                    lapSlots.splitAt[size_t(n)]))))
                return false;
            // With splits of 1500 and 4000 ms the second lap time must be exactly 2500 ms. A
            // rounding error of one millisecond would fail.
            if (!(n == 1 ? *lapMs <= *split : *lapMs == *split - prevSplit) &&
                bad(at(u"lap %1: lap time %2 is not split %3 less the split before it"_s.arg(n).arg(
                    lapSlots.lapAt[size_t(n)], lapSlots.splitAt[size_t(n)]))))
                return false;
            prevSplit = *split;
            m_maxSplitMs = qMax(m_maxSplitMs, *split);
        }
        // The lap channel runs from the last lap mark: it is the split less that lap's split.
        const engine::TimeChannel& splitChannel = form.splitChannel();
        const engine::TimeChannel& lapChannel = form.lapChannel();
        // prevSplit now holds the split of the last lap: with that at 4000 ms and the split
        // channel at 5200 ms, the lap channel must stand at 1200 ms. Without laps prevSplit is
        // still -1 and there is nothing to compare.
        if (count > 0 && !(lapChannel.elapsedMs == splitChannel.elapsedMs - prevSplit) &&
            bad(at(u"lap channel at %1 ms, split channel at %2 ms, lap %3 split at %4 ms"_s
                       .arg(lapChannel.elapsedMs)
                       .arg(splitChannel.elapsedMs)
                       .arg(count)
                       .arg(prevSplit))))
            return false;
        // Stopped, the times stand still until a Start or a Reset.
        const bool stopped = !form.isRunning();
        // Needs two checks in a row that found the window stopped. A wipe between them may change
        // the texts, as Reset sets the times back.
        if (stopped && m_stoppedSeen && !wiped &&
            !(splitChannel.text == m_stoppedSplit && lapChannel.text == m_stoppedLap) &&
            bad(at(u"stopped at %1 / %2, now %3 / %4"_s.arg(m_stoppedSplit, m_stoppedLap,
                                                            splitChannel.text, lapChannel.text))))
            return false;
        // Stored while running too. The texts are used only if this check and the next both find
        // the window stopped.
        m_stoppedSeen = stopped;
        m_stoppedSplit = splitChannel.text;
        m_stoppedLap = lapChannel.text;

        // The list: lap numbers rising, each entry the text made from its lap's times in
        // one of the three forms, or empty (made while a box was grayed).
        int prevLap = 0;
        for (int i = 0; i < list; ++i) {
            const int lap = form.lapList->itemData(i);
            // Numbers may have gaps after single deletions but must keep rising, which also rules
            // out a lap listed twice.
            if (!(lap > prevLap && lap <= count) &&
                bad(at(u"entry %1 carries lap %2 after lap %3"_s.arg(i).arg(lap).arg(prevLap))))
                return false;
            prevLap = lap;
            const QString entry = form.lapList->entryText(i);
            const QString numberText = QString::number(lap);
            const QString splitText = u" | Split "_s + lapSlots.splitAt[size_t(lap)];
            const QString lapText = u" | Lap "_s + lapSlots.lapAt[size_t(lap)];
            // Rebuilt from the recorded times and compared whole, so an entry that mixes the times
            // of two laps is found. For lap 3 the text begins "3 | Split " or "3 | Lap ".
            if (!(entry.isEmpty() || entry == numberText + splitText + lapText ||
                  entry == numberText + splitText || entry == numberText + lapText) &&
                bad(at(u"entry %1 \"%2\" does not match lap %3"_s.arg(i).arg(entry).arg(lap))))
                return false;
        }

        const platform::ScrollBar* vsc = form.lapStepper;
        // The lower end must be fixed at -1. The upper end changes with the list and is only
        // required to enclose the value.
        if (!(vsc->minimum() == -1 && vsc->minimum() <= vsc->value() &&
              vsc->value() <= vsc->maximum()) &&
            bad(at(u"scroll bar %1..%2 at %3"_s.arg(vsc->minimum())
                       .arg(vsc->maximum())
                       .arg(vsc->value()))))
            return false;

        // Read-outs: every printed line a time text (none at all after a Cls).
        const std::pair<const char*, const platform::PictureBox*> boxes[] = {
            {"splitReadout", form.splitReadout},
            {"lapReadout", form.lapReadout},
            {"recalledSplit", form.recalledSplit},
            {"recalledLap", form.recalledLap}};
        for (const auto& [nameText, readout] : boxes) {
            for (const QString& line : readout->lines()) {
                // Uses the same strict parser that timeTextCheckRefusesBadTexts() tests, so a
                // cut-off or badly padded time counts as an error.
                if (!(timeTextMs(line).has_value()) &&
                    bad(at(u"%1 shows \"%2\""_s.arg(QLatin1StringView(nameText), line))))
                    return false;
            }
        }
        const QStringList clockLines = form.clockReadout->lines();
        if (!(clockLines.size() <= 1) &&
            bad(at(u"clockReadout has %1 lines"_s.arg(clockLines.size()))))
            return false;
        // The clock read-out: one line at most, a time of day the fake clock has shown (it
        // may lag: while stopped it wakes once a real second).
        if (!clockLines.isEmpty() && !(m_clockTexts.contains(clockLines.first())) &&
            bad(at(u"clockReadout shows \"%1\""_s.arg(clockLines.first()))))
            return false;

        // Starts where the previous check stopped, so each message is looked at once however long
        // the run gets.
        for (qsizetype i = m_messagesSeen; i < m_rig.messages.shown.size(); ++i) {
            const QString& text = m_rig.messages.shown[i].text;
            if (!(text == SEARCH_WARNING || text == SAVE_FAILED) &&
                bad(at(u"unexpected message \"%1\""_s.arg(text))))
                return false;
        }
        m_messagesSeen = m_rig.messages.shown.size();
        m_maxDepth = qMax(m_maxDepth, form.loopDepth());
        return true;
    }

    // ---- Input helpers ---------------------------------------------------------------

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Moves the tick count and the time of day together. Time must be advanced through here,
    // because check() accepts only clock texts that were entered into the set.
    void jumpClock(qint64 ms) {
        m_rig.clock.nowTick += ms;
        // Whole days are dropped before the cast: the largest jump is close to 3,960,000,000 ms,
        // more than an int holds, while the remainder stays below 86,400,000.
        m_rig.clock.shownTimeOfDay = m_rig.clock.shownTimeOfDay.addMSecs(int(ms % 86'400'000));
        m_clockTexts.insert(platform::timeOfDayText(m_rig.clock.shownTimeOfDay, QLocale::system()));
    }

    // Without focus, or with the focus in another window, the key goes to the main window, so that
    // a key action always has a target.
    QWidget* focused() {
        QWidget* widget = QApplication::focusWidget();
        return widget && widget->window() == &m_form ? widget : &m_form;
    }

    void pressLap() {
        // Counted before the press. The next check then demands that the lap count has stayed at
        // 255.
        if (m_form.isRunning() && m_form.lapSlots().lapCount == 255)
            ++m_capHits;
        // Mouse, Alt key and Space take different ways to the same button, and all three must mark
        // a lap with the same result.
        switch (m_rng.bounded(3)) {
        case 0:
            click(m_form.lapButton);
            break;
        case 1:
            QTest::keyClick(&m_form, Qt::Key_L, Qt::AltModifier);
            break;
        default:
            m_form.lapButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(m_form.lapButton, Qt::Key_Space);
            break;
        }
    }

    // Types a search text as a user would: ASCII by key, other characters as the input
    // method commits them.
    void typeSearch(const QString& text) {
        click(m_form.searchBox);
        // The old text is removed first, as a box that is already full would refuse the new
        // characters.
        QTest::keyClick(m_form.searchBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_form.searchBox, Qt::Key_Delete);
        for (const QChar ch : text) {
            // Control characters go the other way as well: a tab sent as a key would move the
            // focus instead of reaching the text.
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
                QTest::keyClick(m_form.searchBox, char(ch.unicode()));
            } else {
                // One event per UTF-16 unit, so an emoji arrives as two halves and the length
                // limit can cut between them.
                QInputMethodEvent event;
                event.setCommitString(QString(ch));
                QApplication::sendEvent(m_form.searchBox, &event);
            }
        }
    }

    void search() {
        QString pickText = SEARCH_TEXTS[m_rng.bounded(SEARCH_TEXTS.size())];
        // Random texts seldom match an entry, so with a filled list half of the searches use a
        // number taken from it.
        if (m_form.lapList->entryCount() > 0 && m_rng.bounded(2) == 0) {
            // A lap that is in the list, in ASCII or full-width digits.
            pickText = QString::number(
                m_form.lapList->itemData(int(m_rng.bounded(m_form.lapList->entryCount()))));
            if (m_rng.bounded(2) == 0) {
                for (QChar& ch : pickText)
                    ch = QChar(char16_t(ch.unicode() - u'0' + 0xFF10));
            }
        }
        typeSearch(pickText);
        // What the box really holds decides the expected result: of "１２３４" only three characters
        // remain.
        const QString typed = m_form.searchBox->text();
        const int selBefore = m_form.lapList->selectedIndex();
        const qsizetype messages = m_rig.messages.shown.size();
        const bool byEnter = m_rng.bounded(2) == 0;
        trace(u"search \"%1\" (typed \"%2\") by %3"_s.arg(pickText, typed,
                                                          byEnter ? u"Enter"_s : u"click"_s));
        if (byEnter)
            QTest::keyClick(m_form.searchBox, Qt::Key_Return);
        else
            click(m_form.searchButton);
        // The warning is recognised by the growing message list, so no other message may come up
        // during a search.
        const bool warned = m_rig.messages.shown.size() > messages;
        if (warned && !expect(m_form.lapList->selectedIndex() == selBefore,
                              u"a refused search \"%1\" moved the selection"_s.arg(typed)))
            return;
        const std::optional<int> number = plainNumber(typed);
        if (!number)
            return; // rounding and junk are the conversion's own tests
        // A lap number selects the entry of that lap, 0 selects nothing, any other number
        // is refused with the warning.
        int row = -2;
        // row stays -2 if no entry carries the number. With laps 1 and 3 listed, 3 gives row 1,
        // while 2 gives -2 and so the warning.
        for (int i = 0; i < m_form.lapList->entryCount(); ++i) {
            if (m_form.lapList->itemData(i) == *number)
                row = i;
        }
        // Searching for 0 is valid and must clear the selection, which is row -1.
        if (*number == 0)
            row = -1;
        // Checked in both directions: a missing warning is as wrong as a needless one.
        if (!expect(warned == (row == -2),
                    u"search \"%1\" warned: %2, list row %3"_s.arg(typed).arg(warned).arg(row)))
            return;
        if (!warned)
            expect(m_form.lapList->selectedIndex() == row,
                   u"search \"%1\" selected row %2, not %3"_s.arg(typed)
                       .arg(m_form.lapList->selectedIndex())
                       .arg(row));
        if (row >= 0)
            ++m_searchHits;
    }

    QStringList listedEntries() const {
        QStringList entries;
        for (int i = 0; i < m_form.lapList->entryCount(); ++i)
            entries << m_form.lapList->entryText(i);
        return entries;
    }

    void save(bool all) {
        // What the fake dialog answers: a file (new, existing, with or without ".txt"), a
        // cancel, a failed dialog, or a folder where nothing can be written.
        const int kind = int(m_rng.bounded(8));
        // Just six names, so files are soon met again and the overwrite question comes up.
        const QString name = u"lap%1"_s.arg(m_rng.bounded(6));
        QString chosen;
        switch (kind) {
        case 0:
            m_rig.fileDialog.queueCancel();
            break;
        case 1:
            m_rig.fileDialog.queue.push_back([](const platform::FileDialogRequest&) {
                platform::FileDialogReply reply;
                reply.result = 0;
                reply.extendedError = 0x3002; // the dialog failed: the name was invalid
                return reply;
            });
            break;
        case 2:
            // This folder is not created by the test, so opening the file in it must fail.
            chosen = m_rig.programFolder() + u"/missing/"_s + name + u".txt"_s;
            break;
        case 3:
            chosen = m_blocker + u"/"_s + name + u".txt"_s;
            break;
        case 4:
            chosen = m_dir + u"/"_s + name; // ".txt" is added
            break;
        case 5:
            // The comparison below is case-sensitive: "lap1.TXT" does not count as ending in
            // ".txt" and the expected file is "lap1.TXT.txt".
            chosen = m_dir + u"/"_s + name + u".TXT"_s;
            break;
        default:
            chosen = m_dir + u"/"_s + name + u".txt"_s;
            break;
        }
        if (!chosen.isEmpty())
            m_rig.fileDialog.queueChoice(chosen);
        m_rig.messages.answersYes = m_rng.bounded(2) == 0;

        const QString target = chosen.endsWith(u".txt"_s) ? chosen : chosen + u".txt"_s;
        // A question is expected only where the added ending leads to a file that exists. For a
        // name chosen with ".txt" none is expected, even if the file is there.
        const bool asks = target != chosen && QFile::exists(target);
        const qsizetype asked = m_rig.messages.askedTexts.size();
        // Read before the click, so the comparison uses the entry that was selected when the user
        // asked for the save.
        const QString selected = m_form.lapList->selectedText();
        trace(u"%1 to \"%2\" (kind %3, answer %4)"_s.arg(all ? u"save all"_s : u"save"_s, chosen)
                  .arg(kind)
                  .arg(m_rig.messages.answersYes));
        if (m_rng.bounded(2) == 0)
            click(all ? m_form.saveAllButton : m_form.saveButton);
        else
            QTest::keyClick(&m_form, all ? Qt::Key_Y : Qt::Key_F, Qt::AltModifier);
        // Drops an answer that was not fetched. It would otherwise be handed to a later save and
        // make that one fail.
        m_rig.fileDialog.queue.clear();

        if (kind <= 1) {
            expect(m_form.lapList->selectedText() == selected,
                   u"a cancelled save moved the selection"_s);
            return;
        }
        if (kind <= 3) {
            expect(!QFile::exists(target), u"a file appeared in an unwritable place"_s);
            return;
        }
        const bool wasAsked = m_rig.messages.askedTexts.size() > asked;
        if (!expect(wasAsked == asks,
                    u"overwrite question %1, expected %2"_s.arg(wasAsked).arg(asks)))
            return;
        // After a No there is nothing more to check here: the file existed before and its content
        // is not known to the test.
        if (asks && !m_rig.messages.answersYes)
            return;
        QFile file(target);
        if (!expect(file.open(QIODevice::ReadOnly), u"the save wrote no %1"_s.arg(target)))
            return;
        // Save all ends with an additional line break: entries A and B give A, CR LF, B, CR LF, CR
        // LF, and an empty list gives a single CR LF.
        const QString expected = all ? listedEntries().join(CRLF) +
                                           (m_form.lapList->entryCount() ? CRLF : QString()) + CRLF
                                     : selected + CRLF;
        const QByteArray content = file.readAll();
        if (expect(content == expected.toUtf8(),
                   u"%1 wrote \"%2\""_s.arg(target, QString::fromUtf8(content))))
            ++m_filesWritten;
    }

    void copy(bool all) {
        // A known text in the clipboard shows up in the comparison if the command copied nothing.
        QGuiApplication::clipboard()->setText(u"stale"_s);
        trace(all ? u"copy all"_s : u"copy"_s);
        const QString selected = m_form.lapList->selectedText();
        if (m_rng.bounded(2) == 0)
            click(all ? m_form.copyAllButton : m_form.copyButton);
        else
            QTest::keyClick(&m_form, all ? Qt::Key_W : Qt::Key_C, Qt::AltModifier);
        QString expected = selected;
        if (all) {
            const QStringList entries = listedEntries();
            // Unlike save all there is no additional line break at the end, and an empty list must
            // leave an empty clipboard text.
            expected = entries.isEmpty() ? QString() : entries.join(CRLF) + CRLF;
        }
        expect(QGuiApplication::clipboard()->text() == expected,
               u"clipboard holds \"%1\""_s.arg(QGuiApplication::clipboard()->text()));
    }

    void clickListRow() {
        platform::ListBox* lst = m_form.lapList;
        // One click in five goes below the entries even if there are some. No result is demanded
        // here: the check after the action judges list and selection.
        if (lst->entryCount() == 0 || m_rng.bounded(5) == 0) {
            trace(u"click the list below its entries"_s);
            QTest::mouseClick(lst->viewport(), Qt::LeftButton, {},
                              QPoint(5, lst->viewport()->height() - 3));
            return;
        }
        const int row = int(m_rng.bounded(lst->entryCount()));
        trace(u"click list row %1"_s.arg(row));
        lst->scrollToItem(lst->item(row)); // the user scrolls it into view first
        QTest::mouseClick(lst->viewport(), Qt::LeftButton, {},
                          lst->visualItemRect(lst->item(row)).center());
    }

    void keyOn(QWidget* widget, const char* where) {
        static const Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                       Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        const Qt::Key key = keys[m_rng.bounded(int(std::size(keys)))];
        trace(u"key %1 on %2"_s.arg(QKeySequence(key).toString(), QLatin1StringView(where)));
        // The keys act on the focused widget, so the focus is set first. The same keys do
        // different things in the list and in the scroll bar.
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, key);
    }

    void buildActions() {
        MainWindow& f = m_form;
        const auto button = [this](platform::CommandButton* cmd, const char* nameText) {
            // The returned function is stored in the table and called long after this one has
            // ended, hence the captures by value.
            return [this, cmd, nameText] {
                trace(u"click %1"_s.arg(QLatin1StringView(nameText)));
                click(cmd);
            };
        };
        m_actions = {
            {30, "clock",
             [this] {
                 const int roll = int(m_rng.bounded(100));
                 // Out of 100 jumps 60 stay below a second, 30 below two minutes and 9 below ten
                 // hours. The last one is at least 100 hours, so times with three-digit hours
                 // occur.
                 const qint64 ms = roll < 60   ? m_rng.bounded(1000)
                                   : roll < 90 ? m_rng.bounded(120'000)
                                   : roll < 99 ? m_rng.bounded(36'000'000)
                                               : 360'000'000 + m_rng.bounded(3'600'000'000LL);
                 trace(u"clock +%1 ms"_s.arg(ms));
                 jumpClock(ms);
             }},
            {10, "start", button(f.startButton, "Start")},
            {6, "stop", button(f.stopButton, "Stop")},
            {3, "reset", button(f.resetButton, "Reset")},
            {18, "lap",
             [this] {
                 trace(u"Lap"_s);
                 pressLap();
             }},
            {2, "lap streak",
             [this] {
                 // Between 20 and 299 steps, so some streaks reach the limit and others stop short
                 // of it. The streak starts with the next action.
                 m_lapStreak = 20 + int(m_rng.bounded(280));
                 trace(u"begin %1 laps"_s.arg(m_lapStreak));
             }},
            {2, "delete all", button(f.deleteAllButton, "delete all")},
            {4, "delete", button(f.deleteButton, "delete")},
            {6, "alt key",
             [this] {
                 static const Qt::Key keys[] = {Qt::Key_S, Qt::Key_D, Qt::Key_R, Qt::Key_L,
                                                Qt::Key_K, Qt::Key_M, Qt::Key_Q, Qt::Key_1};
                 const Qt::Key key = keys[m_rng.bounded(int(std::size(keys)))];
                 trace(u"Alt+%1"_s.arg(QKeySequence(key).toString()));
                 QTest::keyClick(&m_form, key, Qt::AltModifier);
             }},
            {5, "enter",
             [this] {
                 trace(u"Enter on %1"_s.arg(focused()->objectName()));
                 QTest::keyClick(focused(), Qt::Key_Return);
             }},
            {5, "tab",
             [this] {
                 const bool back = m_rng.bounded(3) == 0;
                 trace(u"%1 from %2"_s.arg(back ? u"Shift+Tab"_s : u"Tab"_s,
                                           focused()->objectName()));
                 // Qt reports Shift+Tab as a key of its own, Key_Backtab.
                 QTest::keyClick(focused(), back ? Qt::Key_Backtab : Qt::Key_Tab);
             }},
            {3, "space",
             [this] {
                 trace(u"Space on %1"_s.arg(focused()->objectName()));
                 QTest::keyClick(focused(), Qt::Key_Space);
             }},
            {8, "list click", [this] { clickListRow(); }},
            {5, "list key", [this] { keyOn(m_form.lapList, "lapList"); }},
            {5, "scroll key", [this] { keyOn(m_form.lapStepper, "lapStepper"); }},
            {5, "scroll arrow",
             [this] {
                 const bool down = m_rng.bounded(2) == 0;
                 trace(u"scroll arrow %1"_s.arg(down ? u"down"_s : u"up"_s));
                 // Two routes to one step: the slider action directly, or a click 3 pixels from
                 // the end of the bar, where the arrow is drawn.
                 if (m_rng.bounded(2) == 0) {
                     m_form.lapStepper->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                           : QAbstractSlider::SliderSingleStepSub);
                 } else {
                     const int y = down ? m_form.lapStepper->height() - 3 : 3;
                     QTest::mouseClick(m_form.lapStepper, Qt::LeftButton, {},
                                       QPoint(m_form.lapStepper->width() / 2, y));
                 }
             }},
            {7, "search", [this] { search(); }},
            {4, "option",
             [this] {
                 // Both arrays must keep the same order, since one index picks the box and its
                 // name for the trace.
                 platform::CheckBox* boxes[] = {m_form.showSplitOption, m_form.showLapOption,
                                                m_form.useTimerOption, m_form.playSoundOption};
                 const char* names[] = {"showSplitOption", "showLapOption", "useTimerOption",
                                        "playSoundOption"};
                 const int i = int(m_rng.bounded(4));
                 trace(u"click %1 (was %2)"_s.arg(QLatin1StringView(names[i]))
                           .arg(boxes[i]->value()));
                 click(boxes[i]->widget());
             }},
            {3, "copy", [this] { copy(m_rng.bounded(3) == 0); }},
            {4, "save", [this] { save(m_rng.bounded(2) == 0); }},
            {1, "about",
             [this] {
                 trace(u"click About"_s);
                 // Counted before the click, because the click returns only after the about window
                 // has been closed by a nested step.
                 ++m_modals;
                 click(m_form.aboutButton); // returns when a later action has closed it
             }},
            {1, "stop and start in one pump",
             [this] {
                 // Two clicks handled before the loop looks at the stop flag again.
                 trace(u"Stop and Start in one pump"_s);
                 // click() runs the handlers directly, without returning to the event loop. The
                 // running loop therefore sees the stop and the new start together.
                 m_form.stopButton->click();
                 m_form.startButton->click();
             }},
        };
        // Summed from the table, so an action can be added or reweighted without adjusting a
        // number elsewhere.
        m_totalWeight = 0;
        for (const Action& action : m_actions)
            m_totalWeight += action.weight;
    }

    MainRig& m_rig;
    MainWindow& m_form;
    QRandomGenerator m_rng;
    quint32 m_seed;
    int m_actionCount;
    // Number of actions begun. It rises before an action runs, so nested steps get numbers of
    // their own.
    int m_done = 0;
    // The action begun last, which trace() and fail() name in their texts.
    int m_current = 0;
    // Steps left in the current streak of laps; 0 means that the next action is drawn at random.
    int m_lapStreak = 0;
    bool m_longStreak = false;
    int m_modalSteps = 0;
    // Raised by the button signals, while m_wipesSeen is what the last check knew. A difference
    // means that a wipe lies between two checks.
    int m_wipes = 0;
    int m_wipesSeen = 0;
    int m_lastCount = 0;
    bool m_stoppedSeen = false;
    QString m_stoppedSplit;
    QString m_stoppedLap;
    qsizetype m_messagesSeen = 0;
    QSet<QString> m_clockTexts;
    // Atomic because the watchdog thread reads it while the main thread counts.
    std::atomic<qint64> m_progress = 0;
    bool m_finishing = false;
    // Empty as long as nothing has failed. Several methods use that as their test for going on.
    QString m_failure;
    std::deque<QString> m_trace;
    std::vector<Action> m_actions;
    int m_totalWeight = 0;
    QString m_dir;
    QString m_blocker;
    QEventLoop m_loop;
};

} // namespace

// First proves that the parser for time texts is strict, then uses it in the random runs. The
// settings rows differ in the options the window starts with, and each uses another seed.
class TestStress : public QObject {
    Q_OBJECT
private slots:
    void timeTextCheckRefusesBadTexts_data();
    void timeTextCheckRefusesBadTexts();
    void randomActionsKeepTheInvariants_data();
    void randomActionsKeepTheInvariants();
};

// The read-out check is only as good as its idea of a time text.
void TestStress::timeTextCheckRefusesBadTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms"); // -1: not a time text
    QTest::newRow("zero") << u"00:00'00\"000"_s << qint64(0);
    QTest::newRow("largest of two-digit hours") << u"99:59'59\"999"_s << qint64(359'999'999);
    // 123 h are 442,800,000 ms, 4 min are 240,000 and 5 s are 5,000; with the 6 ms that makes
    // 443,045,006. Hours may grow beyond two digits.
    QTest::newRow("three-digit hours") << u"123:04'05\"006"_s << qint64(443'045'006);
    QTest::newRow("one-digit hours") << u"0:00'00\"000"_s << qint64(-1);
    QTest::newRow("60 minutes") << u"00:60'00\"000"_s << qint64(-1);
    QTest::newRow("60 seconds") << u"00:00'60\"000"_s << qint64(-1);
    QTest::newRow("two-digit ms") << u"00:00'00\"00"_s << qint64(-1);
    QTest::newRow("four-digit ms") << u"00:00'00\"0000"_s << qint64(-1);
    // A digit to Unicode but not to this format: a test based on QChar::isDigit() alone would let
    // it through.
    QTest::newRow("full-width digit") << u"０0:00'00\"000"_s << qint64(-1);
    QTest::newRow("swapped marks") << u"00'00:00\"000"_s << qint64(-1);
    QTest::newRow("the number 0") << u"0"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("trailing blank") << u"00:00'00\"000 "_s << qint64(-1);
}

void TestStress::timeTextCheckRefusesBadTexts() {
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    // A refused text becomes -1, which no real time can be, so one column covers both outcomes.
    QCOMPARE(timeTextMs(text).value_or(-1), ms);
}

void TestStress::randomActionsKeepTheInvariants_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<quint32>("seedOffset");
    QTest::newRow("defaults") << QByteArray() << 0u;
    // A grayed box makes entries without text and is never redrawn by the update pass.
    QTest::newRow("grayed split, timer off") << QByteArray("2,1,0,1\r\n") << 1u;
    QTest::newRow("lap only, silent") << QByteArray("0,1,1,0\r\n") << 2u;
}

void TestStress::randomActionsKeepTheInvariants() {
    QFETCH(QByteArray, settings);
    QFETCH(quint32, seedOffset);
    // The seed that is printed already contains the row's offset. By default the row "lap only,
    // silent" reports 20240613, and it is replayed by setting the variable to 20240611.
    const quint32 seed = seedFromEnv() + seedOffset;
    const int actions = actionsFromEnv();

    // Declared before the StressRun, so it is destroyed after it and the run's references stay
    // valid.
    MainRig rig;
    // The row without settings starts with no file at all and so with the built-in defaults.
    if (!settings.isEmpty())
        rig.writeSettings(settings);
    MainWindow& form = rig.create();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Short frames: more update passes and timer ticks between the actions.
    const double framePeriod = platform::FrameTicker::instance().periodMs();
    // The ticker is shared by the whole program, which is why the old period is kept and put back
    // at the end for the next row.
    platform::FrameTicker::instance().setPeriodMs(2);

    StressRun run(rig, seed, actions);
    const QString failure = run.run();
    qInfo("seed %u, %d actions: %d runs, %d laps, %d times at 255 laps, loops nested %d deep, "
          "%d files written, %d searches found, %d about windows, longest split %lld ms%s",
          seed, actions, run.m_runs, run.m_laps, run.m_capHits, run.m_maxDepth, run.m_filesWritten,
          run.m_searchHits, run.m_modals, run.m_maxSplitMs,
          run.m_closed ? ", closed during a run" : "");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Every loop started by a click on Start must have returned, whichever way the run ended.
    QCOMPARE(form.loopDepth(), 0);
    if (run.m_closed) {
        // Closed during the run: the program ended and the options were written.
        QCOMPARE(rig.programEnd.ended, 1);
        QFile file(rig.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The boxes still hold their values after the close, so the file can be compared with the
        // options that were in force.
        QCOMPARE(QString::fromLatin1(file.readAll()),
                 u"%1,%2,%3,%4\r\n"_s.arg(form.showSplitOption->value())
                     .arg(form.showLapOption->value())
                     .arg(form.useTimerOption->value())
                     .arg(form.playSoundOption->value()));
    } else {
        QCOMPARE(rig.programEnd.ended, 0);
        QCOMPARE(form.isRunning(), false);
        QCOMPARE(form.isRunning(), false);
    }
    // The run did reach what it is meant to stress.
    QVERIFY2(run.m_runs > 0 && run.m_laps > 0,
             qPrintable(u"seed %1: no run or no lap"_s.arg(seed)));
    // The long streak begins at a third of the run and takes 300 steps. With 600 actions it starts
    // at 200 and fits; in a much shorter run it could be cut off before 255 laps.
    if (actions >= 600)
        QVERIFY2(run.m_capHits > 0, qPrintable(u"seed %1 never reached 255 laps"_s.arg(seed)));
    platform::FrameTicker::instance().setPeriodMs(framePeriod);
}

QTEST_MAIN(TestStress)
#include "tst_Stress.moc"
