// SPDX-License-Identifier: MIT
#include "ApplicationEvents.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace platform {

ApplicationEvents* ApplicationEvents::Instance() {
    // One per application object: a test's second application gets a filter of its own.
    static QPointer<ApplicationEvents> instance;
    if (!instance) {
        instance = new ApplicationEvents;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

int ApplicationEvents::Watch(std::initializer_list<QEvent::Type> types, Handler fnHandler) {
    ApplicationEvents* self = Instance();
    auto entry = std::make_shared<Entry>();
    entry->intId = self->m_intNextId++;
    for (QEvent::Type type : types) {
        if (type >= 0 && type < TYPES)
            entry->types.set(size_t(type));
    }
    entry->fnHandler = std::move(fnHandler);
    self->m_entries.push_back(std::move(entry));
    self->Update();
    return self->m_entries.back()->intId;
}

void ApplicationEvents::Unwatch(int intId) {
    if (QCoreApplication::instance() == nullptr)
        return; // gone with the application
    ApplicationEvents* self = Instance();
    std::erase_if(self->m_entries, [intId](const auto& e) { return e->intId == intId; });
    self->Update();
}

void ApplicationEvents::Update() {
    m_watched.reset();
    for (const auto& e : m_entries)
        m_watched |= e->types;
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
    const int intType = event->type();
    if (intType >= TYPES || !m_watched.test(size_t(intType)))
        return false; // every frame's events end here
    // A handler may add or remove handlers, itself included, and send events that come
    // back here: walk a snapshot, each entry kept alive until its call returns.
    const std::vector<std::shared_ptr<const Entry>> entries = m_entries;
    for (const auto& e : entries) {
        if (!e->types.test(size_t(intType)))
            continue;
        const bool bolStillWatching =
            std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& o) { return o == e; });
        if (bolStillWatching && e->fnHandler(watched, event))
            return true;
    }
    return false;
}

} // namespace platform
