// SPDX-License-Identifier: MIT
// Plays the command sound COUNT times, SPACING ms apart, with one of the candidate players,
// and prints for every press the CLOCK_MONOTONIC time of the play call and the time spent in
// it; at the end the process's CPU time. bench/sound-bench.py runs it against a private
// PulseAudio and finds the onsets in a recording of the sink. Not part of the tests.
//
//   zj_sound_bench MODE COUNT SPACING_MS FILE
//   MODE: effect    a fresh QSoundEffect per press (kept until it has played)
//         reused    one QSoundEffect for every press (stop, then play)
//         sink      a fresh QAudioSink per press, pulling the clip decoded once
//         push      one QAudioSink in push mode, the clip written to it per press
//         canberra  ca_context_play on this thread, the sample cached in the server
//         program   the program's own player (platform::QtSound), preloaded
//         cold      the same without the preload: the first press loads the file
#include "QtSound.h"
#include "WaveFile.h"

#include <QApplication>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <canberra.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 cpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
           (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

QAudioFormat formatOf(const platform::WaveClip& clip) {
    QAudioFormat format;
    format.setChannelCount(clip.channels);
    format.setSampleRate(clip.rate);
    format.setSampleFormat(clip.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"zj_sound_bench"_s);
    if (argc != 5) {
        std::fprintf(stderr, "usage: zj_sound_bench MODE COUNT SPACING_MS FILE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const int spacing = QByteArray(argv[3]).toInt();
    const QString fileText = QString::fromLocal8Bit(argv[4]);
    QFile file(fileText);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray fileBytes = file.readAll();
    const std::optional<platform::WaveClip> clip = platform::parseWave(fileBytes);
    if (!clip)
        return 2;
    const QUrl url = QUrl::fromLocalFile(fileText);

    std::function<void()> play;
    std::unique_ptr<QSoundEffect> reused;
    std::unique_ptr<QAudioSink> pushSink;
    QIODevice* pushDevice = nullptr;
    ca_context* canberra = nullptr;
    platform::QtSound program;

    if (mode == u"effect"_s) {
        play = [&] {
            auto* effect = new QSoundEffect(&app);
            QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
                if (!effect->isPlaying())
                    effect->deleteLater();
            });
            effect->setSource(url);
            effect->play();
        };
    } else if (mode == u"reused"_s) {
        reused = std::make_unique<QSoundEffect>();
        reused->setSource(url);
        play = [&] {
            reused->stop();
            reused->play();
        };
    } else if (mode == u"sink"_s) {
        play = [&] {
            auto* buffer = new QBuffer(&app);
            buffer->setData(clip->data);
            buffer->open(QIODevice::ReadOnly);
            auto* sink =
                new QAudioSink(QMediaDevices::defaultAudioOutput(), formatOf(*clip), buffer);
            QObject::connect(sink, &QAudioSink::stateChanged, sink,
                             [sink, buffer](QAudio::State s) {
                                 if (s == QAudio::IdleState || s == QAudio::StoppedState) {
                                     sink->deleteLater();
                                     buffer->deleteLater();
                                 }
                             });
            sink->start(buffer);
        };
    } else if (mode == u"push"_s) {
        pushSink =
            std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), formatOf(*clip));
        pushSink->setBufferSize(clip->data.size() * 4);
        pushDevice = pushSink->start();
        play = [&] {
            if (pushSink->state() == QAudio::StoppedState)
                pushDevice = pushSink->start();
            if (pushDevice)
                pushDevice->write(clip->data);
        };
    } else if (mode == u"canberra"_s) {
        ca_context_create(&canberra);
        ca_context_open(canberra);
        const QByteArray path = QFile::encodeName(fileText);
        ca_context_cache(canberra, CA_PROP_EVENT_ID, "zj-bench", CA_PROP_MEDIA_FILENAME,
                         path.constData(), nullptr);
        play = [canberra, path] {
            ca_context_play(canberra, 0, CA_PROP_EVENT_ID, "zj-bench", CA_PROP_MEDIA_FILENAME,
                            path.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
        };
    } else if (mode == u"program"_s || mode == u"cold"_s) {
        if (mode == u"program"_s)
            program.preload(fileText);
        play = [&] { program.play(fileText); };
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }

    // A second to settle (devices listed, samples uploaded) before the first press.
    int done = 0;
    const qint64 cpu0 = cpuNs();
    const qint64 wall0 = monotonicNs();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(spacing);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (done == count) {
            timer.stop();
            // The last sound plays out before the figures are taken.
            QTimer::singleShot(1000, &app, [&] {
                std::printf("cpu %lld wall %lld\n", static_cast<long long>(cpuNs() - cpu0),
                            static_cast<long long>(monotonicNs() - wall0));
                std::fflush(stdout);
                QApplication::quit();
            });
            return;
        }
        const qint64 startTick = monotonicNs();
        play();
        const qint64 end = monotonicNs();
        std::printf("press %lld %lld\n", static_cast<long long>(startTick),
                    static_cast<long long>(end - startTick));
        std::fflush(stdout);
        ++done;
    });
    QTimer::singleShot(1000, &app, [&] { timer.start(); });
    const int result = QApplication::exec();
    if (canberra)
        ca_context_destroy(canberra);
    return result;
}
