// SPDX-License-Identifier: MIT
#include "hd44780.h"

#include "dotmatrixmodel.h"
#include "uDotrelCharMap.h"
#include "uHD44780.h"

#include <algorithm>

namespace uDotrel {

// rom() and setRom() cast between the two enumerations by number, so a ROM added to one needs the
// same place in the other.
static_assert(int(Hd44780::A02) == romA02 && int(Hd44780::Ws0010Ft11) == romWs0010Ft11,
              "Hd44780::Rom counts as THD44780Rom does");

// The model has to exist before the chip that draws into it, and the chip before m_shownRom is
// read from it; the members are declared in that order.
Hd44780::Hd44780(QObject *parent)
    : QObject(parent)
    , m_model(new DotMatrixModel(this))
    , m_chip(new THD44780(m_model, this))
    , m_shownRom(m_chip->ShownRom())
{
    // Only an instruction can switch a WS0010's font table.
    connect(m_chip, &THD44780::Written, this, [this](bool data) {
        if (!data)
            noteShownRom();
    });
}

void Hd44780::noteShownRom()
{
    if (m_chip->ShownRom() == m_shownRom)
        return;
    // Stored before the signal goes out, so a slot that leads back here finds no difference and
    // does not emit again.
    m_shownRom = m_chip->ShownRom();
    Q_EMIT characterMapChanged();
}

Hd44780::~Hd44780() = default;

Hd44780::Rom Hd44780::rom() const
{
    return Rom(m_chip->Rom());
}

void Hd44780::setRom(Rom value)
{
    // QML can pass any int, so values outside the list are dropped before the cast.
    if (value == rom() || value < A00 || value > Ws0010Ft11)
        return;
    m_chip->SetRom(THD44780Rom(value));
    Q_EMIT romChanged();
    noteShownRom();
}

const TCharacterMap &Hd44780::characterMap() const
{
    return TCharacterMap::OfRom(m_chip->ShownRom());
}

Hd44780::Variant Hd44780::variant() const
{
    return m_chip->Variant() == THD44780::Ws0010 ? WS0010 : HD44780;
}

void Hd44780::setVariant(Variant value)
{
    if (value == variant() || (value != HD44780 && value != WS0010))
        return;
    m_chip->SetVariant(value == WS0010 ? THD44780::Ws0010 : THD44780::Hd44780);
    // The OLED lights every dot row of its cells, graphic mode's eighth among them.
    if (value == WS0010 && !fullCells())
        setFullCells(true);
    // Emitted after the cells are full, so listeners already see fullCells true. Going back to
    // HD44780 leaves fullCells as it is.
    Q_EMIT variantChanged();
    noteShownRom();
}

int Hd44780::columns() const
{
    return m_chip->Columns();
}

int Hd44780::rows() const
{
    return m_chip->Rows();
}

void Hd44780::setColumns(int value)
{
    setSize(value, rows());
}

void Hd44780::setRows(int value)
{
    setSize(columns(), value);
}

void Hd44780::setSize(int columns, int rows)
{
    // The signals follow what the chip reports before and after, not the arguments: 16 x 2
    // becoming 20 x 2 emits columnsChanged alone.
    const int oldColumns = this->columns();
    const int oldRows = this->rows();
    m_chip->SetSize(columns, rows);
    if (this->columns() != oldColumns)
        Q_EMIT columnsChanged();
    if (this->rows() != oldRows)
        Q_EMIT rowsChanged();
}

bool Hd44780::fullCells() const
{
    return m_chip->FullCells();
}

void Hd44780::setFullCells(bool value)
{
    if (value == fullCells())
        return;
    m_chip->SetFullCells(value);
    Q_EMIT fullCellsChanged();
}

void Hd44780::writeInstruction(int value)
{
    // Clamped because the cast alone would wrap: 256 would become 0, whereas here it becomes 255,
    // and -1 becomes 0.
    m_chip->WriteInstruction(quint8(std::clamp(value, 0, 255)));
}

void Hd44780::writeData(int value)
{
    m_chip->WriteData(quint8(std::clamp(value, 0, 255)));
}

int Hd44780::readBusyFlagAndAddress() const
{
    return m_chip->ReadBusyFlagAndAddress();
}

void Hd44780::reset()
{
    m_chip->Reset();
}

// One redraw for the whole text, not one per character.
void Hd44780::print(const QString &text)
{
    const TCharacterMap &map = characterMap();
    const QByteArray codes = map.Encode(text);
    m_chip->BeginUpdate();
    // char may be signed; the cast gives codes from 0x80 up their values 128-255.
    for (const char code : codes)
        m_chip->WriteData(quint8(code));
    m_chip->EndUpdate();
}

} // namespace uDotrel
