// SPDX-License-Identifier: MIT
#include "StoreMark.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

StoreMark* StoreMark::of(QWidget* window) {
    // Asked every frame, mostly for the same window.
    static QPointer<StoreMark> last;
    if (last && last->m_window == window)
        return last;
    auto* mark = window->findChild<StoreMark*>(QString(), Qt::FindDirectChildrenOnly);
    last = mark != nullptr ? mark : new StoreMark(window);
    return last;
}

StoreMark::StoreMark(QWidget* window) : QObject(window), m_window(window) {
    m_window->installEventFilter(this);
    followHandle();
}

void StoreMark::followHandle() {
    QWindow* handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (handle != nullptr)
        handle->installEventFilter(this);
    m_rects.clear();
}

bool StoreMark::holds(const QRect& windowRect) {
    followHandle();
    return std::any_of(m_rects.cbegin(), m_rects.cend(),
                       [&windowRect](const QRect& rect) { return rect.contains(windowRect); });
}

void StoreMark::add(const QRect& windowRect) {
    followHandle();
    if (holds(windowRect))
        return;
    // Those a larger one holds go; a few are enough for the rectangles a running time
    // paints, and a full list starts anew.
    m_rects.removeIf([&windowRect](const QRect& rect) { return windowRect.contains(rect); });
    if (m_rects.size() >= MAX_RECTS)
        m_rects.clear();
    m_rects.push_back(windowRect);
}

bool StoreMark::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest: // before the sync that paints and flushes
    case QEvent::Expose:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PlatformSurface:
    case QEvent::ScreenChangeInternal:
        m_rects.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
