// SPDX-License-Identifier: MIT
#include "protocols/textfirmware.h"

#include "hd44780module.h"
#include "uHD44780.h"

#include <algorithm>

namespace DotrelLcd {

// Translates between cells of the glass and DDRAM addresses, and turns text operations into
// controller instructions. The constructor only fills the two lookup tables from placeOf();
// nothing is sent before powerOn(). Writes go through moveTo() and are mirrored in m_cells, which
// scrollUp() reads back to redraw the glass.
TextFirmware::TextFirmware(uDotrel::Hd44780Module *module)
    : m_module(module)
    , m_controllers(module->controllers())
    , m_columns(module->columns())
    , m_rows(module->rows())
    , m_rowsPerController(m_controllers.size() > 1 ? module->rows() / 2 : module->rows())
    , m_cells(m_columns * m_rows, char(Blank))
    , m_addressOfCell(m_columns * m_rows)
    , m_cellOfAddress(m_controllers.size() * 128, -1)
{
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const Address address = placeOf(row, column);
            m_addressOfCell[row * m_columns + column] = address;
            // Rows past what a controller's 80 bytes reach have no address of their own.
            const int within = row - address.controller * m_rowsPerController;
            const int offset = address.ddram & 0x3F;
            // Both tests are needed: with one controller on 40 x 4, row 2 column 30 gives 70 =
            // 0x46, whose offset 6 is below 40 but not 70, so it can't take the entry of row 1
            // column 6.
            if (offset < 40 && offset == (within / 2) * m_columns + column)
                m_cellOfAddress[address.controller * 128 + address.ddram] = row << 16 | column;
        }
    }
}

TextFirmware::Address TextFirmware::placeOf(int row, int column) const
{
    const int controller = std::clamp(row / m_rowsPerController, 0, controllerCount() - 1);
    const int within = row - controller * m_rowsPerController;
    // On a 20 x 4 with one controller, row 3 column 5 is 0x40 + 20 + 5 = 0x59.
    return {controller, quint8((within % 2) * 0x40 + (within / 2) * m_columns + column)};
}

void TextFirmware::powerOn()
{
    powerOn(m_controllers);
    m_cells.fill(char(Blank));
}

void TextFirmware::powerOn(const QList<uDotrel::THD44780 *> &controllers)
{
    for (quint8 instruction : {quint8(0x38), quint8(0x0C), quint8(0x06), quint8(0x01)})
        for (uDotrel::THD44780 *chip : controllers)
            chip->WriteInstruction(instruction);
}

// A row the glass does not have (a CFA-633's second line on a one-line module) is where the
// controller keeps it all the same.
TextFirmware::Address TextFirmware::addressOf(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return placeOf(row, column);
    return m_addressOfCell.at(row * m_columns + column);
}

bool TextFirmware::cellOf(Address address, int &row, int &column) const
{
    // The mask keeps the index inside the controller's 128 entries; row and column stay untouched
    // when no cell shows.
    const int cell = m_cellOfAddress.at(address.controller * 128 + (address.ddram & 0x7F));
    if (cell < 0)
        return false;
    row = cell >> 16;
    column = cell & 0xFFFF;
    return true;
}

int TextFirmware::counter(int controller) const
{
    const uDotrel::THD44780 *chip = this->controller(controller);
    return chip->CGRAMSelected() ? -1 : chip->AddressCounter();
}

void TextFirmware::moveTo(Address address)
{
    // A counter in CGRAM reads as -1, which equals no address, so the instruction is then always
    // sent; consecutive characters usually need none.
    if (counter(address.controller) != address.ddram)
        controller(address.controller)->WriteInstruction(quint8(0x80 | address.ddram));
}

void TextFirmware::write(Address address, quint8 code)
{
    moveTo(address);
    controller(address.controller)->WriteData(code);
    int row = 0;
    int column = 0;
    // An address off the glass still reaches DDRAM, but has no place in the copy.
    if (cellOf(address, row, column))
        m_cells[row * m_columns + column] = char(code);
}

void TextFirmware::writeCell(int row, int column, quint8 code)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) {
        write(addressOf(row, column), code);
        return;
    }
    const int cell = row * m_columns + column;
    const Address address = m_addressOfCell.at(cell);
    moveTo(address);
    controller(address.controller)->WriteData(code);
    m_cells[cell] = char(code);
}

TextFirmware::Address TextFirmware::step(Address from, bool forward)
{
    moveTo(from);
    // Shifting the cursor leaves the data alone and lets the controller choose the neighbour, such
    // as 0x40 after 0x27 in two-line mode. moveTo() has left CGRAM, so the counter read back is a
    // DDRAM address.
    controller(from.controller)->WriteInstruction(forward ? 0x14 : 0x10);
    return {from.controller, quint8(counter(from.controller))};
}

void TextFirmware::scrollUp()
{
    // Built in full first, because writeCell() changes m_cells during the loop. A single row
    // simply becomes blank.
    const QByteArray cells = m_cells.mid(m_columns) + QByteArray(m_columns, char(Blank));
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            writeCell(row, column, quint8(cells.at(row * m_columns + column)));
}

void TextFirmware::clear()
{
    instructAll(0x01);
    m_cells.fill(char(Blank));
}

void TextFirmware::defineCharacter(int code, const quint8 rows[CellHeight])
{
    for (uDotrel::THD44780 *chip : std::as_const(m_controllers)) {
        // Code 3 gives 0x40 | 0x18 = 0x58, the first of its eight rows. The counter stays in CGRAM
        // afterwards, so text must go through moveTo() before it is written.
        chip->WriteInstruction(quint8(0x40 | (code & 7) << 3));
        for (int row = 0; row < CellHeight; ++row)
            chip->WriteData(rows[row] & 0x1F);
    }
}

void TextFirmware::instructAll(quint8 instruction)
{
    for (uDotrel::THD44780 *chip : std::as_const(m_controllers))
        chip->WriteInstruction(instruction);
}

// Without the backlight the panel dims as far as ethlcd's "off"; brightness dims it on the way.
Look TextFirmware::look(bool backlight, int brightness, int contrast)
{
    Look look;
    look.backlight = backlight ? Look::On : Look::Off;
    // Integer division: brightness 128 gives 50 + 25 = 75, and 255 gives 100.
    look.lightPercent = backlight ? 50 + 50 * brightness / 255 : 50;
    look.contrast = contrast;
    return look;
}

} // namespace DotrelLcd
