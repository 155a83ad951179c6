// SPDX-License-Identifier: MIT
#include "keypad.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>

namespace uDotrel {

// Turns key presses and releases, from direct calls or keyboard events, into bytes in a ring that
// a client empties with peek and then pop. press and release keep a mask of held keys, and the
// last key pressed repeats through the timer until it is released. push alone advances m_tail,
// while pop and clear move m_head, so the scheme needs one writer and one reader. The release
// store of m_tail comes after the byte is written, so a reader that sees the new tail also sees
// the byte.
Keypad::Keypad(QObject *parent)
    : QObject(parent)
    , m_repeatTimer(new QTimer(this))
{
    connect(m_repeatTimer, &QTimer::timeout, this, &Keypad::repeat);
}

Keypad::~Keypad() = default;

bool Keypad::keyFromName(QStringView name, Key &key)
{
    const QMetaEnum keys = QMetaEnum::fromType<Key>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        if (name.compare(QLatin1String(keys.key(i)), Qt::CaseInsensitive) == 0) {
            key = Key(keys.value(i));
            return true;
        }
    }
    return false;
}

QString Keypad::nameOf(Key key)
{
    return QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(key));
}

bool Keypad::keyFromKeyboard(int keyboardKey, Key &key)
{
    switch (keyboardKey) {
    case Qt::Key_Left:
        key = Left;
        return true;
    case Qt::Key_Right:
        key = Right;
        return true;
    case Qt::Key_Up:
        key = Up;
        return true;
    case Qt::Key_Down:
        key = Down;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = Enter;
        return true;
    case Qt::Key_Escape:
        key = Escape;
        return true;
    default:
        return false;
    }
}

bool Keypad::handleKeyEvent(const QEvent *event)
{
    const bool pressed = event->type() == QEvent::KeyPress;
    if (!pressed && event->type() != QEvent::KeyRelease)
        return false;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    Key key;
    if (!keyFromKeyboard(keyEvent->key(), key))
        return false;
    // Keyboard auto-repeat is consumed without being queued, because m_repeatTimer makes the
    // repeats itself.
    if (!keyEvent->isAutoRepeat()) {
        if (pressed)
            press(key);
        else
            release(key);
    }
    return true;
}

bool Keypad::press(Key key)
{
    // One bit for each key in a byte, so key values must stay within 0 to 7.
    const quint8 bit = quint8(1u << key);
    const bool wasDown = downKeys() & bit;
    if (!push(key, true))
        return false;
    m_down.fetch_or(bit, std::memory_order_acq_rel);
    if (!wasDown) {
        // The last key pressed is the one that repeats, as on a keyboard.
        m_repeatKey = key;
        m_repeatTimer->start(RepeatDelay);
        Q_EMIT keyChanged(key, true);
    }
    return true;
}

bool Keypad::release(Key key)
{
    const quint8 bit = quint8(1u << key);
    if (!(downKeys() & bit))
        return true;
    // The key is up whether or not the client hears of it: a full ring must not leave it held.
    m_down.fetch_and(quint8(~bit), std::memory_order_acq_rel);
    if (m_repeatKey == key) {
        m_repeatTimer->stop();
        m_repeatKey = -1;
    }
    Q_EMIT keyChanged(key, false);
    // False here means the client missed the release, though the key is already up.
    return push(key, false);
}

void Keypad::repeat()
{
    // The first timeout comes after RepeatDelay; from then on the shorter or longer RepeatInterval
    // applies until press starts the timer again.
    m_repeatTimer->setInterval(RepeatInterval);
    if (m_repeatKey >= 0 && isRepeating())
        push(Key(m_repeatKey), true);
}

bool Keypad::push(Key key, bool pressed)
{
    const quint32 tail = m_tail.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the fill even after the counters wrap: tail 2 and head 4294967295
    // make 3.
    if (tail - m_head.load(std::memory_order_acquire) >= Capacity)
        return false;
    // Bit 7 marks a press: key 3 is stored as 0x83 when pressed and 0x03 when released, and peek
    // splits it again.
    m_ring[tail % Capacity] = quint8(key | (pressed ? 0x80 : 0));
    m_tail.store(tail + 1, std::memory_order_release);
    if (m_notifier)
        m_notifier();
    return true;
}

bool Keypad::peek(Event &event) const
{
    const quint32 head = m_head.load(std::memory_order_relaxed);
    if (head == m_tail.load(std::memory_order_acquire))
        return false;
    const quint8 code = m_ring[head % Capacity];
    event = {Key(code & 0x7F), bool(code & 0x80)};
    return true;
}

void Keypad::pop()
{
    const quint32 head = m_head.load(std::memory_order_relaxed);
    if (head != m_tail.load(std::memory_order_acquire))
        m_head.store(head + 1, std::memory_order_release);
}

void Keypad::clear()
{
    // Drops what is queued by catching up with the tail; held keys stay held.
    m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release);
}

quint32 Keypad::queued() const
{
    return m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_acquire);
}

} // namespace uDotrel
