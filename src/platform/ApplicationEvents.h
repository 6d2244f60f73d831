// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QObject>
#include <bitset>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

// One event filter on the application for everything that must see events sent to any
// object (dialogs opening, input anywhere in a window, the session's Quit). Every event of
// the application passes the application's filters: one filter that lets the types nobody
// watches through at a glance costs a frame less than one filter per watcher.
class ApplicationEvents : public QObject {
    Q_OBJECT
public:
    // Returns true to stop the event, as an event filter does.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    // Calls handler with every event of these types sent to an object of the main
    // thread, until Unwatch. Handlers are called in the order they were added. Types from
    // QEvent::User on are not watched.
    static int watch(std::initializer_list<QEvent::Type> types, Handler handler);
    // Safe from inside a handler, its own included.
    static void unwatch(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int TYPES = QEvent::User;
    using Types = std::bitset<TYPES>;
    struct Entry {
        int id;
        Types types;
        Handler handler;
    };
    static ApplicationEvents* instance();
    void update();

    std::vector<std::shared_ptr<const Entry>> m_entries;
    Types m_watched; // every entry's types
    int m_nextId = 1;
};

} // namespace platform
