// SPDX-License-Identifier: MIT
#ifndef HD44780_H
#define HD44780_H

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace uDotrel {

class DotMatrixModel;
class TCharacterMap;
class THD44780;

/*! An HD44780 controller in QML, driving a display model of its own: a DotMatrixDisplay whose
    controller it is shows that model. Like the chip it starts switched off (display off, one
    line, 8-bit bus); a program sends the function set and display control it needs. The chip
    owns the module's size. */
class Hd44780 : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Rom rom READ rom WRITE setRom NOTIFY romChanged FINAL)
    Q_PROPERTY(Variant variant READ variant WRITE setVariant NOTIFY variantChanged FINAL)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool fullCells READ fullCells WRITE setFullCells NOTIFY fullCellsChanged FINAL)

public:
    /*! The character ROMs, as uDotrel::THD44780Rom. */
    enum Rom : int {
        A00,
        A02,
        Ks0073,
        Sed1278f0b,
        St7066u0b,
        WinstarCyrillic,
        Ws0010Ft00,
        Ws0010Ft01,
        Ws0010Ft10,
        Ws0010Ft11
    };
    Q_ENUM(Rom)
    /*! The chips, as uDotrel::THD44780::TVariant. */
    enum Variant : int {
        HD44780,
        WS0010
    };
    Q_ENUM(Variant)

    explicit Hd44780(QObject *parent = nullptr);
    ~Hd44780() override;

    /*! The HD44780's character ROM for codes 16-255 (default A00); text given to print() goes
        through its map. The WS0010 draws from the font table its function set chooses. */
    Rom rom() const;
    void setRom(Rom value);
    /*! The map of the ROM the chip draws from now. */
    const TCharacterMap &characterMap() const;
    /*! The chip (default HD44780); a change powers it on afresh. The WS0010 shows whole cells. */
    Variant variant() const;
    void setVariant(Variant value);
    /*! Columns of the module, 1-255 (default 16). */
    int columns() const;
    void setColumns(int value);
    /*! Rows of the module, 1-255 (default 2). */
    int rows() const;
    void setRows(int value);
    /*! Whether displays show the chip's whole character cell, cursor line included (default false). */
    bool fullCells() const;
    void setFullCells(bool value);

    /*! The model the chip draws into. */
    DotMatrixModel *model() const { return m_model; }

    /*! Writes \a value (0-255) to the instruction register. */
    Q_INVOKABLE void writeInstruction(int value);
    /*! Writes \a value (0-255) to the data register, at the address counter. */
    Q_INVOKABLE void writeData(int value);
    /*! The busy flag in bit 7 and the address counter in bits 6-0. */
    Q_INVOKABLE int readBusyFlagAndAddress() const;
    /*! Back to the state of power-on: display cleared and off, CGRAM zeroed. */
    Q_INVOKABLE void reset();
    /*! Writes \a text through the ROM's character map as data, from the address counter on;
        what the ROM cannot show becomes "?". */
    Q_INVOKABLE void print(const QString &text);

Q_SIGNALS:
    void romChanged();
    void variantChanged();
    void columnsChanged();
    void rowsChanged();
    void fullCellsChanged();
    /*! The ROM the glass draws from changed: by rom, by variant, or by a WS0010's font table. */
    void characterMapChanged();

private:
    void setSize(int columns, int rows);
    void noteShownRom();

    DotMatrixModel *m_model = nullptr;
    THD44780 *m_chip = nullptr;
    int m_shownRom = -1;
};

} // namespace uDotrel

#endif // HD44780_H
