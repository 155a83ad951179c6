#include "serialprotocol.h"

#include "uHD44780.h"

void SerialProtocol::powerOn(uDotrel::THD44780 *controller)
{
    for (quint8 instruction : {quint8(0x38), quint8(0x0C), quint8(0x06), quint8(0x01)})
        controller->WriteInstruction(instruction);
}

quint8 SerialProtocol::cellAddress(int row, int column, int columns)
{
    return quint8((row % 2) * 0x40 + (row / 2) * columns + column);
}

quint8 SerialProtocol::nextAddress(quint8 address)
{
    if (address == 0x27)
        return 0x40;
    if (address >= 0x67)
        return 0x00;
    return quint8(address + 1);
}
