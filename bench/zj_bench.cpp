// SPDX-License-Identifier: MIT
// Benchmark build of the main window: the real clock, silent stand-ins for the other
// services, shown on a real X server. Prints one "key=value ..." line per measurement for
// scripts/bench to collect.
//
//   zj_bench counts SECONDS     update passes and read-out paints per pacing mode
//   zj_bench latency LAPS       time from a posted Alt+L / mouse release to the recorded lap
//   zj_bench bus LAPS           time from a Lap call sent on the session bus to the lap it
//                               records (run it inside dbus-run-session)
//   zj_bench stamps LAPS        error of the recorded lap against the display server's
//                               timestamp of the input, for Alt+L and clicks sent by xdotool
//                               through XTEST; beside it, how late the input was delivered
//   zj_bench hold MODE SECONDS [stopped]
//                               run (or stay stopped) for SECONDS so that the caller can
//                               sample the process from /proc; prints "ready" first. MODE
//                               screenHZ: as shipped, on a screen reporting HZ Hz
//   zj_bench record WRITES      the run record of a full list of 255 laps, as the window
//                               wrote it, written WRITES times beside the bench's data.ini:
//                               what the window pays (the hand-over to the writer
//                               thread) and the time until it is on disk (temporary file,
//                               sync, rename)
//   zj_bench handlers ROUNDS    per round, the median time of the Lap handler over a run of
//                               255 laps (record hand-over included) and of formatting the
//                               full 255-lap record the window wrote
//   zj_bench reset ROUNDS       per round a stopped run of 255 laps, then Reset: the Reset
//                               handler's time on the window thread (the run handed to the
//                               history's writer included), and the time until the run is
//                               in history.sqlite
//   zj_bench laps ROUNDS        per round a run of 255 laps: each Lap handler's time on the
//                               window thread (the record and, with the history window
//                               open, its current run included), then Reset
//                               (laps and reset: wall clock and thread CPU time of each
//                               handler, and what the slowest 1 % was made of;
//                               ZJ_BENCH_TAIL=1 lists those handlers on stderr)
//   zj_bench history ROUNDS     the history window over the file in ZJ_BENCH_HISTORY: per
//                               round, from 履歴 triggered to the run list's first paint,
//                               then the run list scrolled in a fresh window for each kind
//                               of step: the wheel, Page Down, Down held, and the scroll
//                               bar dragged to its middle and its end; each step from the
//                               input to the end of the paint that shows its rows
//   zj_bench floor SECONDS      the least a Qt window can do to show two running read-outs:
//                               two small opaque boxes, where the read-outs are, repainted
//                               once per frame by the frame ticker, and nothing else
//
// With ZJ_BENCH_HISTORY=FILE set, the history file beside data.ini is FILE (a link), and
// every other command runs with the history window open behind the main window.
//
// Pacing modes: frame (the program as shipped), khz (passes and timers at 1 ms) and busy
// (the pump never waits, timers at 1 ms: the loop the frame pacing replaced).

#include "BusService.h"
#include "Clock.h"
#include "EventPump.h"
#include "FileSaveDialog.h"
#include "FrameTicker.h"
#include "HistoryWindow.h"
#include "InputStamps.h"
#include "InputTime.h"
#include "QtEnvironmentDefaults.h"
#include "RecordFile.h"
#include "RunRecord.h"
#include "Services.h"
#include "Units.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

class SilentSound final : public platform::Sound {
public:
    void Play(const QString&) override {}
};

class LoggedMessages final : public platform::MessageBoxes {
public:
    void Show(QObject*, const QString& strText, platform::MessageIcon) override {
        std::fprintf(stderr, "zj_bench: message: %s\n", qUtf8Printable(strText));
    }
    bool AskYesNo(QObject*, const QString&, platform::DefaultAnswer) override { return false; }
};

class CancelledDialog final : public platform::FileSaveDialog {
public:
    platform::FileDialogReply Run(const platform::FileDialogRequest&) override { return {}; }
};

class NoUrls final : public platform::UrlOpener {
public:
    bool Open(const QUrl&) override { return false; }
};

// data.ini goes to a folder that disappears with the run.
class TempPaths final : public platform::Paths {
public:
    explicit TempPaths(const QString& strFolder) : m_strFolder(strFolder) {}
    QString ProgramFolder() override { return m_strFolder; }
    QString UserConfigFolder() override { return m_strFolder; }
    QString CurrentDirectory() override { return m_strFolder; }
    QString SoundFile() override { return m_strFolder + u"/ss.wav"_s; }
    bool Installed() override { return false; }

private:
    QString m_strFolder;
};

class ImmediateEnd final : public platform::ProgramEnd {
public:
    void EndProgram() override { std::exit(0); }
};

// Paint events per widget, for the widgets that are not the three read-outs.
class PaintCounter : public QObject {
public:
    qint64 lngOther = 0;
    QHash<QString, qint64> counts;
    QList<QObject*> readouts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            !readouts.contains(watched)) {
            ++lngOther;
            ++counts[watched->objectName().isEmpty()
                         ? QString::fromLatin1(watched->metaObject()->className())
                         : watched->objectName()];
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Bench {
    QTemporaryDir dirTemp;
    platform::SystemClock clock{platform::PlatformStampsInput()};
    SilentSound sound;
    LoggedMessages messages;
    CancelledDialog fileDialog;
    NoUrls urlOpener;
    std::unique_ptr<TempPaths> paths;
    ImmediateEnd programEnd;
    record::SystemBootInfo bootInfo;
    std::unique_ptr<frmMain> window;
    double dblFrameMs = 1000.0 / 60.0;
};

double ScreenHz() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0.0;
}

void SetMode(Bench& bench, const QString& strMode) {
    platform::EventPump::SetSpin(strMode == u"busy"_s);
    platform::FrameTicker::Instance().SetPeriodMs(strMode == u"frame"_s ? bench.dblFrameMs : 1.0);
}

bool ShowWindow(Bench& bench) {
    bench.window->show();
    bench.window->activateWindow();
    bench.window->raise();
    QElapsedTimer timer;
    timer.start();
    // The access keys need the window to be active.
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (bench.window->windowHandle() && bench.window->windowHandle()->isExposed() &&
            bench.window->isActiveWindow())
            break;
    }
    // Let the first paints and the window manager settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return bench.window->isActiveWindow();
}

// Runs the stopwatch for intMs: Start runs the update loop inside its handler, so the stop
// is queued first.
void RunFor(Bench& bench, int intMs) {
    QPointer<frmMain> window(bench.window.get());
    QTimer::singleShot(intMs, Qt::PreciseTimer, window, [window] { window->cmdStop->Press(); });
    bench.window->cmdOn->Press();
}

