// SPDX-License-Identifier: MIT
#include "ClipboardHandOver.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Hands the clipboard over to the X11 clipboard manager and waits for its answer.
// handOverClipboard looks up the atoms and the manager's window with atomOf and selectionOwner,
// each of which blocks for a server reply, then sends a conversion request from a window of its
// own. While a local event loop runs, a ReplyFilter watches the native events and ends the loop
// when the matching notification comes; otherwise a timer ends it.
xcb_atom_t atomOf(xcb_connection_t* conn, const char* nameText) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(conn, 0, uint16_t(std::strlen(nameText)), nameText);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A failed request reads as no owner, so the caller treats it like an absent manager.
xcb_window_t selectionOwner(xcb_connection_t* conn, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

// Ends the wait when the manager's reply to our request arrives.
class ReplyFilter final : public QAbstractNativeEventFilter {
public:
    ReplyFilter(xcb_window_t window, xcb_atom_t selection, QEventLoop& loop)
        : m_window(window), m_selection(selection), m_loop(loop) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, which is how a selection's owner
        // delivers its notification. It is masked off before comparing: 0x9f & 0x7f gives 31,
        // XCB_SELECTION_NOTIFY.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor != m_window || notify->selection != m_selection)
            return false;
        // Remembered apart from the loop's end, because the timeout quits the same loop and
        // handOverClipboard must tell the two cases apart.
        replied = true;
        m_loop.quit();
        return true;
    }

    bool replied = false;

private:
    xcb_window_t m_window;
    xcb_atom_t m_selection;
    // Borrowed: handOverClipboard declares the loop before the filter, so the loop outlives it.
    QEventLoop& m_loop;
};

} // namespace

bool handOverClipboard(int timeoutMs) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!x11 || !clipboard || !(clipboard->ownsClipboard() || clipboard->ownsSelection()))
        return false;
    xcb_connection_t* conn = x11->connection();
    const xcb_atom_t atomManager = atomOf(conn, "CLIPBOARD_MANAGER");
    const xcb_atom_t atomSave = atomOf(conn, "SAVE_TARGETS");
    const xcb_atom_t atomProperty = atomOf(conn, "_ZORAKI_J_SAVE_TARGETS");
    if (atomManager == XCB_ATOM_NONE || atomSave == XCB_ATOM_NONE ||
        selectionOwner(conn, atomManager) == XCB_WINDOW_NONE)
        return false;

    // A window of our own to receive the reply, so that nothing of Qt's takes it.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen)
        return false;
    const xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(conn, window, atomManager, atomSave, atomProperty, XCB_CURRENT_TIME);
    // Pushes the buffered requests out to the server before the wait for their answer begins.
    xcb_flush(conn);

    // The manager asks the clipboard's owner, Qt, for the content while this loop runs;
    // nothing of the user's input is handled any more.
    QEventLoop loop;
    ReplyFilter filter(window, atomManager, loop);
    qGuiApp->installNativeEventFilter(&filter);
    // The loop is the timer's context object, so a timeout still pending when the loop is
    // destroyed is dropped.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    qGuiApp->removeNativeEventFilter(&filter);
    xcb_destroy_window(conn, window);
    xcb_flush(conn);
    return filter.replied;
}

} // namespace platform
