// SPDX-License-Identifier: MIT
#include "CoverWatch.h"

#include <QEvent>
#include <QWidget>

namespace platform {

// Keeps one cached answer that events only clear; covered() walks the siblings again when next
// asked. That walk also installs the filters that report later changes, so before it only the
// widget itself is watched.
CoverWatch::CoverWatch(QWidget* widget) : QObject(widget), m_widget(widget) {
    m_widget->installEventFilter(this);
}

bool CoverWatch::covered() {
    if (!m_covered)
        m_covered = walk();
    return *m_covered;
}

bool CoverWatch::walk() {
    QWidget* parent = m_widget->parentWidget();
    // After a reparent the filter moves to the new parent, which reports children added or
    // removed.
    if (parent != m_watchedParent) {
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = parent;
        if (parent != nullptr)
            parent->installEventFilter(this);
    }
    if (parent == nullptr)
        return false;
    // Every sibling is watched, those below too: one of them may be raised.
    const QRect boxRect = m_widget->geometry();
    // children() runs from bottom to top: with A, the widget, B, only B can cover. A hit doesn't
    // end the loop, or later siblings would go unwatched.
    bool above = false;
    bool covered = false;
    for (QObject* child : parent->children()) {
        if (child == m_widget) {
            above = true;
            continue;
        }
        if (!child->isWidgetType())
            continue;
        child->installEventFilter(this); // once only: a second install moves it to the front
        const auto* sibling = static_cast<const QWidget*>(child);
        // A sibling that is a window has screen coordinates, not the parent's.
        if (above && !sibling->isWindow() && sibling->isVisible() &&
            sibling->geometry().intersects(boxRect))
            covered = true;
    }
    return covered;
}

bool CoverWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
        m_covered.reset();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // Watched siblings report their own children too, which don't change the answer.
        if (watched == m_watchedParent)
            m_covered.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