void Wait(int intMs) {
    // An event loop that sleeps between events (processEvents with a time limit never
    // waits: it would spin).
    QEventLoop loop;
    QTimer::singleShot(intMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int Counts(Bench& bench, int intSeconds) {
    frmMain& w = *bench.window;
    PaintCounter counter;
    counter.readouts = {w.picSplit, w.picLap, w.picTime};
    qApp->installEventFilter(&counter);
    qint64 lngChanges[3] = {0, 0, 0};
    platform::PictureBox* boxes[3] = {w.picSplit, w.picLap, w.picTime};
    for (int i = 0; i < 3; ++i)
        QObject::connect(boxes[i], &platform::PictureBox::TextChanged, &w,
                         [&lngChanges, i] { ++lngChanges[i]; });

    for (const QString& strMode : {u"frame"_s, u"khz"_s, u"busy"_s}) {
        for (int intEsp : {1, 0}) {
            w.chkEsp->SetValue(intEsp);
            w.cmdReset->Press();
            SetMode(bench, strMode);
            Wait(200);
            // The counted span leaves out the first half second and the stop, where the
            // buttons repaint for their new default state.
            struct Snapshot {
                qint64 lngPasses = 0;
                qint64 lngPaints[3] = {0, 0, 0};
                qint64 lngChanges[3] = {0, 0, 0};
                qint64 lngOther = 0;
                qint64 lngNs = 0;
            };
            Snapshot begin;
            Snapshot end;
            QElapsedTimer timer;
            const auto take = [&](Snapshot& s) {
                s.lngPasses = w.PassCount();
                for (int i = 0; i < 3; ++i) {
                    s.lngPaints[i] = boxes[i]->PaintCount();
                    s.lngChanges[i] = lngChanges[i];
                }
                s.lngOther = counter.lngOther;
                s.lngNs = timer.nsecsElapsed();
            };
            const int intSteadyMs = 500;
            QTimer::singleShot(intSteadyMs, Qt::PreciseTimer, &w, [&] {
                counter.counts.clear();
                take(begin);
            });
            QString strOthers;
            QTimer::singleShot(intSteadyMs + intSeconds * 1000, Qt::PreciseTimer, &w, [&] {
                take(end);
                for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
                    strOthers += u"%1:%2,"_s.arg(it.key()).arg(it.value());
                w.cmdStop->Press();
            });
            timer.start();
            w.cmdOn->Press(); // returns after the stop
            SetMode(bench, u"frame"_s);
            const double dblSeconds = double(end.lngNs - begin.lngNs) / 1e9;
            const auto rate = [dblSeconds](qint64 lngCount) {
                return double(lngCount) / dblSeconds;
            };
            std::printf(
                "counts mode=%s esp=%d seconds=%.3f refresh_hz=%.2f frame_hz=%.2f "
                "passes_per_s=%.2f "
                "split_paints_per_s=%.2f lap_paints_per_s=%.2f time_paints_per_s=%.2f "
                "split_changes_per_s=%.2f lap_changes_per_s=%.2f "
                "time_changes_per_s=%.2f other_paints_per_s=%.2f others=%s\n",
                qUtf8Printable(strMode), intEsp, dblSeconds, ScreenHz(), 1000.0 / bench.dblFrameMs,
                rate(end.lngPasses - begin.lngPasses), rate(end.lngPaints[0] - begin.lngPaints[0]),
                rate(end.lngPaints[1] - begin.lngPaints[1]),
                rate(end.lngPaints[2] - begin.lngPaints[2]),
                rate(end.lngChanges[0] - begin.lngChanges[0]),
                rate(end.lngChanges[1] - begin.lngChanges[1]),
                rate(end.lngChanges[2] - begin.lngChanges[2]), rate(end.lngOther - begin.lngOther),
                strOthers.isEmpty() ? "-" : qUtf8Printable(strOthers));
            std::fflush(stdout);
        }
    }
    qApp->removeEventFilter(&counter);
    w.chkEsp->SetValue(1);
    return 0;
}

// "hh:mm'ss\"mmm" (hours may have more digits) to milliseconds.
qint64 TextMs(const QString& strText) {
    const qsizetype intColon = strText.indexOf(u':');
    const qsizetype intMin = strText.indexOf(u'\'');
    const qsizetype intSec = strText.indexOf(u'"');
    if (intColon < 0 || intMin < 0 || intSec < 0)
        return -1;
    return strText.left(intColon).toLongLong() * 3'600'000 +
           strText.mid(intColon + 1, intMin - intColon - 1).toLongLong() * 60'000 +
           strText.mid(intMin + 1, intSec - intMin - 1).toLongLong() * 1000 +
           strText.mid(intSec + 1).toLongLong();
}

double Percentile(std::vector<qint64> values, double dblP) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank.
    size_t n = size_t(std::ceil(dblP / 100.0 * double(values.size())));
    n = std::clamp<size_t>(n, 1, values.size());
    return double(values[n - 1]);
}

// What one handler cost the window thread: the wall clock, the thread's own CPU time, and
// what else happened meanwhile: the kernel taking the core away (involuntary switches), the
// thread waiting (voluntary switches: a lock, a full socket), minor page faults (first touch
// of memory), and events delivered inside the handler (a paint, an accessibility update).
struct HandlerCost {
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    long preempted = 0;
    long waited = 0;
    long faults = 0;
    long events = 0;
    long paints = 0;
};

class HandlerMeter : public QObject {
public:
    HandlerMeter() { qApp->installEventFilter(this); }
    ~HandlerMeter() override { qApp->removeEventFilter(this); }

    void start() {
        m_cost = {};
        m_inside = true;
        getrusage(RUSAGE_THREAD, &m_usage);
        m_wallNs = now(CLOCK_MONOTONIC);
        m_cpuNs = now(CLOCK_THREAD_CPUTIME_ID);
    }

    HandlerCost stop() {
        const qint64 cpuNs = now(CLOCK_THREAD_CPUTIME_ID);
        const qint64 wallNs = now(CLOCK_MONOTONIC);
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        m_inside = false;
        m_cost.wallNs = wallNs - m_wallNs;
        m_cost.cpuNs = cpuNs - m_cpuNs;
        m_cost.preempted = usage.ru_nivcsw - m_usage.ru_nivcsw;
        m_cost.waited = usage.ru_nvcsw - m_usage.ru_nvcsw;
        m_cost.faults = usage.ru_minflt - m_usage.ru_minflt;
        return m_cost;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_inside) {
            ++m_cost.events;
            if (event->type() == QEvent::Paint)
                ++m_cost.paints;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static qint64 now(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    bool m_inside = false;
    HandlerCost m_cost;
    rusage m_usage{};
    qint64 m_wallNs = 0;
    qint64 m_cpuNs = 0;
};

// The share of the machine's CPU time the hypervisor took from it since the previous call
// (the first call: since boot), from the steal column of /proc/stat.
double StealPercent() {
    static qint64 lngLastSteal = 0;
    static qint64 lngLastTotal = 0;
    QFile file(u"/proc/stat"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 9)
        return -1;
    qint64 lngTotal = 0;
    for (qsizetype i = 1; i < fields.size(); ++i)
        lngTotal += fields[i].toLongLong();
    const qint64 lngSteal = fields[8].toLongLong();
    const double dblPct = lngTotal > lngLastTotal ? 100.0 * double(lngSteal - lngLastSteal) /
                                                        double(lngTotal - lngLastTotal)
                                                  : 0.0;
    lngLastSteal = lngSteal;
    lngLastTotal = lngTotal;
    return dblPct;
}

// "p50_ms=… p99_ms=… max_ms=… cpu_p50_ms=… cpu_p99_ms=…" and what the slowest 1 % (wall
// clock above the p99) was made of: how many of them were preempted, waited, faulted, had
// events inside, and how many were slow on the CPU themselves (CPU time over the p99 of all
// CPU times). "unhit_p99_ms": the wall p99 of the handlers nothing happened to.
QString CostFields(const std::vector<HandlerCost>& costs) {
    std::vector<qint64> wall;
    std::vector<qint64> cpu;
    std::vector<qint64> unhit;
    for (const HandlerCost& c : costs) {
        wall.push_back(c.wallNs);
        cpu.push_back(c.cpuNs);
        if (c.preempted == 0 && c.waited == 0 && c.faults == 0 && c.events == 0)
            unhit.push_back(c.wallNs);
    }
    const double wallP99 = Percentile(wall, 99);
    const double cpuP99 = Percentile(cpu, 99);
    int tail = 0;
    int tailPreempted = 0;
    int tailWaited = 0;
    int tailFaulted = 0;
    int tailEvents = 0;
    int tailCpu = 0;
    int tailUnseen = 0;
    long faults = 0;
    int preempted = 0;
    for (const HandlerCost& c : costs) {
        faults += c.faults;
        preempted += c.preempted > 0;
        if (double(c.wallNs) <= wallP99)
            continue;
        ++tail;
        tailPreempted += c.preempted > 0;
        tailWaited += c.waited > 0;
        tailFaulted += c.faults > 0;
        tailEvents += c.events > 0;
        tailCpu += double(c.cpuNs) > cpuP99;
        // Slow, yet the thread neither ran long, nor switched, nor faulted: the time went
        // where the guest does not see it (the hypervisor's steal, interrupts).
        tailUnseen +=
            c.preempted == 0 && c.waited == 0 && c.faults == 0 && double(c.cpuNs) <= cpuP99;
    }
    if (qEnvironmentVariableIsSet("ZJ_BENCH_TAIL")) {
        for (size_t i = 0; i < costs.size(); ++i) {
            const HandlerCost& c = costs[i];
            if (double(c.wallNs) > wallP99)
                std::fprintf(
                    stderr,
                    "tail i=%zu wall=%.3f cpu=%.3f pre=%ld wait=%ld flt=%ld ev=%ld paint=%ld\n",
                    i % 255, c.wallNs / 1e6, c.cpuNs / 1e6, c.preempted, c.waited, c.faults,
                    c.events, c.paints);
        }
    }
    const auto ms = [](double ns) { return QString::number(ns / 1e6, 'f', 3); };
    return u"p50_ms=%1 p99_ms=%2 max_ms=%3 cpu_p50_ms=%4 cpu_p99_ms=%5 cpu_max_ms=%6 "
           "unhit_p99_ms=%7 unhit=%8 preempted=%9 faults_per=%10 tail=%11 tail_preempted=%12 "
           "tail_waited=%13 tail_faulted=%14 tail_events=%15 tail_cpu=%16 tail_unseen=%17 "
           "steal_pct=%18"_s
               .arg(ms(Percentile(wall, 50)), ms(wallP99), ms(Percentile(wall, 100)),
                    ms(Percentile(cpu, 50)), ms(cpuP99), ms(Percentile(cpu, 100)),
                    ms(Percentile(unhit, 99)), QString::number(unhit.size()),
                    QString::number(preempted))
               .arg(QString::number(costs.empty() ? 0.0 : double(faults) / double(costs.size()),
                                    'f', 2),
                    QString::number(tail), QString::number(tailPreempted),
                    QString::number(tailWaited), QString::number(tailFaulted),
                    QString::number(tailEvents), QString::number(tailCpu),
                    QString::number(tailUnseen), QString::number(StealPercent(), 'f', 1));
}

// Runs the stopwatch until bolDone is set (by another thread), then stops it.
void RunUntil(frmMain& w, const std::atomic<bool>& bolDone) {
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &w, [&w, &bolDone] {
        if (bolDone)
            w.cmdStop->Press();
    });
    poll.start();
    w.cmdOn->Press(); // returns after the stop
}

// Lap n's recorded split against lngSent[n - 1], the tick at which its input was given, in
// ms; as many as both have.
std::vector<qint64> LapDelays(const frmMain& w, const std::vector<qint64>& lngSent) {
    const laps::cLapSlots& lapSlots = w.LapSlots();
    const engine::cTimeChannel& split = w.SplitChannel();
    const qint64 lngOrigin = split.lngStart - split.lngCarry;
    std::vector<qint64> delays;
    const size_t intPairs = std::min(lngSent.size(), size_t(lapSlots.bytLapCount));
    for (size_t i = 0; i < intPairs; ++i)
        delays.push_back(TextMs(lapSlots.strSplitAt[i + 1]) - (lngSent[i] - lngOrigin));
    return delays;
}

// A helper thread posts each input at a random moment, so that it arrives while the loop
// waits for a frame as a real one would. The events carry no timestamp, as events made up
// inside the program do not: the lap takes the tick at delivery, and the figure is how late
// the program gets to an input.
int Latency(Bench& bench, int intLaps) {
    frmMain& w = *bench.window;
    intLaps = std::clamp(intLaps, 1, 120); // two kinds must fit the lap log
    int intFailures = 0;
    for (int intEsp : {1, 0}) {
        w.chkEsp->SetValue(intEsp);
        w.cmdReset->Press();
        SetMode(bench, u"frame"_s);
        Wait(200);
        std::vector<qint64> posted;
        std::vector<int> kinds; // 0 key, 1 mouse
        std::atomic<bool> bolDone = false;
        QWidget* keyTarget = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QPointer<QWidget> mouseTarget(w.cmdLap);
        const QPointF ptLocal = QPointF(w.cmdLap->rect().center());
        const QPointF ptGlobal = QPointF(w.cmdLap->mapToGlobal(w.cmdLap->rect().center()));
        const QInputDevice* keyboard = QInputDevice::primaryKeyboard();
        const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
        posted.reserve(size_t(2 * intLaps));
        kinds.reserve(size_t(2 * intLaps));
        std::thread poster([&] {
            std::mt19937 rng(12345u + unsigned(intEsp));
            std::uniform_int_distribution<int> gap(25, 70);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < 2 * intLaps; ++i) {
                const int intKind = i % 2;
                if (intKind == 1) {
                    // The press first, on its own, as a real click does.
                    auto* press =
                        new QMouseEvent(QEvent::MouseButtonPress, ptLocal, ptLocal, ptGlobal,
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, mouse);
                    QCoreApplication::postEvent(mouseTarget, press);
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng) / 3));
                }
                const qint64 lngTick = bench.clock.Tick();
                if (intKind == 0) {
                    auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_L, Qt::AltModifier, 0, 0, 0,
                                              u"l"_s, false, 1, keyboard);
                    QCoreApplication::postEvent(keyTarget, key);
                    auto* release = new QKeyEvent(QEvent::KeyRelease, Qt::Key_L, Qt::AltModifier, 0,
                                                  0, 0, u"l"_s, false, 1, keyboard);
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng) / 3));
                    QCoreApplication::postEvent(keyTarget, release);
                } else {
                    auto* release =
                        new QMouseEvent(QEvent::MouseButtonRelease, ptLocal, ptLocal, ptGlobal,
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier, mouse);
                    QCoreApplication::postEvent(mouseTarget, release);
                }
                posted.push_back(lngTick);
                kinds.push_back(intKind);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            }
            bolDone = true;
        });
        RunUntil(w, bolDone);
        poster.join();

        std::vector<qint64> delays[2];
        if (int(w.LapSlots().bytLapCount) != int(posted.size())) {
            std::fprintf(stderr, "zj_bench: %d inputs posted, %d laps recorded\n",
                         int(posted.size()), int(w.LapSlots().bytLapCount));
            ++intFailures;
        }
        const std::vector<qint64> lapDelays = LapDelays(w, posted);
        for (size_t i = 0; i < lapDelays.size(); ++i)
            delays[kinds[i]].push_back(lapDelays[i]);
        for (int intKind : {0, 1}) {
            const std::vector<qint64>& d = delays[intKind];
            if (d.empty())
                continue;
            std::printf("latency kind=%s esp=%d n=%d min_ms=%.0f p50_ms=%.0f p99_ms=%.0f "
                        "max_ms=%.0f\n",
                        intKind == 0 ? "key" : "mouse", intEsp, int(d.size()),
                        double(*std::min_element(d.begin(), d.end())), Percentile(d, 50),
                        Percentile(d, 99), double(*std::max_element(d.begin(), d.end())));
        }
        std::fflush(stdout);
        w.cmdAdel->Press();
    }
    w.chkEsp->SetValue(1);
    return intFailures == 0 ? 0 : 1;
}

