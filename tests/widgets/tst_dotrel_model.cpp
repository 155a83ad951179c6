// SPDX-License-Identifier: MIT
// Long random sequences of every public operation and property change, each step checked against
// a plain model of the display kept here: the cells, the natural and actual size, the cursor and
// its limits, the colours and the repaint requests. Every so often the pixels too, both the
// Bitmap and painted parts of the widget, against the reference rasteriser.
//
// DOTREL_MODEL_STEPS=<n> runs n steps per sequence (long runs); DOTREL_MODEL_SEED=<s> runs one
// sequence of each kind with seed s. A failure names the seed, the step and the last operations.
#include "dotreltestutil.h"

#include "dotmatrixmodel.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <array>
#include <climits>

using namespace uDotrel;
using namespace dotreltest;

namespace {

// A picture together with the colours in force when it was generated. Holding them apart from the
// current colours models that a new colour or image stays out of the characters until they are
// generated again.
struct Rendering
{
    TGlyphImage image{};
    TColor fore = 0;
    TColor back = 0;
    TColor panel = 0;
};

struct SchemeColours
{
    TColor fore;
    TColor back;
    TColor panel;
};

// By TLCDColor; lcdcCustom is never applied.
const SchemeColours kSchemes[] = {
    {0, 0, 0},
    {0x303020, 0x70A080, 0x80B090},
    {0xFFFFF0, 0xF03030, 0xFF8000},
    {0xFFFFF0, 0x603030, 0x302020},
    {0x303020, 0x2080E0, 0x3090FF},
    {0x202020, 0xE8E8E8, 0xF8F8F8},
    {0x00C8FF, 0x161A1C, 0x080808},
    {0x78FF3C, 0x181C16, 0x080808},
    {0xFFF8F0, 0x1A1A1A, 0x080808},
    {0xFFA030, 0x1E1A16, 0x080808},
    {0x2828FF, 0x16161C, 0x080808},
};

// What the display should hold, built from the rules alone.
struct Model
{
    // These defaults have to match a newly made display, since the very first step is compared
    // against them.
    int columns = 16;
    int rows = 2;
    QList<QByteArray> cells = {QByteArray(16, '\0'), QByteArray(16, '\0')}; // [y][x]
    int cellSize = 3;
    int cellGap = 1;
    std::array<int, 4> padding{}; // left, top, right, bottom
    TLCDColor scheme = lcdcStandard;
    TColor fore = 0x303020;
    TColor back = 0x70A080;
    TColor panel = 0x80B090;
    // The images last set. fonts and cursors below hold what was last generated from them, and the
    // reference picture is drawn from those.
    std::array<TGlyphImage, 256> fontImages{};
    std::array<TGlyphImage, 5> cursorImages{};
    std::array<Rendering, 256> fonts{};
    std::array<Rendering, 5> cursors{};
    int cursorX = 0;
    int cursorY = 0;
    int maxX = 15;
    int maxY = 1;
    bool showCursor = false;
    bool cursorBlink = true;
    TLCDCursorType cursorType = lcduFullMark;
    // Phase of the blinking, flipped by each tick even while the cursor is hidden.
    bool blink = false;
    bool autoSize = true;
    QSize size;

    int cellCount() const { return columns * rows; }

    // A character takes 6 dots across and 8 down, one extra dot is added each way, and padding
    // counts in dots as well. The defaults give p = 4, a width of 1 + 4 * 97 = 389 and a height of
    // 1 + 4 * 17 = 69. The sum is done in 64 bits because padding may reach INT_MAX; the cap is
    // the largest size Qt allows a widget.
    QSize naturalSize() const
    {
        const qint64 p = cellSize + cellGap;
        const auto cap = [](qint64 v) { return int(std::min<qint64>(v, QWIDGETSIZE_MAX)); };
        return QSize(cap(cellGap + p * (6 * columns + 1) + p * (qint64(padding[0]) + padding[2])),
                     cap(cellGap + p * (8 * rows + 1) + p * (qint64(padding[1]) + padding[3])));
    }

    // With automatic sizing off the widget keeps the size it had, whatever happens to the grid,
    // the dots or the padding.
    void sizeChanged()
    {
        if (autoSize)
            size = naturalSize();
    }

