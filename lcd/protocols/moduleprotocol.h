// SPDX-License-Identifier: MIT
#ifndef MODULEPROTOCOL_H
#define MODULEPROTOCOL_H

#include "protocols/effects.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QObject>

#include <atomic>

namespace uDotrel {
class Hd44780Module;
class Keypad;
class THD44780;
}

namespace DotrelLcd {

// How the glass looks: the backlight as the dumps name it, how far it is lit (50-100 %) and the
// contrast (0-255, 128 the module's own).
struct Look
{
    enum Backlight : quint8 { On = 1, Half = 2, Off = 3 };
    Backlight backlight = On;
    int lightPercent = 100;
    int contrast = 128;

    bool operator==(const Look &other) const
    {
        return backlight == other.backlight && lightPercent == other.lightPercent
               && contrast == other.contrast;
    }
    bool operator!=(const Look &other) const { return !(*this == other); }
};

// What a module does with the bytes its line brings, whatever the line. The work is split in
// two halves that run on two threads:
// - on the line's thread, take() frames and parses the bytes, once, into the answers that go
//   back at once, as a module answers however busy its display is, and into effects;
// - on the module's thread, apply() carries the effects out: it alone touches the controllers
//   and the model, as the module's firmware would.
// The parser's state belongs to the first half and the firmware's to the second; neither looks
// at the other's. feed() runs both halves on one thread.
class ModuleProtocol : public QObject
{
    Q_OBJECT

public:
    // Drives \a module's controllers; keys come from \a keypad, which may be null (none ever
    // pressed) and is read on the line's thread.
    ModuleProtocol(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad,
                   QObject *parent = nullptr);
    ~ModuleProtocol() override;

    // The line's thread: the answers to \a bytes, with what they do appended to \a effects.
    // Bytes may arrive in any slices; a command cut short waits for the rest.
    QByteArray take(QByteArrayView bytes, Effects &effects);
    // The line's thread: up to \a max bytes that the module sends unasked (keys), in whole
    // messages.
    virtual QByteArray unasked(int max);

    // The module's thread: carries out \a effects.
    void apply(const Effects &effects);
    // Both halves at once; returns the answers.
    QByteArray feed(QByteArrayView bytes);

    // The glass as the client last set it; the module's thread.
    Look look() const { return m_look; }

    // Bytes the parser has taken since the protocol was made, whichever thread took them.
    quint64 parsedBytes() const { return m_parsedBytes.load(std::memory_order_relaxed); }

Q_SIGNALS:
    void lookChanged();
    // The client asked for a beep; a module without a speaker may ignore it.
    void beepRequested();

protected:
    // The line's half: parse \a bytes, append their effects, return the answers.
    virtual QByteArray parse(QByteArrayView bytes, Effects &effects) = 0;
    // The module's half: one command or one run of text from parse().
    virtual void carryOut(const Effects::Item &item) = 0;
    // After a batch of effects: leave the controllers as the module shows itself between
    // commands (its cursor where the next character goes).
    virtual void settle() {}

    uDotrel::Hd44780Module *module() const { return m_module; }
    uDotrel::THD44780 *controller(int index = 0) const;
    uDotrel::Keypad *keypad() const { return m_keypad; }
    void setLook(const Look &look);

private:
    uDotrel::Hd44780Module *m_module;
    uDotrel::Keypad *m_keypad;
    Look m_look;
    std::atomic<quint64> m_parsedBytes{0};
};

} // namespace DotrelLcd

#endif // MODULEPROTOCOL_H
