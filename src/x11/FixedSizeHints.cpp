// SPDX-License-Identifier: MIT
#include "FixedSizeHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// WM_SIZE_HINTS (ICCCM 4.1.2.3): 18 32-bit fields, the first the flags.
constexpr int HINT_FIELDS = 18;
// Each of these bits in the flags field says that the matching size fields hold a value.
constexpr quint32 P_MIN_SIZE = 1u << 4;
constexpr quint32 P_MAX_SIZE = 1u << 5;
constexpr quint32 P_RESIZE_INC = 1u << 6;
constexpr quint32 P_BASE_SIZE = 1u << 8;
// Indexes of the widths; each height follows its width, so the minimum height is field 6.
constexpr int FIELD_MIN_W = 5, FIELD_MAX_W = 7, FIELD_INC_W = 9, FIELD_BASE_W = 15;

// Reads the window's size hints, takes out the increment and the base size, and writes the whole
// property back with the other fields as they were read. A window whose minimum and maximum differ
// is left alone.
void stripHints(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, HINT_FIELDS);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return;
    std::array<quint32, HINT_FIELDS> fields{};
    // The copy below needs all 18 fields of 4 bytes, 72 bytes in all; an absent or shorter
    // property fails this test and is left as it is.
    const bool read = reply->format == 32 &&
                      xcb_get_property_value_length(reply) == int(sizeof(quint32) * HINT_FIELDS);
    if (read)
        std::memcpy(fields.data(), xcb_get_property_value(reply), sizeof(quint32) * HINT_FIELDS);
    std::free(reply);
    if (!read)
        return;
    quint32& flags = fields[0];
    const bool fixed = (flags & P_MIN_SIZE) && (flags & P_MAX_SIZE) &&
                       fields[FIELD_MIN_W] == fields[FIELD_MAX_W] &&
                       fields[FIELD_MIN_W + 1] == fields[FIELD_MAX_W + 1];
    // With neither flag set there is nothing to write, so a later expose costs only the read.
    if (!fixed || (flags & (P_RESIZE_INC | P_BASE_SIZE)) == 0)
        return;
    // Flags of 0x170 (both limits, increment and base size) become 0x30, the two limits alone.
    flags &= ~(P_RESIZE_INC | P_BASE_SIZE);
    fields[FIELD_INC_W] = fields[FIELD_INC_W + 1] = 0;
    fields[FIELD_BASE_W] = fields[FIELD_BASE_W + 1] = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, HINT_FIELDS, fields.data());
    xcb_flush(connection);
}

// Qt writes the hints when it maps the window: they are put right once it is exposed.
class HintsWatch final : public QObject {
public:
    HintsWatch(QWidget* window, xcb_connection_t* connection)
        : QObject(window), m_window(window), m_connection(connection) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::WinIdChange)
            watch();
        else if (watched == m_window && event->type() == QEvent::Show)
            watch();
        else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed())
            stripHints(m_connection, xcb_window_t(m_handle->winId()));
        // The events are only observed; returning false lets them reach their receiver.
        return false;
    }

private:
    // The QWindow may not exist yet when the watcher is made, so it is picked up on Show or
    // WinIdChange. A handle already being watched is skipped, and a new one takes its place.
    void watch() {
        QWindow* handle = m_window->windowHandle();
        if (handle == nullptr || handle == m_handle)
            return;
        m_handle = handle;
        handle->installEventFilter(this);
    }

    QWidget* m_window;
    // Used only while it is the object whose event is being filtered, so it exists at that moment.
    QWindow* m_handle = nullptr;
    xcb_connection_t* m_connection;
};

} // namespace

void advertiseFixedSizeOnly(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb" || x11 == nullptr || x11->connection() == nullptr)
        return;
    // The window becomes the watcher's parent and deletes it.
    new HintsWatch(window, x11->connection());
}

} // namespace platform
