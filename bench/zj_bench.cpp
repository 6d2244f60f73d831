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
#include "MainWindow.h"
#include "QtEnvironmentDefaults.h"
#include "RecordFile.h"
#include "RunRecord.h"
#include "Services.h"
#include "Units.h"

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
    void play(const QString&) override {}
};

class LoggedMessages final : public platform::MessageBoxes {
public:
    void show(QObject*, const QString& text, platform::MessageIcon) override {
        std::fprintf(stderr, "zj_bench: message: %s\n", qUtf8Printable(text));
    }
    bool askYesNo(QObject*, const QString&, platform::DefaultAnswer) override { return false; }
};

class CancelledDialog final : public platform::FileSaveDialog {
public:
    platform::FileDialogReply run(const platform::FileDialogRequest&) override { return {}; }
};

class NoUrls final : public platform::UrlOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// data.ini goes to a folder that disappears with the run.
class TempPaths final : public platform::Paths {
public:
    explicit TempPaths(const QString& folder) : m_folder(folder) {}
    QString programFolder() override { return m_folder; }
    QString userConfigFolder() override { return m_folder; }
    QString currentDirectory() override { return m_folder; }
    QString soundFile() override { return m_folder + u"/ss.wav"_s; }
    bool installed() override { return false; }

private:
    QString m_folder;
};

class ImmediateEnd final : public platform::ProgramEnd {
public:
    void endProgram() override { std::exit(0); }
};

// Paint events per widget, for the widgets that are not the three read-outs.
class PaintCounter : public QObject {
public:
    qint64 other = 0;
    QHash<QString, qint64> counts;
    QList<QObject*> readouts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            !readouts.contains(watched)) {
            ++other;
            ++counts[watched->objectName().isEmpty()
                         ? QString::fromLatin1(watched->metaObject()->className())
                         : watched->objectName()];
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Bench {
    QTemporaryDir dirTemp;
    platform::SystemClock clock{platform::platformStampsInput()};
    SilentSound sound;
    LoggedMessages messages;
    CancelledDialog fileDialog;
    NoUrls urlOpener;
    std::unique_ptr<TempPaths> paths;
    ImmediateEnd programEnd;
    record::SystemBootInfo bootInfo;
    std::unique_ptr<MainWindow> window;
    double frameMs = 1000.0 / 60.0;
};

double screenHz() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0.0;
}

void setMode(Bench& bench, const QString& mode) {
    platform::EventPump::setSpin(mode == u"busy"_s);
    platform::FrameTicker::instance().setPeriodMs(mode == u"frame"_s ? bench.frameMs : 1.0);
}