// A caller on a thread and a connection of its own sends Lap on the session bus at random
// moments while the stopwatch runs; each lap's recorded time against the tick just before
// the call was sent: the bus daemon, the delivery to the window's thread and the handler.
int BusLatency(Bench& bench, int intLaps) {
    frmMain& w = *bench.window;
    remote::BusService bus(w, bench.clock, QDBusConnection::sessionBus());
    remote::FollowWindow(w, bus);
    if (!bus.Register()) {
        std::fprintf(stderr, "zj_bench: no session bus, or its name is taken\n");
        return 1;
    }
    intLaps = std::clamp(intLaps, 1, 250);
    w.cmdReset->Press();
    SetMode(bench, u"frame"_s);
    Wait(200);
    std::vector<qint64> sent;
    sent.reserve(size_t(intLaps));
    std::atomic<bool> bolDone = false;
    std::atomic<int> intFailedCalls = 0;
    std::thread caller([&] {
        const QString strName = u"zj-bench-caller"_s;
        {
            QDBusConnection conn =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, strName);
            std::mt19937 rng(4242u);
            std::uniform_int_distribution<int> gap(25, 70);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < intLaps; ++i) {
                const QDBusMessage call = QDBusMessage::createMethodCall(
                    remote::BusName(), remote::ObjectPath(), remote::InterfaceName(), u"Lap"_s);
                const qint64 lngTick = bench.clock.Tick();
                if (conn.call(call, QDBus::Block, 5000).type() != QDBusMessage::ReplyMessage)
                    ++intFailedCalls;
                sent.push_back(lngTick);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            }
        }
        QDBusConnection::disconnectFromBus(strName);
        bolDone = true;
    });
    RunUntil(w, bolDone);
    caller.join();

    int intFailures = intFailedCalls;
    if (int(w.LapSlots().bytLapCount) != int(sent.size()) || intFailures != 0) {
        std::fprintf(stderr, "zj_bench: %d calls sent (%d failed), %d laps recorded\n",
                     int(sent.size()), int(intFailedCalls), int(w.LapSlots().bytLapCount));
        ++intFailures;
    }
    const std::vector<qint64> delays = LapDelays(w, sent);
    if (!delays.empty())
        std::printf("bus n=%d min_ms=%.0f p50_ms=%.0f p99_ms=%.0f max_ms=%.0f\n",
                    int(delays.size()), double(*std::min_element(delays.begin(), delays.end())),
                    Percentile(delays, 50), Percentile(delays, 99),
                    double(*std::max_element(delays.begin(), delays.end())));
    std::fflush(stdout);
    w.cmdAdel->Press();
    return intFailures == 0 ? 0 : 1;
}