    Rendering render(const TGlyphImage &image) const { return {image, fore, back, panel}; }

    // Brings all pictures up to the current colours and the images last set, including images that
    // were set without generating.
    void generateAll()
    {
        for (int c = 0; c < 256; ++c)
            fonts[c] = render(fontImages[c]);
        for (int t = 0; t < 5; ++t)
            cursors[t] = render(cursorImages[t]);
    }

    // Keeps the cells common to both grids at their old column and row and blanks the rest, so
    // cells cut off by shrinking do not come back on growing. The copy reads the old columns and
    // rows, which is why they are replaced after it.
    void resizeGrid(int newColumns, int newRows)
    {
        QList<QByteArray> grown;
        for (int y = 0; y < newRows; ++y) {
            QByteArray row(newColumns, '\0');
            for (int x = 0; x < newColumns && y < rows && x < columns; ++x)
                row[x] = cells[y][x];
            grown.append(row);
        }
        cells = grown;
        columns = newColumns;
        rows = newRows;
    }

    QByteArray blankRow() const { return QByteArray(columns, '\0'); }
    // A row outside the grid reads as blank.
    QByteArray rowOrBlank(const QList<QByteArray> &from, int y) const
    {
        return y >= 0 && y < rows ? from[y] : blankRow();
    }

    // Addresses run on from row to row: on 16 x 2 cells, address 15 with three bytes fills (15,
    // 0), (0, 1) and (1, 1). Whatever passes the last cell is dropped, without wrapping to the top
    // or scrolling.
    void print(int address, const QByteArray &s)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const qint64 a = address + i;
            if (a >= cellCount())
                break;
            cells[int(a / columns)][int(a % columns)] = s[i];
        }
    }

    // Turns the state into input for the reference rasteriser. Glyphs carry the colours they were
    // generated in, while the panel takes the current colour, so after a change of panel colour
    // the two may differ.
    Reference reference() const
    {
        Reference ref;
        ref.cellSize = cellSize;
        ref.cellGap = cellGap;
        ref.padding = QMargins(padding[0], padding[1], padding[2], padding[3]);
        ref.codes = cells;
        ref.panel = rgbOf(panel);
        for (int c = 0; c < 256; ++c) {
            ref.glyphs.insert(quint8(c), fonts[c].image);
            ref.glyphColours.insert(quint8(c),
                                    {rgbOf(fonts[c].fore), rgbOf(fonts[c].back), rgbOf(fonts[c].panel)});
        }
        // The cursor is drawn in the lit phase, or in both phases when blinking is off.
        if (showCursor && (blink || !cursorBlink)) {
            const Rendering &cursor = cursors[cursorType];
            ref.cursorCell = QPoint(cursorX, cursorY);
            ref.cursor = cursor.image;
            ref.cursorColours = Reference::Colours{rgbOf(cursor.fore), rgbOf(cursor.back),
                                                   rgbOf(cursor.panel)};
        }
        return ref;
    }
};

// How a sequence draws its values.
struct Profile
{
    int usualColumns; // most grids stay this small, so most steps can look at every cell
    int usualRows;
    int usualDot;     // most dot sizes and gaps
    int usualPadding;
    int wildPercent;  // how often a value comes from the whole range instead
    int pixelEvery;   // whole pictures every so many steps
};

QString hexOf(const QByteArray &s)
{
    return s.size() <= 16 ? QString::fromLatin1(s.toHex())
                          : QStringLiteral("%1... (%2 bytes)").arg(QString::fromLatin1(s.left(16).toHex())).arg(s.size());
}

QString imageName(const TGlyphImage &image)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(image.data()), 5).toHex());
}

// Unset, unreadable, zero and negative values all give the fallback, so a fallback of 0 can stand
// for "not chosen".
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// One random sequence against one display.
class Run
{
public:
    // Loads the images a new display starts with and generates them before the first step; the
    // order matters, as generateAll copies the images. Codes absent from the built-in set keep an
    // empty image. The size has no default in the model and is worked out here.
    Run(quint32 seed, const Profile &profile)
        : rng(seed), profile(profile), d(makeDisplay())
    {
        for (const TGlyphEntry &entry : BuiltInCharacterSet())
            m.fontImages[entry.code] = pattern(entry.hex);
        m.cursorImages = {pattern("4040404040"), pattern("6060606060"), pattern("7F7F7F7F7F"),
                          pattern("0000000000"), pattern("081C3E7F00")};
        m.generateAll();
        m.size = m.naturalSize();
    }