bool showWindow(Bench& bench) {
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

// Runs the stopwatch for ms: Start runs the update loop inside its handler, so the stop
// is queued first.
void runFor(Bench& bench, int ms) {
    QPointer<MainWindow> window(bench.window.get());
    QTimer::singleShot(ms, Qt::PreciseTimer, window, [window] { window->stopButton->press(); });
    bench.window->startButton->press();
}

void wait(int ms) {
    // An event loop that sleeps between events (processEvents with a time limit never
    // waits: it would spin).
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int countsOf(Bench& bench, int seconds) {
    MainWindow& w = *bench.window;
    PaintCounter counter;
    counter.readouts = {w.splitReadout, w.lapReadout, w.clockReadout};
    qApp->installEventFilter(&counter);
    qint64 changes[3] = {0, 0, 0};
    platform::PictureBox* boxes[3] = {w.splitReadout, w.lapReadout, w.clockReadout};
    for (int i = 0; i < 3; ++i)
        QObject::connect(boxes[i], &platform::PictureBox::textChanged, &w,
                         [&changes, i] { ++changes[i]; });

    for (const QString& mode : {u"frame"_s, u"khz"_s, u"busy"_s}) {
        for (int esp : {1, 0}) {
            w.useTimerOption->setValue(esp);
            w.resetButton->press();
            setMode(bench, mode);
            wait(200);
            // The counted span leaves out the first half second and the stop, where the
            // buttons repaint for their new default state.
            struct Snapshot {
                qint64 passes = 0;
                qint64 paints[3] = {0, 0, 0};
                qint64 changes[3] = {0, 0, 0};
                qint64 other = 0;
                qint64 ns = 0;
            };
            Snapshot begin;
            Snapshot end;
            QElapsedTimer timer;
            const auto take = [&](Snapshot& s) {
                s.passes = w.passCount();
                for (int i = 0; i < 3; ++i) {
                    s.paints[i] = boxes[i]->paintCount();
                    s.changes[i] = changes[i];
                }
                s.other = counter.other;
                s.ns = timer.nsecsElapsed();
            };
            const int steadyMs = 500;
            QTimer::singleShot(steadyMs, Qt::PreciseTimer, &w, [&] {
                counter.counts.clear();
                take(begin);
            });
            QString others;
            QTimer::singleShot(steadyMs + seconds * 1000, Qt::PreciseTimer, &w, [&] {
                take(end);
                for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
                    others += u"%1:%2,"_s.arg(it.key()).arg(it.value());
                w.stopButton->press();
            });
            timer.start();
            w.startButton->press(); // returns after the stop
            setMode(bench, u"frame"_s);
            const double secondsF = double(end.ns - begin.ns) / 1e9;
            const auto rate = [secondsF](qint64 count) { return double(count) / secondsF; };
            std::printf(
                "counts mode=%s esp=%d seconds=%.3f refresh_hz=%.2f frame_hz=%.2f "
                "passes_per_s=%.2f "
                "split_paints_per_s=%.2f lap_paints_per_s=%.2f time_paints_per_s=%.2f "
                "split_changes_per_s=%.2f lap_changes_per_s=%.2f "
                "time_changes_per_s=%.2f other_paints_per_s=%.2f others=%s\n",
                qUtf8Printable(mode), esp, secondsF, screenHz(), 1000.0 / bench.frameMs,
                rate(end.passes - begin.passes), rate(end.paints[0] - begin.paints[0]),
                rate(end.paints[1] - begin.paints[1]), rate(end.paints[2] - begin.paints[2]),
                rate(end.changes[0] - begin.changes[0]), rate(end.changes[1] - begin.changes[1]),
                rate(end.changes[2] - begin.changes[2]), rate(end.other - begin.other),
                others.isEmpty() ? "-" : qUtf8Printable(others));
            std::fflush(stdout);
        }
    }
    qApp->removeEventFilter(&counter);
    w.useTimerOption->setValue(1);
    return 0;
}

// "hh:mm'ss\"mmm" (hours may have more digits) to milliseconds.
qint64 textMs(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    const qsizetype min = text.indexOf(u'\'');
    const qsizetype sec = text.indexOf(u'"');
    if (colon < 0 || min < 0 || sec < 0)
        return -1;
    return text.left(colon).toLongLong() * 3'600'000 +
           text.mid(colon + 1, min - colon - 1).toLongLong() * 60'000 +
           text.mid(min + 1, sec - min - 1).toLongLong() * 1000 + text.mid(sec + 1).toLongLong();
}

double percentile(std::vector<qint64> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank.
    size_t n = size_t(std::ceil(p / 100.0 * double(values.size())));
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
double stealPercent() {
    static qint64 lastSteal = 0;
    static qint64 lastTotal = 0;
    QFile file(u"/proc/stat"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 9)
        return -1;
    qint64 total = 0;
    for (qsizetype i = 1; i < fields.size(); ++i)
        total += fields[i].toLongLong();
    const qint64 steal = fields[8].toLongLong();
    const double pct =
        total > lastTotal ? 100.0 * double(steal - lastSteal) / double(total - lastTotal) : 0.0;
    lastSteal = steal;
    lastTotal = total;
    return pct;
}

// "p50_ms=… p99_ms=… max_ms=… cpu_p50_ms=… cpu_p99_ms=…" and what the slowest 1 % (wall
// clock above the p99) was made of: how many of them were preempted, waited, faulted, had
// events inside, and how many were slow on the CPU themselves (CPU time over the p99 of all
// CPU times). "unhit_p99_ms": the wall p99 of the handlers nothing happened to.
QString costFields(const std::vector<HandlerCost>& costs) {
    std::vector<qint64> wall;
    std::vector<qint64> cpu;
    std::vector<qint64> unhit;
    for (const HandlerCost& c : costs) {
        wall.push_back(c.wallNs);
        cpu.push_back(c.cpuNs);
        if (c.preempted == 0 && c.waited == 0 && c.faults == 0 && c.events == 0)
            unhit.push_back(c.wallNs);
    }
    const double wallP99 = percentile(wall, 99);
    const double cpuP99 = percentile(cpu, 99);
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
               .arg(ms(percentile(wall, 50)), ms(wallP99), ms(percentile(wall, 100)),
                    ms(percentile(cpu, 50)), ms(cpuP99), ms(percentile(cpu, 100)),
                    ms(percentile(unhit, 99)), QString::number(unhit.size()),
                    QString::number(preempted))
               .arg(QString::number(costs.empty() ? 0.0 : double(faults) / double(costs.size()),
                                    'f', 2),
                    QString::number(tail), QString::number(tailPreempted),
                    QString::number(tailWaited), QString::number(tailFaulted),
                    QString::number(tailEvents), QString::number(tailCpu),
                    QString::number(tailUnseen), QString::number(stealPercent(), 'f', 1));
}

// Runs the stopwatch until done is set (by another thread), then stops it.
void runUntil(MainWindow& w, const std::atomic<bool>& done) {
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &w, [&w, &done] {
        if (done)
            w.stopButton->press();
    });
    poll.start();
    w.startButton->press(); // returns after the stop
}

// Lap n's recorded split against sent[n - 1], the tick at which its input was given, in
// ms; as many as both have.
std::vector<qint64> lapDelaysOf(const MainWindow& w, const std::vector<qint64>& sent) {
    const laps::LapSlots& lapSlots = w.lapSlots();
    const engine::TimeChannel& split = w.splitChannel();
    const qint64 origin = split.startTick - split.carriedMs;
    std::vector<qint64> delays;
    const size_t pairs = std::min(sent.size(), size_t(lapSlots.lapCount));
    for (size_t i = 0; i < pairs; ++i)
        delays.push_back(textMs(lapSlots.splitAt[i + 1]) - (sent[i] - origin));
    return delays;
}

// A helper thread posts each input at a random moment, so that it arrives while the loop
// waits for a frame as a real one would. The events carry no timestamp, as events made up
// inside the program do not: the lap takes the tick at delivery, and the figure is how late
// the program gets to an input.
int latency(Bench& bench, int lapCount) {
    MainWindow& w = *bench.window;
    lapCount = std::clamp(lapCount, 1, 120); // two kinds must fit the lap log
    int failures = 0;
    for (int esp : {1, 0}) {
        w.useTimerOption->setValue(esp);
        w.resetButton->press();
        setMode(bench, u"frame"_s);
        wait(200);
        std::vector<qint64> posted;
        std::vector<int> kinds; // 0 key, 1 mouse
        std::atomic<bool> done = false;
        QWidget* keyTarget = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QPointer<QWidget> mouseTarget(w.lapButton);
        const QPointF localPos = QPointF(w.lapButton->rect().center());
        const QPointF globalPos = QPointF(w.lapButton->mapToGlobal(w.lapButton->rect().center()));
        const QInputDevice* keyboard = QInputDevice::primaryKeyboard();
        const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
        posted.reserve(size_t(2 * lapCount));
        kinds.reserve(size_t(2 * lapCount));
        std::thread poster([&] {
            std::mt19937 rng(12345u + unsigned(esp));
            std::uniform_int_distribution<int> gap(25, 70);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < 2 * lapCount; ++i) {
                const int kind = i % 2;
                if (kind == 1) {
                    // The press first, on its own, as a real click does.
                    auto* press =
                        new QMouseEvent(QEvent::MouseButtonPress, localPos, localPos, globalPos,
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, mouse);
                    QCoreApplication::postEvent(mouseTarget, press);
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng) / 3));
                }
                const qint64 tick = bench.clock.tick();
                if (kind == 0) {
                    auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_L, Qt::AltModifier, 0, 0, 0,
                                              u"l"_s, false, 1, keyboard);
                    QCoreApplication::postEvent(keyTarget, key);
                    auto* release = new QKeyEvent(QEvent::KeyRelease, Qt::Key_L, Qt::AltModifier, 0,
                                                  0, 0, u"l"_s, false, 1, keyboard);
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng) / 3));
                    QCoreApplication::postEvent(keyTarget, release);
                } else {
                    auto* release =
                        new QMouseEvent(QEvent::MouseButtonRelease, localPos, localPos, globalPos,
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier, mouse);
                    QCoreApplication::postEvent(mouseTarget, release);
                }
                posted.push_back(tick);
                kinds.push_back(kind);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            }
            done = true;
        });
        runUntil(w, done);
        poster.join();

        std::vector<qint64> delays[2];
        if (int(w.lapSlots().lapCount) != int(posted.size())) {
            std::fprintf(stderr, "zj_bench: %d inputs posted, %d laps recorded\n",
                         int(posted.size()), int(w.lapSlots().lapCount));
            ++failures;
        }
        const std::vector<qint64> lapDelays = lapDelaysOf(w, posted);
        for (size_t i = 0; i < lapDelays.size(); ++i)
            delays[kinds[i]].push_back(lapDelays[i]);
        for (int kind : {0, 1}) {
            const std::vector<qint64>& d = delays[kind];
            if (d.empty())
                continue;
            std::printf("latency kind=%s esp=%d n=%d min_ms=%.0f p50_ms=%.0f p99_ms=%.0f "
                        "max_ms=%.0f\n",
                        kind == 0 ? "key" : "mouse", esp, int(d.size()),
                        double(*std::min_element(d.begin(), d.end())), percentile(d, 50),
                        percentile(d, 99), double(*std::max_element(d.begin(), d.end())));
        }
        std::fflush(stdout);
        w.deleteAllButton->press();
    }
    w.useTimerOption->setValue(1);
    return failures == 0 ? 0 : 1;
}

