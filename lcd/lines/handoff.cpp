// SPDX-License-Identifier: MIT
#include "lines/handoff.h"

#include "protocols/moduleprotocol.h"

#include <QtCore/QTimer>

namespace DotrelLcd {

HandOff::HandOff(ModuleProtocol *protocol, int applyInterval, QObject *parent)
    : QObject(parent)
    , m_protocol(protocol)
    , m_applyTimer(new QTimer(this))
{
    m_applyTimer->setSingleShot(true);
    m_applyTimer->setTimerType(Qt::PreciseTimer);
    m_applyTimer->setInterval(applyInterval);
    connect(m_applyTimer, &QTimer::timeout, this, &HandOff::applyHandedOver);
}

HandOff::~HandOff()
{
    close();
}

std::optional<QByteArray> HandOff::take(QByteArrayView bytes)
{
    Effects effects;
    QByteArray answers = m_protocol->take(bytes, effects);
    if (effects.isEmpty())
        return answers;
    // Handed over before the answers go, so that by the time a client holds an answer, what it
    // asked for is on its way to the screen ahead of anything it does next.
    bool post = false;
    {
        std::unique_lock lock(m_mutex);
        m_drained.wait(lock, [this] { return !m_open || m_effects.size() < MaxQueued; });
        if (!m_open)
            return std::nullopt;
        m_effects += effects;
        // A wake-up when the timer is not running, or when much has piled up for it.
        post = !m_applyPosted && (!m_applyTicking || m_effects.size() >= SliceBytes);
        m_applyPosted = m_applyPosted || post;
    }
    if (post)
        QMetaObject::invokeMethod(this, &HandOff::applyHandedOver, Qt::QueuedConnection);
    return answers;
}

QByteArray HandOff::unasked(int max)
{
    return m_protocol->unasked(max);
}

void HandOff::open()
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
}

void HandOff::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    m_drained.notify_all();
}

void HandOff::applyHandedOver()
{
    Effects effects;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(effects, m_effects);
        m_applyPosted = false;
        m_applyTicking = !effects.isEmpty() && m_open && m_applyTimer->interval() > 0;
    }
    m_drained.notify_all();
    if (m_applyTicking && !m_applyTimer->isActive())
        m_applyTimer->start();
    if (effects.isEmpty())
        return;
    m_protocol->apply(effects);
    Q_EMIT applied();
}

qsizetype HandOff::queuedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_effects.size();
}

} // namespace DotrelLcd
