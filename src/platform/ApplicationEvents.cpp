// SPDX-License-Identifier: MIT
#include "ApplicationEvents.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace platform {

ApplicationEvents* ApplicationEvents::instance() {
    // One per application object: a test's second application gets a filter of its own.
    static QPointer<ApplicationEvents> instance;
    if (!instance) {
        instance = new ApplicationEvents;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

int ApplicationEvents::watch(std::initializer_list<QEvent::Type> types, Handler handler) {
    ApplicationEvents* self = instance();
    auto entry = std::make_shared<Entry>();
    entry->id = self->m_nextId++;
    for (QEvent::Type type : types) {
        if (type >= 0 && type < TYPES)
            entry->types.set(size_t(type));
    }
    entry->handler = std::move(handler);
    self->m_entries.push_back(std::move(entry));
    self->update();
    return self->m_entries.back()->id;
}

void ApplicationEvents::unwatch(int id) {
    if (QCoreApplication::instance() == nullptr)
        return; // gone with the application
    ApplicationEvents* self = instance();
    std::erase_if(self->m_entries, [id](const auto& e) { return e->id == id; });
    self->update();
}

void ApplicationEvents::update() {
    m_watched.reset();
    for (const auto& e : m_entries)
        m_watched |= e->types;
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
    const int type = event->type();
    if (type >= TYPES || !m_watched.test(size_t(type)))
        return false; // every frame's events end here
    // A handler may add or remove handlers, itself included, and send events that come
    // back here: walk a snapshot, each entry kept alive until its call returns.
    const std::vector<std::shared_ptr<const Entry>> entries = m_entries;
    for (const auto& e : entries) {
        if (!e->types.test(size_t(type)))
            continue;
        const bool stillWatching =
            std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& o) { return o == e; });
        if (stillWatching && e->handler(watched, event))
            return true;
    }
    return false;
}

} // namespace platform