// A caller on a thread and a connection of its own sends Lap on the session bus at random
// moments while the stopwatch runs; each lap's recorded time against the tick just before
// the call was sent: the bus daemon, the delivery to the window's thread and the handler.
int busLatency(Bench& bench, int lapCount) {
    MainWindow& w = *bench.window;
    remote::BusService bus(w, bench.clock, QDBusConnection::sessionBus());
    remote::followWindow(w, bus);
    if (!bus.registerOnBus()) {
        std::fprintf(stderr, "zj_bench: no session bus, or its name is taken\n");
        return 1;
    }
    lapCount = std::clamp(lapCount, 1, 250);
    w.resetButton->press();
    setMode(bench, u"frame"_s);
    wait(200);
    std::vector<qint64> sent;
    sent.reserve(size_t(lapCount));
    std::atomic<bool> done = false;
    std::atomic<int> failedCalls = 0;
    std::thread caller([&] {
        const QString name = u"zj-bench-caller"_s;
        {
            QDBusConnection conn = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            std::mt19937 rng(4242u);
            std::uniform_int_distribution<int> gap(25, 70);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < lapCount; ++i) {
                const QDBusMessage call = QDBusMessage::createMethodCall(
                    remote::busName(), remote::objectPath(), remote::interfaceName(), u"Lap"_s);
                const qint64 tick = bench.clock.tick();
                if (conn.call(call, QDBus::Block, 5000).type() != QDBusMessage::ReplyMessage)
                    ++failedCalls;
                sent.push_back(tick);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            }
        }
        QDBusConnection::disconnectFromBus(name);
        done = true;
    });
    runUntil(w, done);
    caller.join();

    int failures = failedCalls;
    if (int(w.lapSlots().lapCount) != int(sent.size()) || failures != 0) {
        std::fprintf(stderr, "zj_bench: %d calls sent (%d failed), %d laps recorded\n",
                     int(sent.size()), int(failedCalls), int(w.lapSlots().lapCount));
        ++failures;
    }
    const std::vector<qint64> delays = lapDelaysOf(w, sent);
    if (!delays.empty())
        std::printf("bus n=%d min_ms=%.0f p50_ms=%.0f p99_ms=%.0f max_ms=%.0f\n",
                    int(delays.size()), double(*std::min_element(delays.begin(), delays.end())),
                    percentile(delays, 50), percentile(delays, 99),
                    double(*std::max_element(delays.begin(), delays.end())));
    std::fflush(stdout);
    w.deleteAllButton->press();
    return failures == 0 ? 0 : 1;
}

