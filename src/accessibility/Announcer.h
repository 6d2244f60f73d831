// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace accessibility {

// Tells a screen reader a short message, such as the confirmation of a command. Qt 6.4 has
// no announcement event, and Orca drops name changes of labels; what it does speak is an
// object of the notification role that appears. So the message becomes the name of a
// notification of no size inside the window, shown anew for each message. A message given
// while the window is not active (being built, a dialog over it) is told once it is active
// again; only the latest one is kept.
class Announcer : public QObject {
    Q_OBJECT
public:
    explicit Announcer(QWidget* window, QObject* parent = nullptr);
    ~Announcer() override;

    void announce(const QString& text);

    // The object that carries the messages, for tests.
    QWidget* notice() const { return m_notice; }
    // Whether assistive technology listens; unset: QAccessible::isActive(). For tests.
    static inline std::function<bool()> s_listening;

signals:
    // A message was handed to assistive technology (or would have been, with none listening).
    void announced(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tell(const QString& text);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_notice;
    QString m_held; // given while the window was not active
};

} // namespace accessibility
