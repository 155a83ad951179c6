// SPDX-License-Identifier: MIT
#ifndef TEXTFIRMWARE_H
#define TEXTFIRMWARE_H

#include "protocols/moduleprotocol.h"

#include <QtCore/QByteArray>

namespace uDotrel {
class Hd44780Module;
class THD44780;
}

namespace DotrelLcd {

// What the firmware of a text module (Matrix Orbital, LCDTerm, Crystalfontz) does between its
// commands and its controllers: it knows which cell each DDRAM address shows, keeps a copy of
// the visible cells for scrolling, and sends the controllers the instructions and data that
// put a character in a cell.
//
// Where a controller's address counter stands is always read back from the controller, never
// worked out: the host may have changed the entry mode or the line count behind the firmware's
// back, and a guess that goes wrong makes a later write land elsewhere depending on how the
// bytes were split.
class TextFirmware
{
public:
    static constexpr quint8 Blank = 0x20;
    static constexpr int CellHeight = 8;

    // A place in the controllers' memory.
    struct Address
    {
        int controller = 0;
        quint8 ddram = 0;
        bool operator==(const Address &other) const
        {
            return controller == other.controller && ddram == other.ddram;
        }
        bool operator!=(const Address &other) const { return !(*this == other); }
    };

    explicit TextFirmware(uDotrel::Hd44780Module *module);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int controllerCount() const { return int(m_controllers.size()); }
    uDotrel::THD44780 *controller(int index) const { return m_controllers.at(index); }

    // Sets every controller up as the firmware does at power-on: two lines, 5 x 8 dots, display
    // on without a cursor, moving right, cleared.
    void powerOn();
    // The same for a module whose firmware keeps nothing else: a bare controller's adapter.
    static void powerOn(const QList<uDotrel::THD44780 *> &controllers);

    // The address of a cell: rows alternate between the controller's two lines, and rows 2 and 3
    // continue rows 0 and 1; with two controllers, the lower half's rows are the second's.
    Address addressOf(int row, int column) const;
    // The cell \a address shows; false if it shows none.
    bool cellOf(Address address, int &row, int &column) const;

    // Where \a controller's address counter stands in DDRAM, as it says; -1 while it points
    // into CGRAM.
    int counter(int controller) const;
    // Sets the address counter to \a address unless it stands there already.
    void moveTo(Address address);
    // Writes \a code at \a address; the counter moves on as the controller moves it.
    void write(Address address, quint8 code);
    void writeCell(int row, int column, quint8 code);
    // Moves \a controller's counter one step in its own order and returns where it went.
    Address step(Address from, bool forward);

    // Every row moves up one; the last is blank.
    void scrollUp();
    // Clears every controller and the copy of the cells.
    void clear();
    // Loads custom character \a code (0-7) into every controller, so that it shows on every row.
    void defineCharacter(int code, const quint8 rows[CellHeight]);
    void instructAll(quint8 instruction);

    // The glass as the firmware drives it: the backlight, its brightness (0-255) and the
    // contrast (0-255, 128 the panel's own).
    static Look look(bool backlight, int brightness, int contrast);

private:
    Address placeOf(int row, int column) const;

    uDotrel::Hd44780Module *m_module;
    QList<uDotrel::THD44780 *> m_controllers; // the module's, which never change
    int m_columns;
    int m_rows;
    int m_rowsPerController;
    QByteArray m_cells; // what the visible cells hold
    // Both ways between cells and addresses, worked out once: a character is written at a time.
    QList<Address> m_addressOfCell; // by row * columns + column
    // By controller * 128 + address: row << 16 | column, or -1 where no cell shows.
    QList<int> m_cellOfAddress;
};

} // namespace DotrelLcd

#endif // TEXTFIRMWARE_H