// Notes the server's timestamp of every Alt+L and every click on Lap as it reaches the
// window, and the tick at which it arrived.
class StampRecorder : public QObject {
public:
    StampRecorder(MainWindow& w, platform::Clock& clock) : m_w(w), m_clock(clock) {}
    struct Input {
        int kind; // 0 key, 1 mouse
        quint64 rawStamp;
        qint64 delivered;
    };
    Input last{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool key =
            event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->keyCombination() == (Qt::AltModifier | Qt::Key_L);
        const bool mouse = event->type() == QEvent::MouseButtonRelease && watched == m_w.lapButton;
        if (key || mouse)
            last = {key ? 0 : 1, static_cast<QInputEvent*>(event)->timestamp(), m_clock.tick()};
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& m_w;
    platform::Clock& m_clock;
};

int stamps(Bench& bench, int lapCount) {
    MainWindow& w = *bench.window;
    lapCount = std::clamp(lapCount, 1, 120);
    w.resetButton->press();
    setMode(bench, u"frame"_s);
    wait(200);
    StampRecorder recorder(w, bench.clock);
    qApp->installEventFilter(&recorder);
    std::vector<StampRecorder::Input> inputs;
    QObject::connect(w.lapButton, &platform::CommandButton::triggered, &w,
                     [&] { inputs.push_back(recorder.last); });

    // One xdotool run: the pointer onto Lap, then Alt+L and clicks by turns at random gaps.
    const QPoint lapPos = w.lapButton->mapToGlobal(w.lapButton->rect().center());
    QStringList args = {u"mousemove"_s, QString::number(lapPos.x()), QString::number(lapPos.y()),
                        u"sleep"_s, u"0.3"_s};
    std::mt19937 rng(4242u);
    std::uniform_int_distribution<int> gap(25, 70);
    for (int i = 0; i < 2 * lapCount; ++i) {
        if (i % 2 == 0)
            args << u"key"_s << u"alt+l"_s;
        else
            args << u"click"_s << u"1"_s;
        args << u"sleep"_s << QString::number(gap(rng) / 1000.0, 'f', 3);
    }
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&xdotool, &QProcess::finished, &w, [&w] { w.stopButton->press(); });
    QTimer::singleShot(0, &w, [&] { xdotool.start(u"xdotool"_s, args); });
    w.startButton->press(); // returns after the stop
    xdotool.waitForFinished(5000);
    qApp->removeEventFilter(&recorder);

    const laps::LapSlots& lapSlots = w.lapSlots();
    const engine::TimeChannel& split = w.splitChannel();
    const qint64 origin = split.startTick - split.carriedMs;
    const size_t pairs = std::min(inputs.size(), size_t(lapSlots.lapCount));
    if (xdotool.exitCode() != 0 || int(pairs) != 2 * lapCount) {
        std::fprintf(stderr, "zj_bench: xdotool exit %d, %d inputs sent, %d laps recorded\n",
                     xdotool.exitCode(), 2 * lapCount, int(lapSlots.lapCount));
        return 1;
    }
    // The true tick of each input: its stamp on the offset measured now.
    const qint64 offsetUs = bench.clock.inputStampOffsetUs().value_or(0);
    std::vector<qint64> errors[2];
    std::vector<qint64> lateness[2];
    int fallbacks[2] = {0, 0}; // laps that took the tick at delivery instead of the stamp
    for (size_t i = 0; i < pairs; ++i) {
        const StampRecorder::Input& input = inputs[i];
        const std::optional<qint64> trueTick =
            platform::inputStampTick(input.rawStamp, bench.clock.tick(), offsetUs, 0);
        if (!trueTick) {
            std::fprintf(stderr, "zj_bench: input %d has no usable stamp (%llu)\n", int(i),
                         static_cast<unsigned long long>(input.rawStamp));
            return 1;
        }
        const qint64 recorded = origin + textMs(lapSlots.splitAt[i + 1]);
        errors[input.kind].push_back(std::abs(recorded - *trueTick));
        if (recorded != *trueTick && recorded == input.delivered)
            ++fallbacks[input.kind];
        lateness[input.kind].push_back(input.delivered - *trueTick);
    }
    for (int kind : {0, 1}) {
        const std::vector<qint64>& e = errors[kind];
        const std::vector<qint64>& d = lateness[kind];
        std::printf("stamps kind=%s n=%d p99_ms=%.0f max_ms=%.0f fallbacks=%d "
                    "delivered_p99_ms=%.0f delivered_max_ms=%.0f\n",
                    kind == 0 ? "key" : "mouse", int(e.size()), percentile(e, 99),
                    double(*std::max_element(e.begin(), e.end())), fallbacks[kind],
                    percentile(d, 99), double(*std::max_element(d.begin(), d.end())));
    }
    std::fflush(stdout);
    w.deleteAllButton->press();
    return 0;
}