// Notes the server's timestamp of every Alt+L and every click on Lap as it reaches the
// window, and the tick at which it arrived.
class StampRecorder : public QObject {
public:
    StampRecorder(frmMain& w, platform::Clock& clock) : m_w(w), m_clock(clock) {}
    struct Input {
        int intKind; // 0 key, 1 mouse
        quint64 ulngStamp;
        qint64 lngDelivered;
    };
    Input last{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool bolKey =
            event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->keyCombination() == (Qt::AltModifier | Qt::Key_L);
        const bool bolMouse = event->type() == QEvent::MouseButtonRelease && watched == m_w.cmdLap;
        if (bolKey || bolMouse)
            last = {bolKey ? 0 : 1, static_cast<QInputEvent*>(event)->timestamp(), m_clock.Tick()};
        return QObject::eventFilter(watched, event);
    }

private:
    frmMain& m_w;
    platform::Clock& m_clock;
};

int Stamps(Bench& bench, int intLaps) {
    frmMain& w = *bench.window;
    intLaps = std::clamp(intLaps, 1, 120);
    w.cmdReset->Press();
    SetMode(bench, u"frame"_s);
    Wait(200);
    StampRecorder recorder(w, bench.clock);
    qApp->installEventFilter(&recorder);
    std::vector<StampRecorder::Input> inputs;
    QObject::connect(w.cmdLap, &platform::CommandButton::Click, &w,
                     [&] { inputs.push_back(recorder.last); });

    // One xdotool run: the pointer onto Lap, then Alt+L and clicks by turns at random gaps.
    const QPoint ptLap = w.cmdLap->mapToGlobal(w.cmdLap->rect().center());
    QStringList args = {u"mousemove"_s, QString::number(ptLap.x()), QString::number(ptLap.y()),
                        u"sleep"_s, u"0.3"_s};
    std::mt19937 rng(4242u);
    std::uniform_int_distribution<int> gap(25, 70);
    for (int i = 0; i < 2 * intLaps; ++i) {
        if (i % 2 == 0)
            args << u"key"_s << u"alt+l"_s;
        else
            args << u"click"_s << u"1"_s;
        args << u"sleep"_s << QString::number(gap(rng) / 1000.0, 'f', 3);
    }
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&xdotool, &QProcess::finished, &w, [&w] { w.cmdStop->Press(); });
    QTimer::singleShot(0, &w, [&] { xdotool.start(u"xdotool"_s, args); });
    w.cmdOn->Press(); // returns after the stop
    xdotool.waitForFinished(5000);
    qApp->removeEventFilter(&recorder);

    const laps::cLapSlots& lapSlots = w.LapSlots();
    const engine::cTimeChannel& split = w.SplitChannel();
    const qint64 lngOrigin = split.lngStart - split.lngCarry;
    const size_t intPairs = std::min(inputs.size(), size_t(lapSlots.bytLapCount));
    if (xdotool.exitCode() != 0 || int(intPairs) != 2 * intLaps) {
        std::fprintf(stderr, "zj_bench: xdotool exit %d, %d inputs sent, %d laps recorded\n",
                     xdotool.exitCode(), 2 * intLaps, int(lapSlots.bytLapCount));
        return 1;
    }
    // The true tick of each input: its stamp on the offset measured now.
    const qint64 lngOffsetUs = bench.clock.InputStampOffsetUs().value_or(0);
    std::vector<qint64> errors[2];
    std::vector<qint64> lateness[2];
    int intFallbacks[2] = {0, 0}; // laps that took the tick at delivery instead of the stamp
    for (size_t i = 0; i < intPairs; ++i) {
        const StampRecorder::Input& input = inputs[i];
        const std::optional<qint64> lngTrue =
            platform::InputStampTick(input.ulngStamp, bench.clock.Tick(), lngOffsetUs, 0);
        if (!lngTrue) {
            std::fprintf(stderr, "zj_bench: input %d has no usable stamp (%llu)\n", int(i),
                         static_cast<unsigned long long>(input.ulngStamp));
            return 1;
        }
        const qint64 lngRecorded = lngOrigin + TextMs(lapSlots.strSplitAt[i + 1]);
        errors[input.intKind].push_back(std::abs(lngRecorded - *lngTrue));
        if (lngRecorded != *lngTrue && lngRecorded == input.lngDelivered)
            ++intFallbacks[input.intKind];
        lateness[input.intKind].push_back(input.lngDelivered - *lngTrue);
    }
    for (int intKind : {0, 1}) {
        const std::vector<qint64>& e = errors[intKind];
        const std::vector<qint64>& d = lateness[intKind];
        std::printf("stamps kind=%s n=%d p99_ms=%.0f max_ms=%.0f fallbacks=%d "
                    "delivered_p99_ms=%.0f delivered_max_ms=%.0f\n",
                    intKind == 0 ? "key" : "mouse", int(e.size()), Percentile(e, 99),
                    double(*std::max_element(e.begin(), e.end())), intFallbacks[intKind],
                    Percentile(d, 99), double(*std::max_element(d.begin(), d.end())));
    }
    std::fflush(stdout);
    w.cmdAdel->Press();
    return 0;
}

