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

QAccessibleInterface* NoticeFactory(const QString& strClass, QObject* object) {
    if (strClass == QLatin1StringView(NoticeWidget::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    static const bool bolFactory = [] {
        QAccessible::installFactory(NoticeFactory);
        return true;
    }();
    Q_UNUSED(bolFactory);
    m_notice = new NoticeWidget(window);
    m_notice->hide();
    window->installEventFilter(this);
}

Announcer::~Announcer() = default;

void Announcer::Announce(const QString& strText) {
    if (strText.isEmpty())
        return;
    if (m_window && !m_window->isActiveWindow()) {
        m_strHeld = strText;
        return;
    }
    m_strHeld.clear();
    Tell(strText);
}

void Announcer::Tell(const QString& strText) {
    if (m_notice) {
        // Hidden first, so that showing it is a change that the screen reader is told of.
        // With no assistive technology listening that change tells no one, and each show
        // costs a round trip to the X server (Qt asks where the pointer is): it is shown once.
        const bool bolListening = s_fnListening ? s_fnListening() : QAccessible::isActive();
        if (bolListening)
            m_notice->hide();
        m_notice->setAccessibleName(strText);
        if (bolListening || m_notice->isHidden())
            m_notice->show();
    }
    emit Announced(strText);
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowActivate && !m_strHeld.isEmpty())
        Tell(std::exchange(m_strHeld, QString()));
    return QObject::eventFilter(watched, event);
}

} // namespace accessibility

#include "Announcer.moc"
