// SPDX-License-Identifier: MIT
#ifndef PROTOCOLINFO_H
#define PROTOCOLINFO_H

#include <QtCore/QList>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace uDotrel {
class Hd44780Module;
class Keypad;
}

namespace DotrelLcd {

class ModuleProtocol;
struct ProtocolInfo;

// A module of a family as it is sold.
struct ModelSize
{
    int columns;
    int rows;
    const char *model;
};

// The bytes by which a serial adapter in front of a bare HD44780 tells instructions, characters
// and its own settings apart from the characters for the controller; -1 where it has none.
struct AdapterBytes
{
    int instruction = 0xFE; // the next byte is an instruction
    int characterFirst = -1; // a byte in this range: the next byte is a character
    int characterLast = -1;
    int backlightLevel = -1; // the next byte is the backlight's level
    int backlightOn = -1; // the backlight, at once
    int backlightOff = -1;
    int reservedFirst = -1; // the adapter's own bytes, which show nothing
    int reservedLast = -1;
    int backlightOnInstruction = -1; // instructions the adapter takes for itself
    int backlightOffInstruction = -1;
    int keyPollInstruction = -1;
};

// What a protocol is made with.
struct ProtocolSetup
{
    uDotrel::Hd44780Module *module;
    uDotrel::Keypad *keypad; // null: no key is ever pressed
    const ProtocolInfo *info;
    QObject *parent;
};

// One row of the registry: everything the program knows of a protocol.
struct ProtocolInfo
{
    enum class Line { Network, Serial };

    const char *name; // as --protocol spells it
    const char *title; // for people
    Line line;
    // The modules the family comes in; empty: any HD44780 module with one controller.
    QList<ModelSize> sizes;
    // Whether a module of that size has keys its client hears; null: none ever.
    bool (*hasKeys)(int columns, int rows);
    // Whether a held key is sent again and again.
    bool repeatsKeys;
    AdapterBytes adapter;
    ModuleProtocol *(*create)(const ProtocolSetup &setup);
};

} // namespace DotrelLcd

#endif // PROTOCOLINFO_H
