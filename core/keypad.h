// SPDX-License-Identifier: MIT
#ifndef KEYPAD_H
#define KEYPAD_H

#include "dotrelcore_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QEvent;
class QTimer;
QT_END_NAMESPACE

namespace uDotrel {

class KeypadPrivate;

// The module's six keys. Buttons, a display's keyboard focus and scripts press and release them
// on the window's thread; the protocol on the line takes the presses and releases in order, on
// whatever single thread answers the client, and may ask which keys are down. Between the two
// sits a fixed ring of events that neither side locks: a flood of presses fills it and the rest
// is refused, so memory stays bounded and nothing queued is lost or read twice.
class DOTREL_CORE_EXPORT Keypad : public QObject
{
    Q_OBJECT

public:
    enum Key : int { Left, Right, Up, Down, Enter, Escape };
    Q_ENUM(Key)
    static constexpr int KeyCount = 6;

    struct Event
    {
        Key key;
        bool pressed; // false: released
    };

    // Events waiting for the client at most: 32 KB, room for 16,384 presses with their releases.
    static constexpr quint32 Capacity = 32768;
    // A held key repeats after this long, then this often, when the protocol asks for it.
    static constexpr int RepeatDelay = 500;
    static constexpr int RepeatInterval = 200;

    explicit Keypad(QObject *parent = nullptr);
    ~Keypad() override;

    // "Left", "escape", ...: any case. False if \a name is no key.
    static bool keyFromName(QStringView name, Key &key);
    static QString nameOf(Key key);
    // The keyboard's arrows, Return/Enter and Escape. False for any other Qt::Key.
    static bool keyFromKeyboard(int keyboardKey, Key &key);

    // Presses or releases the key a key event names; true if it names one (the event is then the
    // keypad's, even a repeat, which is dropped: a held key repeats only as the module repeats it).
    bool handleKeyEvent(const QEvent *event);

    // The window's side. False when the ring is full and the event is dropped.
    bool press(Key key);
    bool release(Key key);
    // Bit k set while key k is down; any thread.
    quint8 downKeys() const;

    // Whether a held key sends its press again and again (Matrix Orbital's typematic mode); any
    // thread.
    void setRepeating(bool on);
    bool isRepeating() const;

    // Called after each event that enters the ring, on the window's thread, so that the side
    // that sends keys unasked can wake.
    void setNotifier(std::function<void()> notifier);

    // The client's side, one thread at a time: the oldest event, if any, then its removal.
    bool peek(Event &event) const;
    void pop();
    // Forgets every event waiting.
    void clear();
    quint32 queued() const;

Q_SIGNALS:
    // A key went down or up, for the buttons to show it.
    void keyChanged(uDotrel::Keypad::Key key, bool down);

private:
    std::unique_ptr<KeypadPrivate> d;
};

} // namespace uDotrel

#endif // KEYPAD_H