int recordWrites(Bench& bench, int writes) {
    MainWindow& w = *bench.window;
    // The record as the window writes it after the 255th lap of a running stopwatch.
    QByteArray runningRecord;
    QTimer::singleShot(0, &w, [&] {
        for (int i = 0; i < 255; ++i)
            w.lapButton->press();
        w.flushRunRecord();
        QFile file(w.runRecordPath());
        if (file.open(QIODevice::ReadOnly))
            runningRecord = file.readAll();
        w.stopButton->press();
    });
    w.startButton->press(); // returns after the stop
    const std::optional<record::RunRecord> rec = record::parseRecord(runningRecord);
    if (!rec || rec->entries.size() != 255) {
        std::fprintf(stderr, "zj_bench: the window's record after 255 laps is not one (%d bytes)\n",
                     int(runningRecord.size()));
        return 1;
    }
    // The window holds the first record; this is the second, in the same folder.
    record::RecordFile file;
    if (!file.claim(w.settingsPath())) {
        std::fprintf(stderr, "zj_bench: no record file beside %s\n", qPrintable(w.settingsPath()));
        return 1;
    }
    // What the window pays (the hand-over to the writer thread), and how long until the
    // record is on disk.
    std::vector<qint64> usWindow;
    std::vector<qint64> usDisk;
    QElapsedTimer timer;
    bool failed = false;
    file.setReport(&w, [&failed](bool written, const QString&) { failed = failed || !written; });
    for (int i = 0; i < writes; ++i) {
        timer.start();
        file.writeLater(*rec);
        usWindow.push_back(timer.nsecsElapsed() / 1000);
        file.flush();
        usDisk.push_back(timer.nsecsElapsed() / 1000);
    }
    QCoreApplication::processEvents();
    file.remove();
    if (failed) {
        std::fprintf(stderr, "zj_bench: a record write failed\n");
        return 1;
    }
    const auto ms = [](const std::vector<qint64>& v, double p) { return percentile(v, p) / 1000; };
    std::printf("record n=%d bytes=%d p50_ms=%.3f p99_ms=%.3f max_ms=%.3f disk_p50_ms=%.3f "
                "disk_p99_ms=%.3f disk_max_ms=%.3f\n",
                writes, int(runningRecord.size()), ms(usWindow, 50), ms(usWindow, 99),
                ms(usWindow, 100), ms(usDisk, 50), ms(usDisk, 99), ms(usDisk, 100));
    std::fflush(stdout);
    w.deleteAllButton->press();
    return 0;
}

// A run of 255 laps: each Lap handler's time on the window thread added to nsLap, then
// beforeStop, then Stop. Returns once the run has stopped.
void timedFullRun(MainWindow& w, std::vector<HandlerCost>& lapCosts,
                  const std::function<void()>& beforeStop) {
    QTimer::singleShot(0, &w, [&] {
        HandlerMeter meter;
        for (int i = 0; i < 255; ++i) {
            meter.start();
            w.lapButton->press();
            lapCosts.push_back(meter.stop());
        }
        beforeStop();
        w.stopButton->press();
    });
    w.startButton->press(); // returns after the stop
}

int handlers(Bench& bench, int rounds) {
    MainWindow& w = *bench.window;
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : double(v[v.size() / 2]) / 1000.0;
    };
    for (int r = 0; r < rounds; ++r) {
        std::vector<HandlerCost> lapCosts;
        QByteArray recordData;
        timedFullRun(w, lapCosts, [&] {
            w.flushRunRecord();
            QFile file(w.runRecordPath());
            if (file.open(QIODevice::ReadOnly))
                recordData = file.readAll();
        });
        const std::optional<record::RunRecord> rec = record::parseRecord(recordData);
        if (!rec || rec->entries.size() != 255) {
            std::fprintf(stderr, "zj_bench: no 255-lap record\n");
            return 1;
        }
        // The record as the window wrote it (with the undo steps of the rounds before), and
        // the same laps without them.
        record::RunRecord lapsOnlyRecord = *rec;
        lapsOnlyRecord.undo.clear();
        lapsOnlyRecord.redo.clear();
        std::vector<qint64> nsLap;
        for (const HandlerCost& cost : lapCosts)
            nsLap.push_back(cost.wallNs);
        std::vector<qint64> nsFormat;
        std::vector<qint64> nsLapsOnly;
        QElapsedTimer timer;
        for (int i = 0; i < 200; ++i) {
            timer.start();
            const QByteArray out = record::formatRecord(*rec);
            nsFormat.push_back(timer.nsecsElapsed());
            timer.start();
            const QByteArray lapsOnly = record::formatRecord(lapsOnlyRecord);
            nsLapsOnly.push_back(timer.nsecsElapsed());
            if (out.isEmpty() || lapsOnly.isEmpty())
                return 1;
        }
        std::printf("handlers round=%d lap_us=%.1f format_us=%.1f laps_only_format_us=%.1f "
                    "undo_steps=%d bytes=%d\n",
                    r + 1, median(nsLap), median(nsFormat), median(nsLapsOnly),
                    int(rec->undo.size()), int(recordData.size()));
        std::fflush(stdout);
        w.resetButton->press();
        w.flushRunRecord();
    }
    return 0;
}

