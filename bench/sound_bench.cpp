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

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 CpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
           (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

QAudioFormat FormatOf(const platform::WaveClip& clip) {
    QAudioFormat format;
    format.setChannelCount(clip.intChannels);
    format.setSampleRate(clip.intRate);
    format.setSampleFormat(clip.intBits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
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
    const QString strMode = QString::fromLocal8Bit(argv[1]);
    const int intCount = QByteArray(argv[2]).toInt();
    const int intSpacing = QByteArray(argv[3]).toInt();
    const QString strFile = QString::fromLocal8Bit(argv[4]);
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytFile = file.readAll();
    const std::optional<platform::WaveClip> clip = platform::ParseWave(bytFile);
    if (!clip)
        return 2;
    const QUrl url = QUrl::fromLocalFile(strFile);

    std::function<void()> play;
    std::unique_ptr<QSoundEffect> reused;
    std::unique_ptr<QAudioSink> pushSink;
    QIODevice* pushDevice = nullptr;
    ca_context* canberra = nullptr;
    platform::QtSound program;

    if (strMode == u"effect"_s) {
        play = [&] {
            auto* effect = new QSoundEffect(&app);
            QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
                if (!effect->isPlaying())
                    effect->deleteLater();
            });
            effect->setSource(url);
            effect->play();
        };
    } else if (strMode == u"reused"_s) {
        reused = std::make_unique<QSoundEffect>();
        reused->setSource(url);
        play = [&] {
            reused->stop();
            reused->play();
        };
    } else if (strMode == u"sink"_s) {
        play = [&] {
            auto* buffer = new QBuffer(&app);
            buffer->setData(clip->bytData);
            buffer->open(QIODevice::ReadOnly);
            auto* sink =
                new QAudioSink(QMediaDevices::defaultAudioOutput(), FormatOf(*clip), buffer);
            QObject::connect(sink, &QAudioSink::stateChanged, sink,
                             [sink, buffer](QAudio::State s) {
                                 if (s == QAudio::IdleState || s == QAudio::StoppedState) {
                                     sink->deleteLater();
                                     buffer->deleteLater();
                                 }
                             });
            sink->start(buffer);
        };
    } else if (strMode == u"push"_s) {
        pushSink =
            std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), FormatOf(*clip));
        pushSink->setBufferSize(clip->bytData.size() * 4);
        pushDevice = pushSink->start();
        play = [&] {
            if (pushSink->state() == QAudio::StoppedState)
                pushDevice = pushSink->start();
            if (pushDevice)
                pushDevice->write(clip->bytData);
        };
    } else if (strMode == u"canberra"_s) {
        ca_context_create(&canberra);
        ca_context_open(canberra);
        const QByteArray path = QFile::encodeName(strFile);
        ca_context_cache(canberra, CA_PROP_EVENT_ID, "zj-bench", CA_PROP_MEDIA_FILENAME,
                         path.constData(), nullptr);
        play = [canberra, path] {
            ca_context_play(canberra, 0, CA_PROP_EVENT_ID, "zj-bench", CA_PROP_MEDIA_FILENAME,
                            path.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
        };
    } else if (strMode == u"program"_s || strMode == u"cold"_s) {
        if (strMode == u"program"_s)
            program.Preload(strFile);
        play = [&] { program.Play(strFile); };
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }

    // A second to settle (devices listed, samples uploaded) before the first press.
    int intDone = 0;
    const qint64 lngCpu0 = CpuNs();
    const qint64 lngWall0 = MonotonicNs();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(intSpacing);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (intDone == intCount) {
            timer.stop();
            // The last sound plays out before the figures are taken.
            QTimer::singleShot(1000, &app, [&] {
                std::printf("cpu %lld wall %lld\n", static_cast<long long>(CpuNs() - lngCpu0),
                            static_cast<long long>(MonotonicNs() - lngWall0));
                std::fflush(stdout);
                QApplication::quit();
            });
            return;
        }
        const qint64 lngStart = MonotonicNs();
        play();
        const qint64 lngEnd = MonotonicNs();
        std::printf("press %lld %lld\n", static_cast<long long>(lngStart),
                    static_cast<long long>(lngEnd - lngStart));
        std::fflush(stdout);
        ++intDone;
    });
    QTimer::singleShot(1000, &app, [&] { timer.start(); });
    const int intResult = QApplication::exec();
    if (canberra)
        ca_context_destroy(canberra);
    return intResult;
}
