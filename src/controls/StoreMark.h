// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVarLengthArray>

class QWidget;
class QWindow;

namespace platform {

// The rectangles of a window that its backing store holds as painted for Qt's next flush
// that reaches them. Qt's xcb backing store without MIT-SHM uploads to its server-side
// pixmap only what was painted between a beginPaint and an endPaint since its last flush
// there; a read-out that puts its pixels straight onto the window must have them in that
// account, or an expose copies old digits from the pixmap. A rectangle marked once stays
// there until Qt flushes the window; every flush of Qt's starts from an update request or
// an expose of the window (a repaint sends the request at once), which this watches: then
// the marks are forgotten and the next paint straight into the window marks its rectangle
// again. Only what was painted is marked: elsewhere the image may be older than the pixmap
// (Qt moves a widget by a copy within the pixmap). One per top-level widget, its child.
class StoreMark : public QObject {
    Q_OBJECT
public:
    // The one of a top-level widget, made on first use.
    static StoreMark* of(QWidget* window);

    // Whether windowRect (in the window's coordinates) is marked as painted.
    bool holds(const QRect& windowRect);
    // windowRect was painted between a beginPaint and an endPaint over it.
    void add(const QRect& windowRect);
    void forget() { m_rects.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StoreMark(QWidget* window);
    // The platform window comes and goes with the widget's native window.
    void followHandle();

    static constexpr qsizetype MAX_RECTS = 8;
    QWidget* m_window; // the parent of this mark
    QPointer<QWindow> m_handle;
    QVarLengthArray<QRect, MAX_RECTS> m_rects;
};

} // namespace platform