int RecordWrites(Bench& bench, int intWrites) {
    frmMain& w = *bench.window;
    // The record as the window writes it after the 255th lap of a running stopwatch.
    QByteArray bytRunning;
    QTimer::singleShot(0, &w, [&] {
        for (int i = 0; i < 255; ++i)
            w.cmdLap->Press();
        w.FlushRunRecord();
        QFile file(w.RunRecordPath());
        if (file.open(QIODevice::ReadOnly))
            bytRunning = file.readAll();
        w.cmdStop->Press();
    });
    w.cmdOn->Press(); // returns after the stop
    const std::optional<record::RunRecord> rec = record::ParseRecord(bytRunning);
    if (!rec || rec->entries.size() != 255) {
        std::fprintf(stderr, "zj_bench: the window's record after 255 laps is not one (%d bytes)\n",
                     int(bytRunning.size()));
        return 1;
    }
    // The window holds the first record; this is the second, in the same folder.
    record::cRecordFile file;
    if (!file.Claim(w.SettingsPath())) {
        std::fprintf(stderr, "zj_bench: no record file beside %s\n", qPrintable(w.SettingsPath()));
        return 1;
    }
    // What the window pays (the hand-over to the writer thread), and how long until the
    // record is on disk.
    std::vector<qint64> usWindow;
    std::vector<qint64> usDisk;
    QElapsedTimer timer;
    bool bolFailed = false;
    file.SetReport(&w, [&bolFailed](bool bolWritten, const QString&) {
        bolFailed = bolFailed || !bolWritten;
    });
    for (int i = 0; i < intWrites; ++i) {
        timer.start();
        file.WriteLater(*rec);
        usWindow.push_back(timer.nsecsElapsed() / 1000);
        file.Flush();
        usDisk.push_back(timer.nsecsElapsed() / 1000);
    }
    QCoreApplication::processEvents();
    file.Remove();
    if (bolFailed) {
        std::fprintf(stderr, "zj_bench: a record write failed\n");
        return 1;
    }
    const auto ms = [](const std::vector<qint64>& v, double dblP) {
        return Percentile(v, dblP) / 1000;
    };
    std::printf("record n=%d bytes=%d p50_ms=%.3f p99_ms=%.3f max_ms=%.3f disk_p50_ms=%.3f "
                "disk_p99_ms=%.3f disk_max_ms=%.3f\n",
                intWrites, int(bytRunning.size()), ms(usWindow, 50), ms(usWindow, 99),
                ms(usWindow, 100), ms(usDisk, 50), ms(usDisk, 99), ms(usDisk, 100));
    std::fflush(stdout);
    w.cmdAdel->Press();
    return 0;
}

