// SPDX-License-Identifier: MIT
#include "protocols/moduleprotocol.h"

#include "hd44780module.h"
#include "uHD44780.h"

namespace DotrelLcd {

// Turns bytes from the line into controller activity in two steps: take() counts and parses them
// into answers plus an effects list, and apply() replays that list through carryOut(), with one
// settle() per batch. feed() chains the two, so the whole slice is parsed before any of it reaches
// a controller.
ModuleProtocol::ModuleProtocol(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad,
                               QObject *parent)
    : QObject(parent)
    , m_module(module)
    , m_keypad(keypad)
{
}

ModuleProtocol::~ModuleProtocol() = default;

QByteArray ModuleProtocol::take(QByteArrayView bytes, Effects &effects)
{
    m_parsedBytes.fetch_add(quint64(bytes.size()), std::memory_order_relaxed);
    return parse(bytes, effects);
}

QByteArray ModuleProtocol::unasked(int)
{
    return {};
}

// The display is drawn once for the whole batch.
void ModuleProtocol::apply(const Effects &effects)
{
    if (effects.isEmpty())
        return;
    const QList<uDotrel::THD44780 *> controllers = m_module->controllers();
    for (uDotrel::THD44780 *each : controllers)
        each->BeginUpdate();
    effects.forEach([this](const Effects::Item &item) { carryOut(item); });
    // Settling before EndUpdate() puts its cursor moves into the same redraw as the batch.
    settle();
    for (uDotrel::THD44780 *each : controllers)
        each->EndUpdate();
}

QByteArray ModuleProtocol::feed(QByteArrayView bytes)
{
    Effects effects;
    const QByteArray answers = take(bytes, effects);
    apply(effects);
    return answers;
}

uDotrel::THD44780 *ModuleProtocol::controller(int index) const
{
    return m_module->controller(index);
}

void ModuleProtocol::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Stored before the signal, so a slot calling look() already sees the new values.
    m_look = look;
    Q_EMIT lookChanged();
}

} // namespace DotrelLcd