    // Empty while display and model agree, otherwise what went wrong where.
    QString step(int index)
    {
        // Both counts start at zero so that the comparison covers this operation alone. act raises
        // expectedRepaints where a repaint is due.
        d->invalidations = 0;
        expectedRepaints = 0;
        const QString what = act();
        recent.append(what);
        if (recent.size() > 6)
            recent.removeFirst();
        QString problem = compare();
        // The state is compared after each step, pictures at intervals. With pixelEvery 40, the
        // steps of index 39, 79 and so on compare pixels, and those of index 16, 33 and so on a
        // painted part. Where both fall together, comparePixels ends with a painted part anyway.
        if (problem.isEmpty() && (index + 1) % profile.pixelEvery == 0)
            problem = comparePixels();
        else if (problem.isEmpty() && (index + 1) % 17 == 0)
            problem = comparePaintedPart();
        if (problem.isEmpty())
            return problem;
        return QStringLiteral("step %1: %2\n   last operations: %3")
            .arg(index).arg(problem, recent.join(QLatin1String("; ")));
    }

    int wholePictures = 0;
    int paintedParts = 0;

private:
    // The randomness of a run comes from rng, the choice of painted parts included, so one draw
    // more or less changes everything that follows for a given seed.
    int below(int n) { return int(rng.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }
    // Mostly within the usual range, sometimes anywhere in a byte.
    quint8 byteValue(int usual)
    {
        // The + 1 makes usual itself possible. 0 can come up as well, which the grid setters have
        // to turn into 1.
        return quint8(chance(profile.wildPercent) ? below(256) : below(usual + 1));
    }
    TColor colour() { return TColor(rng.generate()); }
    // Mostly usual, sometimes negative or huge.
    int paddingValue()
    {
        if (!chance(profile.wildPercent))
            return below(profile.usualPadding + 1);
        switch (below(4)) {
        // From -1 down to -INT_MAX, so the subtraction cannot overflow.
        case 0: return -1 - below(INT_MAX);
        case 1: return INT_MAX - below(3);
        case 2: return int(rng.bounded(quint32(INT_MAX)));
        default: return below(100000);
        }
    }
    // About three strings in a hundred may reach 69999 bytes, more than the largest grid holds,
    // which is 255 x 255 = 65025 cells. The bytes take all values including 0, so the length has
    // to come from the array and not from a terminator.
    QByteArray bytes(int usualLength)
    {
        const int length = chance(97) ? below(usualLength + 1) : below(70000);
        QByteArray s(length, Qt::Uninitialized);
        for (char &c : s)
            c = char(below(256));
        return s;
    }
    TGlyphImage image()
    {
        TGlyphImage g;
        for (quint8 &b : g)
            b = quint8(below(256));
        return g;
    }
    // A row or count near the grid's edge, sometimes anywhere.
    quint8 rowArg() { return quint8(chance(85) ? below(m.rows + 2) : below(256)); }

    // Draws an operation, applies it to the display and by plain rules to the model, sets the
    // repaints due and returns its text for the failure report. Repeated case labels make an
    // operation more frequent. Cases meant to be rarer, or that drew a value the call cannot take,
    // start over with act() before anything has changed.
    QString act()
    {
        switch (below(31)) {
        case 0:
        case 1:
        case 2: {
            const quint16 address = quint16(chance(90) ? below(m.cellCount() + 3) : below(65536));
            const QByteArray s = bytes(m.cellCount() + 4);
            d->APrint(address, s);
            m.print(address, s);
            // Due even if the address lies past the grid or the string is empty.
            expectedRepaints = 1;
            return QStringLiteral("APrint(%1, %2)").arg(address).arg(hexOf(s));
        }
        case 3:
        case 4: {
            const quint8 x = quint8(chance(85) ? below(m.columns + 2) : below(256));
            const quint8 y = rowArg();
            const QByteArray s = bytes(m.columns + 4);
            d->LPrint(x, y, s);
            // Unlike APrint, the text stops at the end of its row: from column 14 of 16, five
            // bytes leave two. A start outside the grid writes nothing, though the repaint is
            // still due.
            if (x < m.columns && y < m.rows)
                m.print(y * m.columns + x, s.left(m.columns - x));
            expectedRepaints = 1;
            return QStringLiteral("LPrint(%1, %2, %3)").arg(x).arg(y).arg(hexOf(s));
        }
        case 5: {
            const quint8 y = rowArg();
            d->ClearLine(y);
            if (y < m.rows)
                m.cells[y] = m.blankRow();
            // A row outside the grid clears nothing, yet the repaint is due.
            expectedRepaints = 1;
            return QStringLiteral("ClearLine(%1)").arg(y);
        }
        case 6:
            if (!chance(20))
                return act();
            d->ClearScreen();
            for (QByteArray &row : m.cells)
                row = m.blankRow();
            expectedRepaints = 1;
            return QStringLiteral("ClearScreen()");
        case 7:
        case 8: {
            const bool up = below(2);
            const quint8 n = rowArg();
            up ? d->ScrollUp(n) : d->ScrollDown(n);
            // A count of 0 or above the number of rows does nothing, not even a repaint. A count
            // equal to the rows blanks them all.
            if (n >= 1 && n <= m.rows) {
                // The rows are overwritten in place, so their sources have to come from a copy.
                // Scrolling four rows up by 1 puts old row 1 into row 0, and row 3 takes old row
                // 4, which is outside the grid and so blank.
                const QList<QByteArray> old = m.cells;
                for (int y = 0; y < m.rows; ++y)
                    m.cells[y] = m.rowOrBlank(old, up ? y + n : y - n);
                expectedRepaints = 1;
            }
            return QStringLiteral("%1(%2)").arg(up ? "ScrollUp" : "ScrollDown").arg(n);
        }
        case 9:
        case 10: {
            const bool insert = below(2);
            const quint8 y = rowArg();
            const quint8 n = rowArg();
            insert ? d->InsertLine(y, n) : d->DeleteLine(y, n);
            // Rows above y stay as they are. With four rows, y = 1 and n = 2, inserting blanks
            // rows 1 and 2 and moves old row 1 to row 3, dropping old rows 2 and 3. Deleting moves
            // old row 3 to row 1 and blanks rows 2 and 3.
            if (n >= 1 && n <= m.rows && y <= m.rows - 1) {
                const QList<QByteArray> old = m.cells;
                for (int row = y; row < m.rows; ++row) {
                    if (insert)
                        m.cells[row] = row < y + n ? m.blankRow() : m.rowOrBlank(old, row - n);
                    else
                        m.cells[row] = m.rowOrBlank(old, row + n);
                }
                expectedRepaints = 1;
            }
            return QStringLiteral("%1(%2, %3)").arg(insert ? "InsertLine" : "DeleteLine").arg(y).arg(n);
        }
        case 11:
        case 12: {
            const bool columns = below(2);
            const quint8 v = byteValue(columns ? profile.usualColumns : profile.usualRows);
            columns ? d->SetLCDColumns(v) : d->SetLCDRows(v);
            const int current = columns ? m.columns : m.rows;
            // The argument is compared before 0 is raised to 1, so asking a grid of one column for
            // 0 columns counts as a change and a repaint is due.
            if (v != current) {
                const int count = std::max<int>(v, 1);
                if (columns) {
                    m.resizeGrid(count, m.rows);
                    m.maxX = count - 1;
                    // Shrinking pulls the cursor back to the last column; growing leaves it where
                    // it is.
                    m.cursorX = std::min(m.cursorX, m.maxX);
                } else {
                    m.resizeGrid(m.columns, count);
                    m.maxY = count - 1;
                    m.cursorY = std::min(m.cursorY, m.maxY);
                }
                m.sizeChanged();
                expectedRepaints = 1;
            }
            return QStringLiteral("SetLCD%1(%2)").arg(columns ? "Columns" : "Rows").arg(v);
        }
        case 13:
        case 14: {
            const bool size = below(2);
            const quint8 v = byteValue(profile.usualDot);
            size ? d->SetCellSize(v) : d->SetCellGap(v);
            int &field = size ? m.cellSize : m.cellGap;
            if (v != field) {
                field = v;
                m.sizeChanged();
                // A new dot size or gap generates all pictures again, so colours and images set
                // earlier without generating take effect here too.
                m.generateAll();
                expectedRepaints = 1;
            }
            return QStringLiteral("SetCell%1(%2)").arg(size ? "Size" : "Gap").arg(v);
        }
        case 15:
        case 16: {
            const int side = below(4);
            const int v = paddingValue();
            TPadding *padding = d->Padding();
            switch (side) {
            case 0: padding->SetLeft(v); break;
            case 1: padding->SetTop(v); break;
            case 2: padding->SetRight(v); break;
            default: padding->SetBottom(v); break;
            }
            // A negative padding is refused, and one equal to the present value is no change;
            // neither is due a repaint.
            if (v >= 0 && v != m.padding[side]) {
                m.padding[side] = v;
                m.sizeChanged();
                expectedRepaints = 1;
            }
            return QStringLiteral("Padding side %1 := %2").arg(side).arg(v);
        }
        case 17: {
            TPadding other;
            std::array<int, 4> values = m.padding;
            // Negatives are raised to 0 here, as a setter that refuses them would leave other
            // holding something else than values.
            for (int &v : values)
                if (chance(50))
                    v = std::max(0, paddingValue());
            other.SetLeft(values[0]);
            other.SetTop(values[1]);
            other.SetRight(values[2]);
            other.SetBottom(values[3]);
            d->SetPadding(&other);
            // However many sides differ, the whole assignment is due a single repaint.
            if (values != m.padding) {
                m.padding = values;
                m.sizeChanged();
                expectedRepaints = 1;
            }
            return QStringLiteral("SetPadding(%1, %2, %3, %4)")
                .arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
        }
        case 18: {
            const int which = below(3);
            // About one time in five this picks the colour already set, to cover the case without
            // a change.
            const TColor v = chance(20) ? (which == 0 ? m.fore : which == 1 ? m.back : m.panel) : colour();
            TColor &field = which == 0 ? m.fore : which == 1 ? m.back : m.panel;
            if (which == 0)
                d->SetLCDForeColor(v);
            else if (which == 1)
                d->SetLCDBackColor(v);
            else
                d->SetLCDPanelColor(v);
            // A changed colour makes the scheme custom but neither generates the pictures nor asks
            // for a repaint, so the characters keep their old colours until something generates
            // them.
            if (v != field) {
                field = v;
                m.scheme = lcdcCustom;
            }
            return QStringLiteral("SetLCD%1Color(%2)")
                .arg(which == 0 ? "Fore" : which == 1 ? "Back" : "Panel").arg(v, 0, 16);
        }
        case 19: {
            // The two past the last are no schemes.
            const auto v = TLCDColor(below(int(std::size(kSchemes)) + 2));
            d->SetLCDColor(v);
            // Choosing lcdcCustom directly keeps the three colours, but still generates everything
            // and is due a repaint. Choosing the scheme already set does nothing, so it does not
            // generate pending images either.
            if (v != m.scheme && v < int(std::size(kSchemes))) {
                m.scheme = v;
                if (v != lcdcCustom) {
                    m.fore = kSchemes[v].fore;
                    m.back = kSchemes[v].back;
                    m.panel = kSchemes[v].panel;
                }
                m.generateAll();
                expectedRepaints = 1;
            }
            return QStringLiteral("SetLCDColor(%1)").arg(int(v));
        }
        case 20:
        case 21: {
            const quint8 code = quint8(below(256));
            const TGlyphImage g = image();
            const bool generate = below(2);
            setFontImage(*d, code, g, generate);
            m.fontImages[code] = g;
            // Without generate the image is stored, and the character goes on being drawn as
            // before.
            if (generate) {
                m.fonts[code] = m.render(g);
                expectedRepaints = 1;
            }
            return QStringLiteral("SetFontImage(%1, %2, %3)").arg(code).arg(imageName(g)).arg(generate);
        }
        case 22: {
            const auto type = TLCDCursorType(below(8));
            const TGlyphImage g = image();
            const bool generate = below(2);
            d->SetCursorImage(type, g[0], g[1], g[2], g[3], g[4], generate);
            // The draw also gives values past lcduInsert, which must change nothing. For the
            // others, generating is due a repaint whichever cursor is in use and whether or not it
            // is shown.
            if (type <= lcduInsert) {
                m.cursorImages[type] = g;
                if (generate) {
                    m.cursors[type] = m.render(g);
                    expectedRepaints = 1;
                }
            }
            return QStringLiteral("SetCursorImage(%1, %2, %3)").arg(int(type)).arg(imageName(g)).arg(generate);
        }
        case 23:
            if (chance(30)) {
                d->GenerateFont();
                // The call without a code covers the cursor pictures as well as the characters.
                // Neither form is due a repaint.
                m.generateAll();
                return QStringLiteral("GenerateFont()");
            } else {
                const quint8 code = quint8(below(256));
                d->GenerateFont(code);
                m.fonts[code] = m.render(m.fontImages[code]);
                return QStringLiteral("GenerateFont(%1)").arg(code);
            }
        case 24:
        case 25: {
            const bool x = below(2);
            // Mostly around the edge of the grid, otherwise from -20 to 279, which passes both
            // ends of a byte.
            const int v = chance(85) ? below((x ? m.columns : m.rows) + 2) : below(300) - 20;
            QString how;
            switch (below(3)) {
            case 0:
                if (v < 0 || v > 255)
                    return act();
                x ? d->CursorPos()->SetX(quint8(v)) : d->CursorPos()->SetY(quint8(v));
                how = QStringLiteral("CursorPos.%1 := %2");
                break;
            case 1:
                // The property takes an int, so values outside a byte can be tried here, while the
                // other two ways have to draw again.
                d->setProperty(x ? "CursorPosX" : "CursorPosY", v);
                how = QStringLiteral("property CursorPos%1 := %2");
                break;
            default: {
                if (v < 0 || v > 255)
                    return act();
                TLCDCursorPos other;
                // The limits are raised before the position is set, since a position beyond them
                // would be refused. They must not carry over to the display: compare still expects
                // its own limits there.
                other.SetMaxX(255);
                other.SetMaxY(255);
                other.SetX(quint8(x ? v : m.cursorX));
                other.SetY(quint8(x ? m.cursorY : v));
                d->SetCursorPos(&other);
                how = QStringLiteral("SetCursorPos with %1 := %2");
                break;
            }
            }
            // A position outside the limits is ignored, not clamped: on 16 columns, asking for 16
            // leaves the cursor where it was. No repaint is due for a move.
            if (v >= 0 && v <= (x ? m.maxX : m.maxY))
                (x ? m.cursorX : m.cursorY) = v;
            return how.arg(x ? "X" : "Y").arg(v);
        }
        case 26: {
            const bool v = below(2);
            d->SetShowCursor(v);
            expectedRepaints = v != m.showCursor;
            m.showCursor = v;
            return QStringLiteral("SetShowCursor(%1)").arg(v);
        }
        case 27: {
            const bool v = below(2);
            d->SetCursorBlink(v);
            // Due on a change even while the cursor is hidden.
            expectedRepaints = v != m.cursorBlink;
            m.cursorBlink = v;
            return QStringLiteral("SetCursorBlink(%1)").arg(v);
        }
        case 28: {
            const auto v = TLCDCursorType(below(8));
            d->SetCursorType(v);
            if (v != m.cursorType && v <= lcduInsert) {
                m.cursorType = v;
                expectedRepaints = 1;
            }
            return QStringLiteral("SetCursorType(%1)").arg(int(v));
        }
        case 29:
            d->Model()->advanceBlink();
            m.blink = !m.blink;
            // The phase turns in any case, but a repaint is due just while the cursor is shown.
            expectedRepaints = m.showCursor;
            return QStringLiteral("blink tick");
        default: {
            if (!chance(30))
                return act();
            const bool v = below(2);
            d->SetAutoSize(v);
            if (v != m.autoSize) {
                m.autoSize = v;
                // Switching it on takes the natural size at once; switching it off keeps the
                // present size. Neither counts as a repaint request.
                m.sizeChanged();
            }
            return QStringLiteral("SetAutoSize(%1)").arg(v);
        }
        }
    }

    // Returns the first difference found, or an empty string. Repaint requests have to match
    // exactly, so a surplus one fails just like a missing one.
    QString compare() const
    {
        const auto differs = [](const char *what, qint64 actual, qint64 expected) {
            return QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(what)).arg(actual).arg(expected);
        };
        if (d->invalidations != expectedRepaints)
            return differs("repaint requests", d->invalidations, expectedRepaints);
        if (d->LCDColumns() != m.columns || d->LCDRows() != m.rows)
            return QStringLiteral("grid is %1 x %2, expected %3 x %4")
                .arg(d->LCDColumns()).arg(d->LCDRows()).arg(m.columns).arg(m.rows);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.columns; ++x)
                if (d->CharAt(quint8(x), quint8(y)) != quint8(m.cells[y][x]))
                    return QStringLiteral("cell (%1, %2) holds %3, expected %4").arg(x).arg(y)
                        .arg(d->CharAt(quint8(x), quint8(y))).arg(quint8(m.cells[y][x]));
        // At 256 the cast would wrap to 0 and read a cell inside the grid.
        if (m.columns < 256 && d->CharAt(quint8(m.columns), 0) != 0)
            return QStringLiteral("a cell right of the grid is not 0");
        if (m.rows < 256 && d->CharAt(0, quint8(m.rows)) != 0)
            return QStringLiteral("a cell below the grid is not 0");
        if (d->NaturalSize() != m.naturalSize())
            return QStringLiteral("natural size %1 x %2, expected %3 x %4")
                .arg(d->NaturalSize().width()).arg(d->NaturalSize().height())
                .arg(m.naturalSize().width()).arg(m.naturalSize().height());
        if (d->size() != m.size)
            return QStringLiteral("size %1 x %2, expected %3 x %4")
                .arg(d->width()).arg(d->height()).arg(m.size.width()).arg(m.size.height());
        const TLCDCursorPos *pos = d->CursorPos();
        if (pos->X() != m.cursorX || pos->Y() != m.cursorY || pos->MaxX() != m.maxX
            || pos->MaxY() != m.maxY)
            return QStringLiteral("cursor (%1, %2) within (%3, %4), expected (%5, %6) within (%7, %8)")
                .arg(pos->X()).arg(pos->Y()).arg(pos->MaxX()).arg(pos->MaxY())
                .arg(m.cursorX).arg(m.cursorY).arg(m.maxX).arg(m.maxY);
        if (d->LCDColor() != m.scheme)
            return differs("colour scheme", d->LCDColor(), m.scheme);
        if (d->LCDForeColor() != m.fore || d->LCDBackColor() != m.back || d->LCDPanelColor() != m.panel)
            return QStringLiteral("colours differ");
        return QString();
    }

    // The whole picture when it is small enough to compare, and a painted part of it.
    QString comparePixels()
    {
        const QSize size = d->size();
        const qint64 pixels = qint64(size.width()) * size.height();
        // At 4 bytes a pixel this means a picture of 2 GiB or more, from 536870912 pixels on,
        // where Bitmap has to give a null image. Sizes between 300000 pixels and that limit have
        // just their painted part compared.
        if (pixels * 4 >= qint64(1) << 31) {
            if (!d->Bitmap().isNull())
                return QStringLiteral("Bitmap of %1 x %2 is not null").arg(size.width()).arg(size.height());
        } else if (pixels <= 300000) {
            ++wholePictures;
            const QString diff = firstDifference(d->Bitmap(), m.reference().image(size));
            if (!diff.isEmpty())
                return QStringLiteral("Bitmap: ") + diff;
        }
        return comparePaintedPart();
    }

    // Paints a random part of the widget, through the picture it composes cell by cell.
    QString comparePaintedPart()
    {
        const QSize size = d->size();
        // Cell size and gap both 0 make the natural size 0 x 0, which leaves no part to choose.
        if (size.isEmpty())
            return QString();
        const int w = 1 + below(std::min(size.width(), 300));
        const int h = 1 + below(std::min(size.height(), 200));
        // Mostly near the cells, where something changes.
        const auto origin = [&](int extent, int part, qint64 gridStart) {
            // The result lies between from and extent - part, so the part fits into the widget.
            // For an extent of 389, a part of 100 and a grid start of 4, from is 4 or 0 and the
            // result at most 289. A grid start far to the right, as with huge padding, is cut back
            // to the last position that fits.
            const qint64 from = chance(70) ? std::min<qint64>(gridStart, extent - part) : 0;
            return int(from + below(int(std::min<qint64>(extent - part - from, 5000)) + 1));
        };
        const qint64 p = m.cellSize + m.cellGap;
        const QRect part(origin(size.width(), w, p * (qint64(m.padding[0]) + 1)),
                         origin(size.height(), h, p * (qint64(m.padding[1]) + 1)), w, h);
        ++paintedParts;
        // grab paints just this rectangle, so a display too large for Bitmap can be checked as
        // well.
        const QImage painted = d->grab(part).toImage();
        const QString diff = firstDifference(painted, m.reference().image(size, part));
        if (!diff.isEmpty())
            return QStringLiteral("painted part (%1, %2, %3 x %4): %5")
                .arg(part.x()).arg(part.y()).arg(w).arg(h).arg(diff);
        return QString();
    }

    QRandomGenerator rng;
    Profile profile;
    std::unique_ptr<CountingDotrel> d;
    Model m;
    int expectedRepaints = 0;
    // At most six entries, the newest last, so a failure report ends with the operation that
    // caused it.
    QStringList recent;
};

} // namespace