// A run of 255 laps: each Lap handler's time on the window thread added to nsLap, then
// fnBeforeStop, then Stop. Returns once the run has stopped.
void TimedFullRun(frmMain& w, std::vector<HandlerCost>& lapCosts,
                  const std::function<void()>& fnBeforeStop) {
    QTimer::singleShot(0, &w, [&] {
        HandlerMeter meter;
        for (int i = 0; i < 255; ++i) {
            meter.start();
            w.cmdLap->Press();
            lapCosts.push_back(meter.stop());
        }
        fnBeforeStop();
        w.cmdStop->Press();
    });
    w.cmdOn->Press(); // returns after the stop
}

int Handlers(Bench& bench, int intRounds) {
    frmMain& w = *bench.window;
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : double(v[v.size() / 2]) / 1000.0;
    };
    for (int r = 0; r < intRounds; ++r) {
        std::vector<HandlerCost> lapCosts;
        QByteArray bytRecord;
        TimedFullRun(w, lapCosts, [&] {
            w.FlushRunRecord();
            QFile file(w.RunRecordPath());
            if (file.open(QIODevice::ReadOnly))
                bytRecord = file.readAll();
        });
        const std::optional<record::RunRecord> rec = record::ParseRecord(bytRecord);
        if (!rec || rec->entries.size() != 255) {
            std::fprintf(stderr, "zj_bench: no 255-lap record\n");
            return 1;
        }
        // The record as the window wrote it (with the undo steps of the rounds before), and
        // the same laps without them.
        record::RunRecord recLapsOnly = *rec;
        recLapsOnly.undo.clear();
        recLapsOnly.redo.clear();
        std::vector<qint64> nsLap;
        for (const HandlerCost& cost : lapCosts)
            nsLap.push_back(cost.wallNs);
        std::vector<qint64> nsFormat;
        std::vector<qint64> nsLapsOnly;
        QElapsedTimer timer;
        for (int i = 0; i < 200; ++i) {
            timer.start();
            const QByteArray bytOut = record::FormatRecord(*rec);
            nsFormat.push_back(timer.nsecsElapsed());
            timer.start();
            const QByteArray bytLapsOnly = record::FormatRecord(recLapsOnly);
            nsLapsOnly.push_back(timer.nsecsElapsed());
            if (bytOut.isEmpty() || bytLapsOnly.isEmpty())
                return 1;
        }
        std::printf("handlers round=%d lap_us=%.1f format_us=%.1f laps_only_format_us=%.1f "
                    "undo_steps=%d bytes=%d\n",
                    r + 1, median(nsLap), median(nsFormat), median(nsLapsOnly),
                    int(rec->undo.size()), int(bytRecord.size()));
        std::fflush(stdout);
        w.cmdReset->Press();
        w.FlushRunRecord();
    }
    return 0;
}

