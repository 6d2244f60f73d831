// SPDX-License-Identifier: MIT
#include "QtSound.h"

#include "WaveFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <canberra.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Larger files are not read: a command sound is a short clip.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
// Requests waiting while the server does not answer; the oldest give way to new presses.
constexpr std::size_t MaxQueued = 16;
// A press whose sound could not start by then (a server that hung for a while) stays silent:
// a late sound would mark a moment that has passed.
constexpr std::chrono::seconds MaxDelay{2};

bool IsFileError(int intError) {
    return intError == CA_ERROR_CORRUPT || intError == CA_ERROR_NOTFOUND ||
           intError == CA_ERROR_NOTSUPPORTED || intError == CA_ERROR_ACCESS ||
           intError == CA_ERROR_IO || intError == CA_ERROR_TOOBIG;
}

} // namespace

// The worker's state is shared with its thread, so that the thread can outlive a QtSound
// whose destructor did not wait for a server that hangs.
struct QtSound::Worker {
    struct Request {
        bool bolPlay;
        QByteArray bytPath;
        QByteArray bytEventId;
        std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<Request> queue;
    bool bolQuit = false;
    bool bolFinished = false;
    // Set by the thread when the library refused a file the check let through.
    std::atomic<bool> bolRejected{false};
    QByteArray bytAppName;
    QByteArray bytAppId;
    std::thread thread;

    void Post(Request request) {
        {
            const std::lock_guard lock(mutex);
            if (queue.size() >= MaxQueued)
                queue.pop_front();
            queue.push_back(std::move(request));
        }
        wake.notify_one();
    }

    static void Run(std::shared_ptr<Worker> self) {
        ca_context* context = nullptr;
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->bolQuit || !self->queue.empty(); });
            if (self->bolQuit)
                break;
            Request request = std::move(self->queue.front());
            self->queue.pop_front();
            lock.unlock();
            self->Serve(context, request);
            lock.lock();
        }
        lock.unlock();
        if (context)
            ca_context_destroy(context);
        {
            const std::lock_guard done(self->mutex);
            self->bolFinished = true;
        }
        self->finished.notify_all();
    }

    bool Open(ca_context*& context) {
        if (context)
            return true;
        if (ca_context_create(&context) < 0) {
            context = nullptr;
            return false;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, bytAppName.constData(),
                                CA_PROP_APPLICATION_ID, bytAppId.constData(), nullptr);
        if (ca_context_open(context) < 0) {
            ca_context_destroy(context);
            context = nullptr;
            return false;
        }
        return true;
    }

    int Send(ca_context* context, const Request& request, const char* szCache) {
        if (!request.bolPlay)
            return ca_context_cache(context, CA_PROP_EVENT_ID, request.bytEventId.constData(),
                                    CA_PROP_MEDIA_FILENAME, request.bytPath.constData(), nullptr);
        return ca_context_play(context, 0, CA_PROP_EVENT_ID, request.bytEventId.constData(),
                               CA_PROP_MEDIA_FILENAME, request.bytPath.constData(),
                               CA_PROP_CANBERRA_CACHE_CONTROL, szCache, nullptr);
    }

    void Serve(ca_context*& context, const Request& request) {
        if (request.bolPlay && std::chrono::steady_clock::now() - request.made > MaxDelay)
            return;
        // A connection that broke (the server went away, perhaps to come back) fails the
        // first call; one fresh connection decides whether the server is there now.
        for (int intTry = 0; intTry < 2; ++intTry) {
            if (!Open(context))
                return;
            // The sample stays in the server's cache, so later plays cost one short message.
            int intResult = Send(context, request, "permanent");
            if (intResult == CA_ERROR_TOOBIG && request.bolPlay)
                intResult = Send(context, request, "never");
            if (intResult >= 0)
                return;
            if (IsFileError(intResult)) {
                if (request.bolPlay)
                    bolRejected = true;
                return;
            }
            ca_context_destroy(context);
            context = nullptr;
        }
    }
};

QtSound::QtSound() = default;

QtSound::~QtSound() {
    if (!m_worker)
        return;
    std::unique_lock lock(m_worker->mutex);
    m_worker->bolQuit = true;
    m_worker->wake.notify_one();
    // A server that hangs must not hold up the end of the program: the thread is then left
    // to finish on its own, with the state it shares.
    if (m_worker->finished.wait_for(lock, std::chrono::milliseconds(500),
                                    [this] { return m_worker->bolFinished; })) {
        lock.unlock();
        m_worker->thread.join();
    } else {
        lock.unlock();
        m_worker->thread.detach();
    }
}

bool QtSound::Load(const QString& strPath) {
    if (m_bolLoaded && m_strLoaded == strPath)
        return m_bolUsable && !(m_worker && m_worker->bolRejected);
    m_bolLoaded = true;
    m_strLoaded = strPath;
    m_bolUsable = false;
    const QFileInfo info(strPath);
    QFile file(strPath);
    if (!info.isFile() || info.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytFile = file.readAll();
    if (!ParseWave(bytFile))
        return false;
    m_bolUsable = true;
    // The server's cache is shared by every program: the name says which sound it holds.
    m_bytEventId =
        "zoraki-j-" + QCryptographicHash::hash(bytFile, QCryptographicHash::Sha1).toHex().left(16);
    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        m_worker->bytAppName = QApplication::applicationName().toUtf8();
        m_worker->bytAppId = QApplication::desktopFileName().toUtf8();
        m_worker->thread = std::thread(&Worker::Run, m_worker);
    }
    m_worker->bolRejected = false;
    m_bytPath = QFile::encodeName(info.absoluteFilePath());
    m_worker->Post({false, m_bytPath, m_bytEventId});
    return true;
}

void QtSound::Preload(const QString& strPath) {
    Load(strPath);
}

void QtSound::Play(const QString& strPath) {
    if (!Load(strPath)) {
        ++m_lngBeeps;
        QApplication::beep();
        return;
    }
    m_worker->Post({true, m_bytPath, m_bytEventId});
}

} // namespace platform
