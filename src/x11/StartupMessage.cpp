// SPDX-License-Identifier: MIT
#include "StartupMessage.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Broadcasts a text to the root window as a series of X11 client messages. sendStartupMessage gets
// two atoms through internAtom, each a blocking round trip, then refills one event structure for
// every piece: the first piece carries the begin type, the later ones the continuation type. The
// pieces are queued in order and flushed together at the end.
xcb_atom_t internAtom(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool sendStartupMessage(const QByteArray& message) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return false;
    xcb_connection_t* conn = x11->connection();
    const xcb_atom_t atomBegin = internAtom(conn, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t atomMore = internAtom(conn, "_NET_STARTUP_INFO");
    if (atomBegin == XCB_ATOM_NONE || atomMore == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = root;
    event.type = atomBegin;
    // The terminating NUL is part of the message: listeners join pieces until they meet it.
    const qsizetype length = message.size() + 1;
    // A message of 45 bytes has length 46 and goes out as pieces of 20, 20 and 6 bytes.
    for (qsizetype sent = 0; sent < length; sent += 20) {
        // Clears what the previous piece left, so a short last piece is padded with zeros.
        std::memset(event.data.data8, 0, sizeof event.data.data8);
        std::memcpy(event.data.data8, message.constData() + sent,
                    size_t(std::min<qsizetype>(length - sent, 20)));
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        event.type = atomMore;
    }
    xcb_flush(conn);
    return true;
}

} // namespace platform
