// SPDX-License-Identifier: MIT
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <utility>

namespace accessibility {

namespace {

class NoticeWidget final : public QWidget {
    Q_OBJECT
public:
    explicit NoticeWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("announcement"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
    }
};

QAccessibleInterface* noticeFactory(const QString& className, QObject* object) {
    if (className == QLatin1StringView(NoticeWidget::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    static const bool factory = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    Q_UNUSED(factory);
    m_notice = new NoticeWidget(window);
    m_notice->hide();
    window->installEventFilter(this);
}

Announcer::~Announcer() = default;

void Announcer::announce(const QString& text) {
    if (text.isEmpty())
        return;
    if (m_window && !m_window->isActiveWindow()) {
        m_held = text;
        return;
    }
    m_held.clear();
    tell(text);
}

void Announcer::tell(const QString& text) {
    if (m_notice) {
        // Hidden first, so that showing it is a change that the screen reader is told of.
        // With no assistive technology listening that change tells no one, and each show
        // costs a round trip to the X server (Qt asks where the pointer is): it is shown once.
        const bool listening = s_listening ? s_listening() : QAccessible::isActive();
        if (listening)
            m_notice->hide();
        m_notice->setAccessibleName(text);
        if (listening || m_notice->isHidden())
            m_notice->show();
    }
    emit announced(text);
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowActivate && !m_held.isEmpty())
        tell(std::exchange(m_held, QString()));
    return QObject::eventFilter(watched, event);
}

} // namespace accessibility

#include "Announcer.moc"
