// SPDX-License-Identifier: MIT
// A protocol of the tests' own, to show what adding one takes: this file and one row in the
// registry. It shows what it is sent and answers it in capitals.
#ifndef TESTPROTOCOL_H
#define TESTPROTOCOL_H

#include "hd44780module.h"
#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"
#include "protocols/textfirmware.h"
#include "uHD44780.h"

namespace DotrelLcd {

class TestProtocol : public ModuleProtocol
{
public:
    TestProtocol(uDotrel::Hd44780Module *module, QObject *parent)
        : ModuleProtocol(module, nullptr, parent)
    {
        TextFirmware::powerOn(module->controllers());
    }
    static ModuleProtocol *create(const ProtocolSetup &setup)
    {
        return new TestProtocol(setup.module, setup.parent);
    }

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override
    {
        effects.text(bytes);
        return bytes.toByteArray().toUpper();
    }
    void carryOut(const Effects::Item &item) override
    {
        for (char byte : item.bytes)
            controller()->WriteData(quint8(byte));
    }
};

} // namespace DotrelLcd

#endif // TESTPROTOCOL_H