int resets(Bench& bench, int rounds) {
    MainWindow& w = *bench.window;
    std::vector<HandlerCost> resetCosts;
    std::vector<qint64> nsLanded;
    HandlerMeter meter;
    for (int r = 0; r < rounds; ++r) {
        QTimer::singleShot(0, &w, [&] {
            for (int i = 0; i < 255; ++i)
                w.lapButton->press();
            w.stopButton->press();
        });
        w.startButton->press(); // returns after the stop
        if (w.runModel().lapCount() != 255) {
            std::fprintf(stderr, "zj_bench: a run of %d laps, not 255\n", w.runModel().lapCount());
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        meter.start();
        w.resetButton->press();
        resetCosts.push_back(meter.stop());
        if (!w.flushHistory(60'000)) {
            std::fprintf(stderr, "zj_bench: the history writer did not finish\n");
            return 1;
        }
        nsLanded.push_back(timer.nsecsElapsed());
        w.flushRunRecord();
    }
    const auto ms = [](const std::vector<qint64>& v, double p) { return percentile(v, p) / 1e6; };
    std::printf("reset n=%d %s landed_p50_ms=%.3f landed_p99_ms=%.3f\n", rounds,
                qUtf8Printable(costFields(resetCosts)), ms(nsLanded, 50), ms(nsLanded, 99));
    std::fflush(stdout);
    return 0;
}

int lapsOf(Bench& bench, int rounds) {
    MainWindow& w = *bench.window;
    std::vector<HandlerCost> lapCosts;
    lapCosts.reserve(size_t(rounds) * 255);
    for (int r = 0; r < rounds; ++r) {
        timedFullRun(w, lapCosts, [] {});
        if (w.runModel().lapCount() != 255) {
            std::fprintf(stderr, "zj_bench: a run of %d laps, not 255\n", w.runModel().lapCount());
            return 1;
        }
        w.resetButton->press();
        if (!w.flushHistory(60'000)) {
            std::fprintf(stderr, "zj_bench: the history writer did not finish\n");
            return 1;
        }
        w.flushRunRecord();
    }
    std::printf("laps n=%d %s\n", int(lapCosts.size()), qUtf8Printable(costFields(lapCosts)));
    std::fflush(stdout);
    return 0;
}

int hold(Bench& bench, const QString& mode, int seconds, bool stopped) {
    if (mode.startsWith(u"screen"_s)) {
        // The program as shipped on a screen that reports this refresh rate (Xvfb reports
        // none): the rate reaches the frame ticker where the screen's would.
        const double hz = mode.mid(6).toDouble();
        platform::EventPump::setSpin(false);
        platform::FrameTicker::instance().setRefreshRateSource([hz] { return hz; });
    } else {
        setMode(bench, mode);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (stopped)
        wait(seconds * 1000);
    else
        runFor(bench, seconds * 1000);
    std::printf("done passes=%lld period_ms=%.3f\n", qint64(bench.window->passCount()),
                platform::FrameTicker::instance().periodMs());
    std::fflush(stdout);
    return 0;
}

// The time of the first paint of the history window's run list after a start mark.
class FirstListPaint : public QObject {
public:
    QElapsedTimer timer;
    qint64 paintedNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (paintedNs < 0 && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == u"計測一覧"_s)
            paintedNs = timer.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

// Opens 履歴 as the menu item does and waits for its run list to paint; the ms it took,
// or a negative number when it never painted.
double openHistory(Bench& bench) {
    FirstListPaint first;
    qApp->installEventFilter(&first);
    first.timer.start();
    bench.window->historyAction->trigger();
    while (first.paintedNs < 0 && first.timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    qApp->removeEventFilter(&first);
    return first.paintedNs < 0 ? -1.0 : double(first.paintedNs) / 1e6;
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
    bool painted = false;
    qint64 endNs = -1;
    QElapsedTimer timer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Paint)
            m_viewportPainted = true;
        if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_nested) {
            m_nested = true;
            m_viewportPainted = false;
            QCoreApplication::sendEvent(watched, event);
            m_nested = false;
            if (m_viewportPainted && !painted) {
                painted = true;
                endNs = timer.nsecsElapsed();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QWidget* m_viewport;
    bool m_nested = false;
    bool m_viewportPainted = false;
};

// One kind of scroll step as a user makes it, from the input delivered to the end of the
// paint that shows the rows it brought; steps that moved nothing are not counted.
struct ScrollSteps {
    std::vector<qint64> us;       // every step
    std::vector<qint64> fetching; // the steps during which rows were added
};

ScrollSteps scrollBy(historywindow::HistoryWindow& window, const QString& kindText, int cap) {
    QTableView* view = window.runView;
    QWidget* viewport = view->viewport();
    QScrollBar* bar = view->verticalScrollBar();
    ScrollSteps result;
    const bool drag = kindText == u"drag"_s;
    if (drag)
        bar->setSliderDown(true);
    for (int i = 0; i < cap; ++i) {
        const int value = bar->value();
        const int row = view->currentIndex().row();
        const int rows = window.runs().rowCount();
        if (value >= bar->maximum() && !window.runs().canFetchMore({}) &&
            (kindText == u"wheel"_s || drag || row >= rows - 1))
            break;
        ListPaintProbe probe(&window, viewport);
        probe.timer.start();
        if (kindText == u"wheel"_s) {
            const QPointF at = QPointF(viewport->rect().center());
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        } else if (drag) {
            // Alternately to the middle and to the end of the bar as it stands.
            bar->setSliderPosition(i % 2 == 0 ? bar->maximum() / 2 : bar->maximum());
        } else {
            // Down held: the key repeating; Page Down pressed once a step.
            const bool down = kindText == u"down"_s;
            QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_PageDown,
                            Qt::NoModifier, QString(), down && i > 0);
            QCoreApplication::sendEvent(view, &press);
            if (!down) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(view, &release);
            }
        }
        const bool moved = bar->value() != value || view->currentIndex().row() != row;
        if (!moved) {
            // At the end of what is fetched: the rows still to come arrive in the event loop.
            QElapsedTimer waited;
            waited.start();
            while (window.runs().rowCount() == rows && window.runs().canFetchMore({}) &&
                   waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        while (!probe.painted && probe.timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!probe.painted)
            continue;
        result.us.push_back(probe.endNs / 1000);
        if (window.runs().rowCount() != rows)
            result.fetching.push_back(result.us.back());
        // Page Down pressed again and again by hand, a few times a second at most: what the
        // press brings after its paint (the chosen run's laps) is done before the next.
        if (kindText == u"page"_s)
            wait(60);
    }
    if (drag)
        bar->setSliderDown(false);
    return result;
}

int historyBench(Bench& bench, int rounds) {
    if (qEnvironmentVariableIsEmpty("ZJ_BENCH_HISTORY")) {
        std::fprintf(stderr, "zj_bench history: set ZJ_BENCH_HISTORY to a history file\n");
        return 2;
    }
    // ZJ_BENCH_STEPS: steps per kind at most (each kind starts at the top of a fresh window).
    const int cap = qEnvironmentVariableIntValue("ZJ_BENCH_STEPS") > 0
                        ? qEnvironmentVariableIntValue("ZJ_BENCH_STEPS")
                        : 600;
    const auto reopen = [&bench]() -> std::pair<double, historywindow::HistoryWindow*> {
        if (auto* open = bench.window->findChild<historywindow::HistoryWindow*>())
            open->close();
        wait(300);
        const double openMs = openHistory(bench);
        auto* window = bench.window->findChild<historywindow::HistoryWindow*>();
        if (openMs < 0 || !window)
            return {-1.0, nullptr};
        wait(300);
        return {openMs, window};
    };
    const auto ms = [](const std::vector<qint64>& v, double p) {
        return percentile(v, p) / 1000.0;
    };
    const auto maxMs = [](const std::vector<qint64>& v) {
        return v.empty() ? 0.0 : double(*std::max_element(v.begin(), v.end())) / 1000.0;
    };
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto [openMs, first] = reopen();
        if (!first) {
            std::fprintf(stderr, "zj_bench history: the run list never painted\n");
            ++failures;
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
                    openMs, ms(still, 50), ms(still, 99), bench.frameMs);
        // ZJ_BENCH_KINDS: some of them only, for a profile ("page,down").
        const QString kinds = qEnvironmentVariable("ZJ_BENCH_KINDS", u"wheel,page,down,drag"_s);
        for (const QString& kindText : kinds.split(u',', Qt::SkipEmptyParts)) {
            auto [openF, window] = reopen();
            if (!window) {
                ++failures;
                continue;
            }
            window->runView->setFocus(Qt::OtherFocusReason);
            const ScrollSteps steps = scrollBy(*window, kindText, cap);
            std::printf("history_steps kind=%s n=%d rows=%d p50_ms=%.3f p99_ms=%.3f max_ms=%.3f "
                        "fetch_n=%d fetch_p50_ms=%.3f fetch_max_ms=%.3f\n",
                        qUtf8Printable(kindText), int(steps.us.size()), window->runs().rowCount(),
                        ms(steps.us, 50), ms(steps.us, 99), maxMs(steps.us),
                        int(steps.fetching.size()), ms(steps.fetching, 50), maxMs(steps.fetching));
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}

// Two digits' worth of a read-out, filled with another grey every frame.
class FloorBox final : public QWidget {
public:
    explicit FloorBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    int frame = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), (frame & 1) ? QColor(255, 255, 255) : QColor(224, 224, 224));
    }
};

int floor(int seconds) {
    QWidget window;
    window.setFixedSize(platform::twips(8880), platform::twips(4635));
    FloorBox split(&window);
    FloorBox lap(&window);
    const QSize sizeDigits(platform::twips(600), platform::twips(480));
    split.setGeometry(QRect(QPoint(platform::twips(3600), platform::twips(180)), sizeDigits));
    lap.setGeometry(QRect(QPoint(platform::twips(3600), platform::twips(900)), sizeDigits));
    window.show();
    wait(500);
    const int tickId = platform::FrameTicker::instance().subscribe([&] {
        for (FloorBox* box : {&split, &lap}) {
            ++box->frame;
            box->update();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    wait(seconds * 1000);
    platform::FrameTicker::instance().unsubscribe(tickId);
    std::printf("done frames=%d\n", split.frame);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The same Qt settings as the program.
    platform::QtEnvironmentDefaults qtDefaults;
    QApplication app(argc, argv);
    qtDefaults.restore();
    QApplication::setApplicationName(u"zj_bench"_s);
    if (QStyle* style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);
    // The same face substitutions as the program, so that the same glyphs are painted.
    platform::installFontSubstitutes();

    stealPercent(); // from here: the steal the rows report
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    const int arg = args.value(2).toInt();
    if (command == u"floor"_s)
        std::_Exit(floor(std::max(1, arg)));
    if (command != u"counts"_s && command != u"latency"_s && command != u"stamps"_s &&
        command != u"bus"_s && command != u"hold"_s && command != u"record"_s &&
        command != u"handlers"_s && command != u"reset"_s && command != u"history"_s &&
        command != u"laps"_s) {
        std::fprintf(stderr, "usage: zj_bench counts SECONDS | latency LAPS | bus LAPS | "
                             "stamps LAPS | "
                             "hold frame|khz|busy|screenHZ SECONDS [stopped] | record WRITES | "
                             "handlers ROUNDS | reset ROUNDS | laps ROUNDS | history ROUNDS | "
                             "floor SECONDS\n");
        return 2;
    }

    Bench bench;
    bench.paths = std::make_unique<TempPaths>(bench.dirTemp.path());
    const QString historyText = qEnvironmentVariable("ZJ_BENCH_HISTORY");
    if (!historyText.isEmpty() &&
        !QFile::link(historyText, bench.dirTemp.filePath(u"history.sqlite"_s))) {
        std::fprintf(stderr, "zj_bench: cannot link %s\n", qUtf8Printable(historyText));
        return 1;
    }
    bench.window = std::make_unique<MainWindow>(
        MainWindow::Services{bench.clock, bench.sound, bench.messages, bench.fileDialog,
                             bench.urlOpener, *bench.paths, bench.programEnd, bench.bootInfo});
    bench.frameMs = platform::FrameTicker::instance().periodMs();
    if (!showWindow(bench) && (command == u"latency"_s || command == u"stamps"_s)) {
        std::fprintf(stderr, "zj_bench: the window did not become active (no window "
                             "manager?); access keys cannot work\n");
        return 1;
    }

    // The other commands with the history window open behind the main window.
    if (!historyText.isEmpty() && command != u"history"_s) {
        if (openHistory(bench) < 0) {
            std::fprintf(stderr, "zj_bench: the history window did not paint\n");
            return 1;
        }
        // Back to the main window, as a click on it would do; the window manager may refuse a
        // program's own request while another of its windows has the focus.
        QApplication::setActiveWindow(bench.window.get());
        if (!showWindow(bench) && (command == u"latency"_s || command == u"stamps"_s)) {
            std::fprintf(stderr, "zj_bench: the main window did not become active again "
                                 "after the history window opened\n");
            return 1;
        }
    }

    int result = 0;
    if (command == u"history"_s)
        result = historyBench(bench, arg > 0 ? arg : 3);
    else if (command == u"counts"_s)
        result = countsOf(bench, std::max(1, arg));
    else if (command == u"latency"_s)
        result = latency(bench, arg > 0 ? arg : 100);
    else if (command == u"bus"_s)
        result = busLatency(bench, arg > 0 ? arg : 100);
    else if (command == u"stamps"_s)
        result = stamps(bench, arg > 0 ? arg : 100);
    else if (command == u"record"_s)
        result = recordWrites(bench, arg > 0 ? arg : 1000);
    else if (command == u"handlers"_s)
        result = handlers(bench, arg > 0 ? arg : 7);
    else if (command == u"reset"_s)
        result = resets(bench, arg > 0 ? arg : 300);
    else if (command == u"laps"_s)
        result = lapsOf(bench, arg > 0 ? arg : 20);
    else
        result = hold(bench, args.value(2), std::max(1, args.value(3).toInt()),
                      args.value(4) == u"stopped"_s);
    // Leave without the close handler: it would write data.ini and end the process itself.
    bench.window->hide();
    std::fflush(stdout);
    std::_Exit(result);
}