int Resets(Bench& bench, int intRounds) {
    frmMain& w = *bench.window;
    std::vector<HandlerCost> resetCosts;
    std::vector<qint64> nsLanded;
    HandlerMeter meter;
    for (int r = 0; r < intRounds; ++r) {
        QTimer::singleShot(0, &w, [&] {
            for (int i = 0; i < 255; ++i)
                w.cmdLap->Press();
            w.cmdStop->Press();
        });
        w.cmdOn->Press(); // returns after the stop
        if (w.RunModel().lapCount() != 255) {
            std::fprintf(stderr, "zj_bench: a run of %d laps, not 255\n", w.RunModel().lapCount());
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        meter.start();
        w.cmdReset->Press();
        resetCosts.push_back(meter.stop());
        if (!w.FlushHistory(60'000)) {
            std::fprintf(stderr, "zj_bench: the history writer did not finish\n");
            return 1;
        }
        nsLanded.push_back(timer.nsecsElapsed());
        w.FlushRunRecord();
    }
    const auto ms = [](const std::vector<qint64>& v, double dblP) {
        return Percentile(v, dblP) / 1e6;
    };
    std::printf("reset n=%d %s landed_p50_ms=%.3f landed_p99_ms=%.3f\n", intRounds,
                qUtf8Printable(CostFields(resetCosts)), ms(nsLanded, 50), ms(nsLanded, 99));
    std::fflush(stdout);
    return 0;
}

int Laps(Bench& bench, int intRounds) {
    frmMain& w = *bench.window;
    std::vector<HandlerCost> lapCosts;
    lapCosts.reserve(size_t(intRounds) * 255);
    for (int r = 0; r < intRounds; ++r) {
        TimedFullRun(w, lapCosts, [] {});
        if (w.RunModel().lapCount() != 255) {
            std::fprintf(stderr, "zj_bench: a run of %d laps, not 255\n", w.RunModel().lapCount());
            return 1;
        }
        w.cmdReset->Press();
        if (!w.FlushHistory(60'000)) {
            std::fprintf(stderr, "zj_bench: the history writer did not finish\n");
            return 1;
        }
        w.FlushRunRecord();
    }
    std::printf("laps n=%d %s\n", int(lapCosts.size()), qUtf8Printable(CostFields(lapCosts)));
    std::fflush(stdout);
    return 0;
}

int Hold(Bench& bench, const QString& strMode, int intSeconds, bool bolStopped) {
    if (strMode.startsWith(u"screen"_s)) {
        // The program as shipped on a screen that reports this refresh rate (Xvfb reports
        // none): the rate reaches the frame ticker where the screen's would.
        const double dblHz = strMode.mid(6).toDouble();
        platform::EventPump::SetSpin(false);
        platform::FrameTicker::Instance().SetRefreshRateSource([dblHz] { return dblHz; });
    } else {
        SetMode(bench, strMode);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (bolStopped)
        Wait(intSeconds * 1000);
    else
        RunFor(bench, intSeconds * 1000);
    std::printf("done passes=%lld period_ms=%.3f\n", qint64(bench.window->PassCount()),
                platform::FrameTicker::Instance().PeriodMs());
    std::fflush(stdout);
    return 0;
}

// The time of the first paint of the history window's run list after a start mark.
class FirstListPaint : public QObject {
public:
    QElapsedTimer timer;
    qint64 lngPaintedNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (lngPaintedNs < 0 && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == u"計測一覧"_s)
            lngPaintedNs = timer.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

// Opens 履歴 as the menu item does and waits for its run list to paint; the ms it took,
// or a negative number when it never painted.
double OpenHistory(Bench& bench) {
    FirstListPaint first;
    qApp->installEventFilter(&first);
    first.timer.start();
    bench.window->mnuHistory->trigger();
    while (first.lngPaintedNs < 0 && first.timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    qApp->removeEventFilter(&first);
    return first.lngPaintedNs < 0 ? -1.0 : double(first.lngPaintedNs) / 1e6;
}

// The end of the history window's next backing-store sync that painted the run list: the
// time the new rows are on the screen. The sync is delivered nested from the filter so
// that its end can be seen.
class ListPaintProbe : public QObject {
public:
    ListPaintProbe(QWidget* window, QWidget* viewport) : m_window(window), m_viewport(viewport) {
        window->installEventFilter(this);
        viewport->installEventFilter(this);
    }
    ~ListPaintProbe() override {
        m_window->removeEventFilter(this);
        m_viewport->removeEventFilter(this);
    }
    bool bolPainted = false;
    qint64 lngEndNs = -1;
    QElapsedTimer timer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Paint)
            m_bolViewportPainted = true;
        if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_bolNested) {
            m_bolNested = true;
            m_bolViewportPainted = false;
            QCoreApplication::sendEvent(watched, event);
            m_bolNested = false;
            if (m_bolViewportPainted && !bolPainted) {
                bolPainted = true;
                lngEndNs = timer.nsecsElapsed();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QWidget* m_viewport;
    bool m_bolNested = false;
    bool m_bolViewportPainted = false;
};

// One kind of scroll step as a user makes it, from the input delivered to the end of the
// paint that shows the rows it brought; steps that moved nothing are not counted.
struct ScrollSteps {
    std::vector<qint64> us;       // every step
    std::vector<qint64> fetching; // the steps during which rows were added
};

ScrollSteps ScrollBy(historywindow::HistoryWindow& window, const QString& strKind, int intCap) {
    QTableView* view = window.runView;
    QWidget* viewport = view->viewport();
    QScrollBar* bar = view->verticalScrollBar();
    ScrollSteps result;
    const bool bolDrag = strKind == u"drag"_s;
    if (bolDrag)
        bar->setSliderDown(true);
    for (int i = 0; i < intCap; ++i) {
        const int intValue = bar->value();
        const int intRow = view->currentIndex().row();
        const int intRows = window.runs().rowCount();
        if (intValue >= bar->maximum() && !window.runs().canFetchMore({}) &&
            (strKind == u"wheel"_s || bolDrag || intRow >= intRows - 1))
            break;
        ListPaintProbe probe(&window, viewport);
        probe.timer.start();
        if (strKind == u"wheel"_s) {
            const QPointF at = QPointF(viewport->rect().center());
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        } else if (bolDrag) {
            // Alternately to the middle and to the end of the bar as it stands.
            bar->setSliderPosition(i % 2 == 0 ? bar->maximum() / 2 : bar->maximum());
        } else {
            // Down held: the key repeating; Page Down pressed once a step.
            const bool bolDown = strKind == u"down"_s;
            QKeyEvent press(QEvent::KeyPress, bolDown ? Qt::Key_Down : Qt::Key_PageDown,
                            Qt::NoModifier, QString(), bolDown && i > 0);
            QCoreApplication::sendEvent(view, &press);
            if (!bolDown) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(view, &release);
            }
        }
        const bool bolMoved = bar->value() != intValue || view->currentIndex().row() != intRow;
        if (!bolMoved) {
            // At the end of what is fetched: the rows still to come arrive in the event loop.
            QElapsedTimer waited;
            waited.start();
            while (window.runs().rowCount() == intRows && window.runs().canFetchMore({}) &&
                   waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        while (!probe.bolPainted && probe.timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!probe.bolPainted)
            continue;
        result.us.push_back(probe.lngEndNs / 1000);
        if (window.runs().rowCount() != intRows)
            result.fetching.push_back(result.us.back());
        // Page Down pressed again and again by hand, a few times a second at most: what the
        // press brings after its paint (the chosen run's laps) is done before the next.
        if (strKind == u"page"_s)
            Wait(60);
    }
    if (bolDrag)
        bar->setSliderDown(false);
    return result;
}

int HistoryBench(Bench& bench, int intRounds) {
    if (qEnvironmentVariableIsEmpty("ZJ_BENCH_HISTORY")) {
        std::fprintf(stderr, "zj_bench history: set ZJ_BENCH_HISTORY to a history file\n");
        return 2;
    }
    // ZJ_BENCH_STEPS: steps per kind at most (each kind starts at the top of a fresh window).
    const int intCap = qEnvironmentVariableIntValue("ZJ_BENCH_STEPS") > 0
                           ? qEnvironmentVariableIntValue("ZJ_BENCH_STEPS")
                           : 600;
    const auto reopen = [&bench]() -> std::pair<double, historywindow::HistoryWindow*> {
        if (auto* open = bench.window->findChild<historywindow::HistoryWindow*>())
            open->close();
        Wait(300);
        const double dblOpenMs = OpenHistory(bench);
        auto* window = bench.window->findChild<historywindow::HistoryWindow*>();
        if (dblOpenMs < 0 || !window)
            return {-1.0, nullptr};
        Wait(300);
        return {dblOpenMs, window};
    };
    const auto ms = [](const std::vector<qint64>& v, double p) {
        return Percentile(v, p) / 1000.0;
    };
    const auto maxMs = [](const std::vector<qint64>& v) {
        return v.empty() ? 0.0 : double(*std::max_element(v.begin(), v.end())) / 1000.0;
    };
    int intFailures = 0;
    for (int round = 0; round < intRounds; ++round) {
        const auto [dblOpenMs, first] = reopen();
        if (!first) {
            std::fprintf(stderr, "zj_bench history: the run list never painted\n");
            ++intFailures;
            continue;
        }
        // The floor: the first page painted again without moving.
        std::vector<qint64> still;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer paint;
            paint.start();
            first->runView->viewport()->repaint();
            still.push_back(paint.nsecsElapsed() / 1000);
        }
        std::printf("history open_ms=%.2f still_p50_ms=%.3f still_p99_ms=%.3f frame_ms=%.2f\n",
                    dblOpenMs, ms(still, 50), ms(still, 99), bench.dblFrameMs);
        // ZJ_BENCH_KINDS: some of them only, for a profile ("page,down").
        const QString strKinds = qEnvironmentVariable("ZJ_BENCH_KINDS", u"wheel,page,down,drag"_s);
        for (const QString& strKind : strKinds.split(u',', Qt::SkipEmptyParts)) {
            auto [dblOpen, window] = reopen();
            if (!window) {
                ++intFailures;
                continue;
            }
            window->runView->setFocus(Qt::OtherFocusReason);
            const ScrollSteps steps = ScrollBy(*window, strKind, intCap);
            std::printf("history_steps kind=%s n=%d rows=%d p50_ms=%.3f p99_ms=%.3f max_ms=%.3f "
                        "fetch_n=%d fetch_p50_ms=%.3f fetch_max_ms=%.3f\n",
                        qUtf8Printable(strKind), int(steps.us.size()), window->runs().rowCount(),
                        ms(steps.us, 50), ms(steps.us, 99), maxMs(steps.us),
                        int(steps.fetching.size()), ms(steps.fetching, 50), maxMs(steps.fetching));
            std::fflush(stdout);
        }
    }
    return intFailures == 0 ? 0 : 1;
}

// Two digits' worth of a read-out, filled with another grey every frame.
class FloorBox final : public QWidget {
public:
    explicit FloorBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    int intFrame = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), (intFrame & 1) ? QColor(255, 255, 255) : QColor(224, 224, 224));
    }
};

int Floor(int intSeconds) {
    QWidget window;
    window.setFixedSize(platform::Twips(8880), platform::Twips(4635));
    FloorBox split(&window);
    FloorBox lap(&window);
    const QSize sizeDigits(platform::Twips(600), platform::Twips(480));
    split.setGeometry(QRect(QPoint(platform::Twips(3600), platform::Twips(180)), sizeDigits));
    lap.setGeometry(QRect(QPoint(platform::Twips(3600), platform::Twips(900)), sizeDigits));
    window.show();
    Wait(500);
    const int intTick = platform::FrameTicker::Instance().Subscribe([&] {
        for (FloorBox* box : {&split, &lap}) {
            ++box->intFrame;
            box->update();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    Wait(intSeconds * 1000);
    platform::FrameTicker::Instance().Unsubscribe(intTick);
    std::printf("done frames=%d\n", split.intFrame);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The same Qt settings as the program.
    platform::QtEnvironmentDefaults qtDefaults;
    QApplication app(argc, argv);
    qtDefaults.Restore();
    QApplication::setApplicationName(u"zj_bench"_s);
    if (QStyle* style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);
    // The same face substitutions as the program, so that the same glyphs are painted.
    platform::InstallFontSubstitutes();

    StealPercent(); // from here: the steal the rows report
    const QStringList args = app.arguments();
    const QString strCommand = args.value(1);
    const int intArg = args.value(2).toInt();
    if (strCommand == u"floor"_s)
        std::_Exit(Floor(std::max(1, intArg)));
    if (strCommand != u"counts"_s && strCommand != u"latency"_s && strCommand != u"stamps"_s &&
        strCommand != u"bus"_s && strCommand != u"hold"_s && strCommand != u"record"_s &&
        strCommand != u"handlers"_s && strCommand != u"reset"_s && strCommand != u"history"_s &&
        strCommand != u"laps"_s) {
        std::fprintf(stderr, "usage: zj_bench counts SECONDS | latency LAPS | bus LAPS | "
                             "stamps LAPS | "
                             "hold frame|khz|busy|screenHZ SECONDS [stopped] | record WRITES | "
                             "handlers ROUNDS | reset ROUNDS | laps ROUNDS | history ROUNDS | "
                             "floor SECONDS\n");
        return 2;
    }

    Bench bench;
    bench.paths = std::make_unique<TempPaths>(bench.dirTemp.path());
    const QString strHistory = qEnvironmentVariable("ZJ_BENCH_HISTORY");
    if (!strHistory.isEmpty() &&
        !QFile::link(strHistory, bench.dirTemp.filePath(u"history.sqlite"_s))) {
        std::fprintf(stderr, "zj_bench: cannot link %s\n", qUtf8Printable(strHistory));
        return 1;
    }
    bench.window = std::make_unique<frmMain>(
        frmMain::Services{bench.clock, bench.sound, bench.messages, bench.fileDialog,
                          bench.urlOpener, *bench.paths, bench.programEnd, bench.bootInfo});
    bench.dblFrameMs = platform::FrameTicker::Instance().PeriodMs();
    if (!ShowWindow(bench) && (strCommand == u"latency"_s || strCommand == u"stamps"_s)) {
        std::fprintf(stderr, "zj_bench: the window did not become active (no window "
                             "manager?); access keys cannot work\n");
        return 1;
    }

    // The other commands with the history window open behind the main window.
    if (!strHistory.isEmpty() && strCommand != u"history"_s) {
        if (OpenHistory(bench) < 0) {
            std::fprintf(stderr, "zj_bench: the history window did not paint\n");
            return 1;
        }
        // Back to the main window, as a click on it would do; the window manager may refuse a
        // program's own request while another of its windows has the focus.
        QApplication::setActiveWindow(bench.window.get());
        if (!ShowWindow(bench) && (strCommand == u"latency"_s || strCommand == u"stamps"_s)) {
            std::fprintf(stderr, "zj_bench: the main window did not become active again "
                                 "after the history window opened\n");
            return 1;
        }
    }

    int intResult = 0;
    if (strCommand == u"history"_s)
        intResult = HistoryBench(bench, intArg > 0 ? intArg : 3);
    else if (strCommand == u"counts"_s)
        intResult = Counts(bench, std::max(1, intArg));
    else if (strCommand == u"latency"_s)
        intResult = Latency(bench, intArg > 0 ? intArg : 100);
    else if (strCommand == u"bus"_s)
        intResult = BusLatency(bench, intArg > 0 ? intArg : 100);
    else if (strCommand == u"stamps"_s)
        intResult = Stamps(bench, intArg > 0 ? intArg : 100);
    else if (strCommand == u"record"_s)
        intResult = RecordWrites(bench, intArg > 0 ? intArg : 1000);
    else if (strCommand == u"handlers"_s)
        intResult = Handlers(bench, intArg > 0 ? intArg : 7);
    else if (strCommand == u"reset"_s)
        intResult = Resets(bench, intArg > 0 ? intArg : 300);
    else if (strCommand == u"laps"_s)
        intResult = Laps(bench, intArg > 0 ? intArg : 20);
    else
        intResult = Hold(bench, args.value(2), std::max(1, args.value(3).toInt()),
                         args.value(4) == u"stopped"_s);
    // Leave without the close handler: it would write data.ini and end the process itself.
    bench.window->hide();
    std::fflush(stdout);
    std::_Exit(intResult);
}
