// SPDX-License-Identifier: MIT
#ifndef REGISTRY_H
#define REGISTRY_H

#include "protocols/protocolinfo.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace DotrelLcd {

// Every protocol the module speaks, one row each: the network's ethlcd first, then those of
// the serial line, in the order --help lists them.
const QList<ProtocolInfo> &protocols();
// The row of the protocol --protocol calls \a name; null if there is none.
const ProtocolInfo *protocolNamed(QAnyStringView name);
// The names of the serial line's protocols, as --protocol takes them.
QStringList serialProtocolNames();

// Empty if a module speaking \a protocol comes with \a columns x \a rows cells, else a one-line
// message naming the sizes it does come in.
QString sizeProblem(const ProtocolInfo &protocol, int columns, int rows);
// Whether a module speaking \a protocol at that size has keys its client hears.
bool hasKeys(const ProtocolInfo &protocol, int columns, int rows);

} // namespace DotrelLcd

#endif // REGISTRY_H
