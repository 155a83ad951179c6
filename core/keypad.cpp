// SPDX-License-Identifier: MIT
#include "keypad.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>

#include <array>
#include <atomic>

namespace uDotrel {

// The queue between the window that presses keys and the client that reads them.
class KeypadPrivate
{
public:
    std::array<quint8, Keypad::Capacity> m_ring = {};
    // Head and tail count up freely and wrap at 2^32; a slot's index is the count modulo Capacity.
    // Equal counts mean an empty ring and a difference of Capacity a full one, so no slot is given
    // up to tell the two apart.
    std::atomic<quint32> m_head{0}; // next to read; only the client's side moves it
    std::atomic<quint32> m_tail{0}; // next to write; only the window's side moves it
    std::atomic<quint8> m_down{0};
    std::atomic<bool> m_repeating{false};
    std::function<void()> m_notifier;
    QTimer *m_repeatTimer = nullptr;
    int m_repeatKey = -1;

    bool push(Keypad::Key key, bool pressed);
};

Keypad::Keypad(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<KeypadPrivate>())
{
    d->m_repeatTimer = new QTimer(this);
    connect(d->m_repeatTimer, &QTimer::timeout, this, [this] {
        // The first timeout comes after RepeatDelay; this shortens the wait for those that follow,
        // until press() starts the timer with the long delay again. The timer runs even with
        // repeating off, so switching it on while a key is held takes effect at the next timeout.
        d->m_repeatTimer->setInterval(RepeatInterval);
        if (d->m_repeatKey >= 0 && isRepeating())
            d->push(Key(d->m_repeatKey), true);
    });
}

Keypad::~Keypad() = default;

quint8 Keypad::downKeys() const
{
    return d->m_down.load(std::memory_order_acquire);
}

void Keypad::setRepeating(bool on)
{
    d->m_repeating.store(on, std::memory_order_relaxed);
}

bool Keypad::isRepeating() const
{
    return d->m_repeating.load(std::memory_order_relaxed);
}

void Keypad::setNotifier(std::function<void()> notifier)
{
    d->m_notifier = std::move(notifier);
}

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
    // A repeat from the keyboard is still reported as handled below, but queues nothing.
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
    const quint8 bit = quint8(1u << key);
    const bool wasDown = downKeys() & bit;
    // Queue first: if the ring is full the key is not marked down, so a later release of it finds
    // no bit and queues no release without a press.
    if (!d->push(key, true))
        return false;
    d->m_down.fetch_or(bit, std::memory_order_acq_rel);
    // Pressing a key that is already down queues another press but neither restarts the repeat
    // delay nor emits keyChanged again.
    if (!wasDown) {
        // The last key pressed is the one that repeats, as on a keyboard.
        d->m_repeatKey = key;
        d->m_repeatTimer->start(RepeatDelay);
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
    d->m_down.fetch_and(quint8(~bit), std::memory_order_acq_rel);
    // Releasing another key leaves the repeat of the last one pressed running.
    if (d->m_repeatKey == key) {
        d->m_repeatTimer->stop();
        d->m_repeatKey = -1;
    }
    Q_EMIT keyChanged(key, false);
    return d->push(key, false);
}

bool KeypadPrivate::push(Keypad::Key key, bool pressed)
{
    const quint32 tail = m_tail.load(std::memory_order_relaxed);
    // Unsigned subtraction survives the wrap: with head at 0xFFFFFFFF and tail at 1 it gives 2
    // events. Capacity divides 2^32, so the slot index also runs on without a jump.
    if (tail - m_head.load(std::memory_order_acquire) >= Keypad::Capacity)
        return false;
    // Down is 3, so its press is stored as 0x83 and its release as 0x03; peek() takes the two
    // parts apart again.
    m_ring[tail % Keypad::Capacity] = quint8(key | (pressed ? 0x80 : 0));
    // The slot is written before this release store, which pairs with the acquire load in peek():
    // a reader that sees the new tail also sees the byte. The notifier follows, so whoever it
    // wakes finds the event.
    m_tail.store(tail + 1, std::memory_order_release);
    if (m_notifier)
        m_notifier();
    return true;
}

bool Keypad::peek(Event &event) const
{
    const quint32 head = d->m_head.load(std::memory_order_relaxed);
    if (head == d->m_tail.load(std::memory_order_acquire))
        return false;
    const quint8 code = d->m_ring[head % Capacity];
    event = {Key(code & 0x7F), bool(code & 0x80)};
    return true;
}

void Keypad::pop()
{
    const quint32 head = d->m_head.load(std::memory_order_relaxed);
    // Without this test a pop on an empty ring would move head past tail, and the ring would then
    // look full.
    if (head != d->m_tail.load(std::memory_order_acquire))
        d->m_head.store(head + 1, std::memory_order_release);
}

void Keypad::clear()
{
    d->m_head.store(d->m_tail.load(std::memory_order_acquire), std::memory_order_release);
}

quint32 Keypad::queued() const
{
    return d->m_tail.load(std::memory_order_acquire) - d->m_head.load(std::memory_order_acquire);
}

} // namespace uDotrel