// Needed to carry a Profile through a test data column.
Q_DECLARE_METATYPE(Profile)

class tst_DotrelModel : public QObject
{
    Q_OBJECT

public:
    // The variable has to be set before Qt Test starts its watchdog, and the test object is
    // constructed before the tests run. The value is seven days in milliseconds, 604800000, which
    // still fits an int.
    tst_DotrelModel()
    {
        // Long runs outlast Qt Test's watchdog.
        if (qEnvironmentVariableIsSet("DOTREL_MODEL_STEPS"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(7 * 24 * 3600 * 1000));
    }

private Q_SLOTS:
    void randomSequences_data();
    void randomSequences();
    void cleanupTestCase();

private:
    // Totals over the data rows, for the closing message. A failing row adds the operations it
    // tried but not its pictures.
    qint64 operations = 0;
    qint64 wholePictures = 0;
    qint64 paintedParts = 0;
};

void tst_DotrelModel::randomSequences_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<int>("steps");

    // The fields follow the order in Profile. Small displays mostly stay within 12 x 4 cells and
    // compare pictures every 40 steps, 75 times in 3000. The wide profile draws sizes from the
    // full byte range and padding up to 100000, so it compares them every 400 steps, 7 times in
    // 3000.
    const Profile small{12, 4, 4, 3, 4, 40};
    const Profile wide{255, 255, 255, 100000, 20, 400};
    const int steps = envInt("DOTREL_MODEL_STEPS", 3000);
    if (const int seed = envInt("DOTREL_MODEL_SEED", 0)) {
        QTest::newRow("small displays, chosen seed") << quint32(seed) << small << steps;
        QTest::newRow("any size, chosen seed") << quint32(seed) << wide << steps;
        return;
    }
    // The u suffix matters, as the streamed type has to be the quint32 the column was declared
    // with.
    QTest::newRow("small displays, seed 1") << 1u << small << steps;
    QTest::newRow("small displays, seed 2") << 2u << small << steps;
    QTest::newRow("any size, seed 3") << 3u << wide << steps;
    QTest::newRow("any size, seed 4") << 4u << wide << steps;
}

void tst_DotrelModel::randomSequences()
{
    QFETCH(quint32, seed);
    QFETCH(Profile, profile);
    QFETCH(int, steps);

    Run run(seed, profile);
    for (int i = 0; i < steps; ++i) {
        ++operations;
        const QString problem = run.step(i);
        // The first difference ends the sequence, as later steps would start from states that no
        // longer agree.
        if (!problem.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(problem)));
    }
    wholePictures += run.wholePictures;
    paintedParts += run.paintedParts;
}

// Qt Test calls this once after the last data row, when the totals are complete.
void tst_DotrelModel::cleanupTestCase()
{
    qInfo("model test: %lld operations tried, %lld whole pictures and %lld painted parts compared",
          operations, wholePictures, paintedParts);
}

QTEST_MAIN(tst_DotrelModel)
#include "tst_dotrel_model.moc"
