// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

namespace platform {

// Whether a sibling lies above a widget and overlaps it (a widget that paints itself straight
// into the window would paint over it). The answer is kept until something can change it:
// a sibling or the widget moves, resizes, is shown, hidden, raised or lowered, or a child
// comes or goes. Walking every sibling on each frame's paint cost more than the paint's own
// bookkeeping.
class CoverWatch : public QObject {
    Q_OBJECT
public:
    explicit CoverWatch(QWidget* widget);

    bool covered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool walk();

    QWidget* m_widget; // the parent of this watch
    QPointer<QWidget> m_watchedParent;
    std::optional<bool> m_covered;
};

} // namespace platform
