#ifndef SERIALPROTOCOL_H
#define SERIALPROTOCOL_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QObject>

namespace uDotrel {
class THD44780;
}

// What a module on a serial line does with the bytes it receives: it drives its HD44780 and
// answers some of them. Bytes may arrive in any slices; a command cut short waits for the rest.
class SerialProtocol : public QObject
{
    Q_OBJECT

public:
    enum Kind { MatrixOrbitalKind, LcdTermKind };
    Q_ENUM(Kind)

    using QObject::QObject;

    // Takes the next bytes from the line and returns what the module sends back.
    virtual QByteArray feed(QByteArrayView bytes) = 0;

protected:
    // The module's firmware sets the controller up at power-on: two lines, 5 x 8 dots, display
    // on without a cursor, moving right, cleared.
    static void powerOn(uDotrel::THD44780 *controller);

    // DDRAM address of a cell: rows alternate between the two lines, and rows 2 and 3 continue
    // rows 0 and 1, as on every single-controller module.
    static quint8 cellAddress(int row, int column, int columns);

    // The address the controller's counter moves on to after a write in two-line mode.
    static quint8 nextAddress(quint8 address);
};

#endif // SERIALPROTOCOL_H
