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

bool isFileError(int error) {
    return error == CA_ERROR_CORRUPT || error == CA_ERROR_NOTFOUND ||
           error == CA_ERROR_NOTSUPPORTED || error == CA_ERROR_ACCESS || error == CA_ERROR_IO ||
           error == CA_ERROR_TOOBIG;
}

} // namespace

// The worker's state is shared with its thread, so that the thread can outlive a QtSound
// whose destructor did not wait for a server that hangs.
struct QtSound::Worker {
    struct Request {
        bool play;
        QByteArray pathBytes;
        QByteArray eventId;
        std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<Request> queue;
    bool quit = false;
    bool done = false;
    // Set by the thread when the library refused a file the check let through.
    std::atomic<bool> rejected{false};
    QByteArray appName;
    QByteArray appId;
    std::thread thread;

    void post(Request request) {
        {
            const std::lock_guard lock(mutex);
            if (queue.size() >= MaxQueued)
                queue.pop_front();
            queue.push_back(std::move(request));
        }
        wake.notify_one();
    }

    static void run(std::shared_ptr<Worker> self) {
        ca_context* context = nullptr;
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->quit || !self->queue.empty(); });
            if (self->quit)
                break;
            Request request = std::move(self->queue.front());
            self->queue.pop_front();
            lock.unlock();
            self->serve(context, request);
            lock.lock();
        }
        lock.unlock();
        if (context)
            ca_context_destroy(context);
        {
            const std::lock_guard done(self->mutex);
            self->done = true;
        }
        self->finished.notify_all();
    }

    bool open(ca_context*& context) {
        if (context)
            return true;
        if (ca_context_create(&context) < 0) {
            context = nullptr;
            return false;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, appName.constData(),
                                CA_PROP_APPLICATION_ID, appId.constData(), nullptr);
        if (ca_context_open(context) < 0) {
            ca_context_destroy(context);
            context = nullptr;
            return false;
        }
        return true;
    }

    int send(ca_context* context, const Request& request, const char* cache) {
        if (!request.play)
            return ca_context_cache(context, CA_PROP_EVENT_ID, request.eventId.constData(),
                                    CA_PROP_MEDIA_FILENAME, request.pathBytes.constData(), nullptr);
        return ca_context_play(context, 0, CA_PROP_EVENT_ID, request.eventId.constData(),
                               CA_PROP_MEDIA_FILENAME, request.pathBytes.constData(),
                               CA_PROP_CANBERRA_CACHE_CONTROL, cache, nullptr);
    }

    void serve(ca_context*& context, const Request& request) {
        if (request.play && std::chrono::steady_clock::now() - request.made > MaxDelay)
            return;
        // A connection that broke (the server went away, perhaps to come back) fails the
        // first call; one fresh connection decides whether the server is there now.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!open(context))
                return;
            // The sample stays in the server's cache, so later plays cost one short message.
            int result = send(context, request, "permanent");
            if (result == CA_ERROR_TOOBIG && request.play)
                result = send(context, request, "never");
            if (result >= 0)
                return;
            if (isFileError(result)) {
                if (request.play)
                    rejected = true;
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
    m_worker->quit = true;
    m_worker->wake.notify_one();
    // A server that hangs must not hold up the end of the program: the thread is then left
    // to finish on its own, with the state it shares.
    if (m_worker->finished.wait_for(lock, std::chrono::milliseconds(500),
                                    [this] { return m_worker->done; })) {
        lock.unlock();
        m_worker->thread.join();
    } else {
        lock.unlock();
        m_worker->thread.detach();
    }
}

bool QtSound::load(const QString& path) {
    if (m_loaded && m_loadedPath == path)
        return m_usable && !(m_worker && m_worker->rejected);
    m_loaded = true;
    m_loadedPath = path;
    m_usable = false;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fileData = file.readAll();
    if (!parseWave(fileData))
        return false;
    m_usable = true;
    // The server's cache is shared by every program: the name says which sound it holds.
    m_eventId =
        "zoraki-j-" + QCryptographicHash::hash(fileData, QCryptographicHash::Sha1).toHex().left(16);
    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        m_worker->appName = QApplication::applicationName().toUtf8();
        m_worker->appId = QApplication::desktopFileName().toUtf8();
        m_worker->thread = std::thread(&Worker::run, m_worker);
    }
    m_worker->rejected = false;
    m_path = QFile::encodeName(info.absoluteFilePath());
    m_worker->post({false, m_path, m_eventId});
    return true;
}

void QtSound::preload(const QString& path) {
    load(path);
}

void QtSound::play(const QString& path) {
    if (!load(path)) {
        ++m_beeps;
        QApplication::beep();
        return;
    }
    m_worker->post({true, m_path, m_eventId});
}

} // namespace platform
